#include "editor/VeltraneValueFormatters.h"
#include "presets/VeltraneParameters.h"

#include <gtest/gtest.h>

TEST (VeltraneValueFormatters, KnobTextsFollowTheTable)
{
    struct Case
    {
        const char* parameterId;
        double value;
        const char* text;
    };

    const Case cases[] = {
        { "crossover", 20.0, "20.0 Hz" },
        { "crossover", 99.5, "99.5 Hz" },
        { "crossover", 99.99, "100.0 Hz" }, // below 100, so one decimal even though it rounds up
        { "crossover", 100.0, "100 Hz" },
        { "crossover", 220.0, "220 Hz" },
        { "crossover", 432.55, "432.55 Hz" },
        { "crossover", 999.99, "999.99 Hz" },
        { "crossover", 1000.0, "1.00 kHz" },
        { "crossover", 1234.5, "1.23 kHz" },
        { "crossover", 2000.0, "2.00 kHz" },
        { "bandFocus", -1.0, "-1.00" },
        { "bandFocus", 0.25, "0.25" },
        { "bandFocus", -0.0004, "0.00" },
        { "bandFocus", -0.0, "0.00" },
        { "threshold", -18.0, "-18.0 dB" },
        { "threshold", -0.0, "0.0 dB" },
        { "threshold", -0.0004, "0.0 dB" },
        { "threshold", -60.0, "-60.0 dB" },
        { "ratio", 3.0, "3.00:1" },
        { "ratio", 20.0, "20.00:1" },
        { "knee", 6.0, "6.0 dB" },
        { "knee", -0.0, "0.0 dB" },
        { "makeup", 100.0, "100%" },
        { "makeup", 0.0, "0%" },
        { "makeup", 42.5, "42%" }, // exact half to the even neighbour
        { "attack", 12.0, "12.0 ms" },
        { "attack", 0.1, "0.1 ms" },
        { "release", 160.0, "160 ms" },
        { "release", 2000.0, "2000 ms" },
        { "lookahead", 0.0, "0.0 ms" },
        { "lookahead", 20.0, "20.0 ms" },
        { "wet", 0.5, "50%" },
        { "wet", 1.0, "100%" },
        { "wet", 0.0, "0%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " " + juce::String (c.value, 5));
        const auto formatter = VeltraneValueFormatters::forParameter (c.parameterId);
        ASSERT_TRUE (formatter != nullptr);
        EXPECT_EQ (formatter (c.value), juce::String (c.text));
    }
}

TEST (VeltraneValueFormatters, ParametersWithoutKnobsHaveNoFormatter)
{
    for (const char* id : { "shape", "direction", "mode", "stereoLink", "clip", "" })
        EXPECT_TRUE (VeltraneValueFormatters::forParameter (id) == nullptr) << id;
}

TEST (VeltraneValueFormatters, EveryKnobTextTypesBackToItsValue)
{
    // What a knob shows can be typed into its box again: the text, made fit for the parameter's own
    // conversion (which reads the leading number), gives back the value to the text's precision.
    for (const auto& d : VeltraneParameters::all)
    {
        const auto formatter = VeltraneValueFormatters::forParameter (d.identifier);
        if (formatter == nullptr)
            continue;

        for (const double value : { (double) d.start, (double) d.defaultValue, (double) d.end, 0.5 * (d.start + d.end) })
        {
            const auto text = formatter (value);
            SCOPED_TRACE (juce::String (d.identifier) + " " + juce::String (value) + " shown as " + text);
            const double typedBack = VeltraneValueFormatters::toParameterText (d.identifier, text).getDoubleValue();
            // The coarsest texts (whole percent, kilohertz with two decimals) are within 0.5 % of the range.
            const double precision = 0.006 * (d.end - d.start);
            EXPECT_NEAR (typedBack, value, precision);
        }
    }
}
