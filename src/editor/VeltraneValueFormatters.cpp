#include "editor/VeltraneValueFormatters.h"

#include <cmath>

namespace
{
/** Fixed-point text with exactly this many decimals. */
juce::String decimals (double value, int places)
{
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
    return std::abs (value) < 0.0005 ? 0.0 : value;
}
} // namespace

juce::String VeltraneValueFormatters::bandFocus (double value)
{
    return decimals (withoutNegativeZero (value), 2);
}

juce::String VeltraneValueFormatters::crossover (double value)
{
    if (value < 100.0)
        return decimals (value, 1) + " Hz";
    if (value < 1000.0)
        return generalForm (value) + " Hz";
    return decimals (value / 1000.0, 2) + " kHz";
}

juce::String VeltraneValueFormatters::threshold (double value)
{
    return decimals (withoutNegativeZero (value), 1) + " dB";
}

juce::String VeltraneValueFormatters::ratio (double value)
{
    return decimals (value, 2) + ":1";
}

juce::String VeltraneValueFormatters::knee (double value)
{
    return decimals (withoutNegativeZero (value), 1) + " dB";
}

juce::String VeltraneValueFormatters::makeup (double value)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String VeltraneValueFormatters::attack (double value)
{
    return decimals (value, 1) + " ms";
}

juce::String VeltraneValueFormatters::release (double value)
{
    return generalForm (value) + " ms";
}

juce::String VeltraneValueFormatters::lookahead (double value)
{
    return decimals (value, 1) + " ms";
}

juce::String VeltraneValueFormatters::wet (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

juce::String VeltraneValueFormatters::toParameterText (const juce::String& parameterId, const juce::String& typedText)
{
    if (parameterId == "wet" && typedText.containsChar ('%'))
        return juce::String (typedText.getDoubleValue() / 100.0, 6);

    if (parameterId == "crossover" && typedText.containsIgnoreCase ("k"))
        return juce::String (typedText.getDoubleValue() * 1000.0, 6);

    return typedText;
}

std::function<juce::String (double)> VeltraneValueFormatters::forParameter (const juce::String& parameterId)
{
    using Formatter = juce::String (*) (double);
    static const std::pair<const char*, Formatter> table[] = {
        { "bandFocus", bandFocus },
        { "crossover", crossover },
        { "threshold", threshold },
        { "ratio", ratio },
        { "knee", knee },
        { "makeup", makeup },
        { "attack", attack },
        { "release", release },
        { "lookahead", lookahead },
        { "wet", wet },
    };

    for (const auto& entry : table)
        if (parameterId == entry.first)
            return entry.second;

    return {};
}
