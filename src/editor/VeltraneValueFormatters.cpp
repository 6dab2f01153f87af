/*
 * Turns parameter values into knob texts, and typed knob texts back into text the parameter can
 * parse, both driven by the parameter table's description for an identifier. forParameter looks
 * the description up once and returns a function that picks a text form by its knobText kind.
 * toParameterText rescales "%" and kilohertz input so the parameter's own parser reads the right
 * number. An identifier missing from the table, or one with no knob form, gives an empty function
 * or leaves the text unchanged.
 */
#include "editor/VeltraneValueFormatters.h"

#include "presets/VeltraneParameters.h"

#include <cmath>

namespace
{
using KnobText = VeltraneParameters::KnobText;

/** Fixed-point text with exactly this many decimals. */
juce::String decimals (double value, int places)
{
    // Pads with zeros: 3 at 2 places gives "3.00".
    return juce::String (value, places);
}

/** The framework's default form: at most six significant digits, no trailing zeros. */
juce::String generalForm (double value)
{
    return juce::String (value, 0);
}

/** Values that would show as a signed zero ("-0.0") are written as a plain zero. */
double withoutNegativeZero (double value)
{
    // -0.0004 at one decimal would print as "-0.0"; it becomes 0.
    return std::abs (value) < 0.0005 ? 0.0 : value;
}

/** The unit after the number: "%" and ":1" follow it directly, other units after a space. */
juce::String withUnit (const juce::String& number, const char* unit)
{
    const juce::String text (unit);
    // A unit that is empty leaves just the number.
    if (text.isEmpty() || text.startsWithChar ('%') || text.startsWithChar (':'))
        return number + text;
    return number + " " + text;
}

juce::String knobText (const VeltraneParameters::Description& d, double value)
{
    switch (d.knobText)
    {
        case KnobText::fixed:
            return withUnit (decimals (withoutNegativeZero (value), d.knobDecimals), d.unit);
        case KnobText::general:
            return withUnit (generalForm (value), d.unit);
        case KnobText::whole:
            return withUnit (juce::String (juce::roundToInt (value)), d.unit);
        case KnobText::percentOfOne:
            // Ignores the unit: 0.5 shows "50%".
            return juce::String (juce::roundToInt (value * 100.0)) + "%";
        case KnobText::frequency:
            // Under 100 Hz one decimal shows ("55.0 Hz"), under 1000 Hz the general form ("220
            // Hz"), and above that kilohertz with two decimals: 1500 gives "1.50 k" followed by
            // the unit.
            if (value < 100.0)
                return withUnit (decimals (value, 1), d.unit);
            if (value < 1000.0)
                return withUnit (generalForm (value), d.unit);
            return decimals (value / 1000.0, 2) + " k" + d.unit;
        case KnobText::none:
            break;
    }

    return {};
}
} // namespace

std::function<juce::String (double)> VeltraneValueFormatters::forParameter (const juce::String& parameterId)
{
    const auto* description = VeltraneParameters::find (parameterId.toRawUTF8());
    if (description == nullptr || description->knobText == KnobText::none)
        return {};

    // The description pointer is captured, so it must stay valid for as long as the function is
    // used.
    return [description] (double value)
    { return knobText (*description, value); };
}

juce::String VeltraneValueFormatters::toParameterText (const juce::String& parameterId, const juce::String& typedText)
{
    const auto* description = VeltraneParameters::find (parameterId.toRawUTF8());
    const auto form = description != nullptr ? description->knobText : KnobText::none;

    // Only the presence of "%" matters: "50%" becomes "0.500000", while "50" passes through
    // unchanged.
    if (form == KnobText::percentOfOne && typedText.containsChar ('%'))
        return juce::String (typedText.getDoubleValue() / 100.0, 6);

    // Any "k" triggers the rescale: "2k" or "2 kHz" becomes "2000.000000".
    if (form == KnobText::frequency && typedText.containsIgnoreCase ("k"))
        return juce::String (typedText.getDoubleValue() * 1000.0, 6);

    return typedText;
}
