/*
 * Builds every parameter description at compile time through three helpers, one per kind, and
 * derives the identifier list from the same table, so the two lists follow one order. find looks a
 * description up by identifier text.
 */
#include "presets/VeltraneParameters.h"

#include <cstring>

namespace
{
using Kind = VeltraneParameters::Kind;
using KnobText = VeltraneParameters::KnobText;

// A continuous parameter has no choice labels; knobDecimals matters only for KnobText::fixed and
// is 0 unless given.
constexpr VeltraneParameters::Description continuous (const char* identifier,
    const char* name,
    float start,
    float end,
    float interval,
    float skew,
    float defaultValue,
    const char* unit,
    KnobText knobText,
    int knobDecimals = 0)
{
    return { identifier, name, Kind::continuous, start, end, interval, skew, defaultValue, unit, { nullptr, nullptr }, knobText, knobDecimals };
}

// A two-entry choice is stored as a 0 to 1 range in steps of 1 with linear skew. It defaults to
// the first entry (index 0) and has no unit and no knob.
constexpr VeltraneParameters::Description choice (const char* identifier, const char* name, const char* first, const char* second)
{
    return { identifier, name, Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", { first, second }, KnobText::none, 0 };
}

// Uses the same 0 to 1, step 1 range as a choice; the bool default becomes 1 (on) or 0 (off).
constexpr VeltraneParameters::Description toggle (const char* identifier, const char* name, bool defaultValue)
{
    return { identifier, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, "", { nullptr, nullptr }, KnobText::none, 0 };
}

// Row order is host order and must match VeltraneParameters::Index entry for entry, since indices
// and factory preset columns address parameters by position. The rows up to clip are the fifteen
// always stored.
constexpr std::array<VeltraneParameters::Description, VeltraneParameters::numParameters> table { {
    continuous ("crossover", "Crossover", 20.0f, 2000.0f, 0.01f, 0.35f, 220.0f, "Hz", KnobText::frequency),
    continuous ("bandFocus", "Low / High", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", KnobText::fixed, 2),
    continuous ("threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f, "dB", KnobText::fixed, 1),
    choice ("direction", "Direction", "DOWN", "UP"),
    choice ("mode", "Mode", "NORMAL", "FISHY"),
    continuous ("ratio", "Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 3.0f, ":1", KnobText::fixed, 2),
    continuous ("knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, "dB", KnobText::fixed, 1),
    continuous ("makeup", "Makeup", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%", KnobText::whole),
    continuous ("attack", "Attack", 0.1f, 200.0f, 0.1f, 0.35f, 12.0f, "ms", KnobText::fixed, 1),
    continuous ("release", "Release", 5.0f, 2000.0f, 1.0f, 0.35f, 160.0f, "ms", KnobText::general),
    continuous ("lookahead", "Look ahead", 0.0f, 20.0f, 0.1f, 1.0f, 0.0f, "ms", KnobText::fixed, 1),
    continuous ("wet", "Wet / Dry", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", KnobText::percentOfOne),
    choice ("shape", "Dynamics shape", "COMPRESS", "EXPAND"),
    toggle ("stereoLink", "Stereo link", true),
    toggle ("clip", "Soft clip", true),
    choice ("stereoMode", "Stereo mode", "L/R", "M/S"),
    toggle ("externalKey", "External key", false),
    toggle ("delta", "Delta", false),
} };

// Copies each row's identifier pointer in order; being constexpr, it lets parameterIds be filled
// at compile time.
constexpr std::array<const char*, VeltraneParameters::numParameters> identifiersOf (const decltype (table)& descriptions)
{
    std::array<const char*, VeltraneParameters::numParameters> identifiers {};
    for (size_t i = 0; i < descriptions.size(); ++i)
        identifiers[i] = descriptions[i].identifier;
    return identifiers;
}
} // namespace

// Both are constant-initialised, so they are complete before any code of any translation unit runs.
const std::array<VeltraneParameters::Description, VeltraneParameters::numParameters> VeltraneParameters::all = table;
const std::array<const char*, VeltraneParameters::numParameters> parameterIds = identifiersOf (table);

const VeltraneParameters::Description* VeltraneParameters::find (const char* identifier) noexcept
{
    // A null identifier finds nothing, so strcmp never sees a null pointer.
    if (identifier == nullptr)
        return nullptr;

    // strcmp compares text rather than pointers, so a caller's own copy of an identifier matches;
    // the scan over the 18 rows returns the first match.
    for (const auto& description : all)
        if (std::strcmp (description.identifier, identifier) == 0)
            return &description;

    // An identifier not in the table gives nullptr, which callers must check.
    return nullptr;
}
