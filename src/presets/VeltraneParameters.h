#pragma once

#include <array>
#include <cstddef>

/**
    The parameters, described once, in host order: identifier, display name, kind, range, default,
    unit label, choice labels and the form of the value text under the knob.

    The first fifteen (`crossover` to `clip`) are the ones every state block and preset file holds;
    those after them were added later and are stored only when they differ from their defaults, so
    that a state with them at their defaults is written byte for byte as before they existed.

    Everything that needs a parameter's description reads it here: the processor's parameter layout
    and its indices, the column order of the factory presets, the repair of stored values and the
    editor's knob texts. The host-visible texts are the framework's defaults for these descriptions.

    Constant data for the whole run; any thread.
*/
struct VeltraneParameters
{
    /** Position of each parameter in host order (the host index, and the raw-value index). */
    enum Index
    {
        crossover,
        bandFocus,
        threshold,
        direction,
        mode,
        ratio,
        knee,
        makeup,
        attack,
        release,
        lookahead,
        wet,
        shape,
        stereoLink,
        clip,
        stereoMode,
        externalKey,
        delta,
        numParameters,

        /** The parameters always stored: all that come before the first added one. */
        numAlwaysStored = stereoMode
    };

    enum class Kind
    {
        continuous, ///< a float with a range, an interval and a skew
        choice, ///< one of two labelled entries, stored as the entry index
        toggle ///< an on/off switch, stored as 0 or 1
    };

    /** How the knob shows the plain value (the unit label follows the number). */
    enum class KnobText
    {
        none, ///< no knob
        fixed, ///< `knobDecimals` decimals, a negative zero shown as zero
        general, ///< the framework's general form (at most six significant digits)
        whole, ///< rounded to a whole number
        percentOfOne, ///< a value from 0 to 1 in whole percent ("50%")
        frequency ///< "20.0 Hz" below 100, "220 Hz" below 1000, "1.00 kHz" from 1000
    };

    struct Description
    {
        const char* identifier;
        const char* name;
        Kind kind;
        float start;
        float end;
        float interval;
        float skew;
        float defaultValue; ///< plain value; the entry index for a choice, 0 or 1 for a toggle
        const char* unit; ///< the parameter's label, also the unit of the knob text
        std::array<const char*, 2> choices; ///< entry labels of a choice
        KnobText knobText;
        int knobDecimals; ///< for KnobText::fixed
    };

    /** All parameters, in host order. */
    static const std::array<Description, numParameters> all;

    /** The description of the parameter with this identifier, or nullptr. */
    static const Description* find (const char* identifier) noexcept;
};

/** The parameter identifiers in host order (those of VeltraneParameters::all). */
extern const std::array<const char*, VeltraneParameters::numParameters> parameterIds;
