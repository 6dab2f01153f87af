// The renderer's command line as parsed, and --set applied through the parameter objects.

#ifdef VELTRANE_RENDER_BINARY

    #include "VeltraneRenderOptions.h"
    #include "VeltraneRenderer.h"
    #include "processor/VeltraneAudioProcessor.h"

    #include <gtest/gtest.h>

// Positional names fill the input first, then the output, wherever they stand among the options,
// and relative ones resolve against cwd: "../out.wav" from /work/somewhere becomes /work/out.wav.
// The two --set entries keep their command-line order.
TEST (RenderOptions, ReadsFilesAndOptionsInAnyOrder)
{
    const juce::File cwd ("/work/somewhere");

    VeltraneRenderOptions options;
    ASSERT_EQ (options.parse ({ "--align", "in.wav", "--set", "threshold=-30", "--key", "keys/kick.wav", "--block", "256", "../out.wav", "--meters", "m.jsonl", "--set", "clip=0" }, cwd), "");
    EXPECT_EQ (options.inputFile, juce::File ("/work/somewhere/in.wav"));
    EXPECT_EQ (options.outputFile, juce::File ("/work/out.wav"));
    EXPECT_EQ (options.metersFile, juce::File ("/work/somewhere/m.jsonl"));
    EXPECT_TRUE (options.wantsMeters());
    EXPECT_EQ (options.keyFile, juce::File ("/work/somewhere/keys/kick.wav"));
    EXPECT_TRUE (options.wantsKey());
    EXPECT_TRUE (options.align);
    EXPECT_EQ (options.blockSize, 256);
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[0].parameterId, "threshold");
    EXPECT_EQ (options.settings[0].value, -30.0);
    EXPECT_EQ (options.settings[1].parameterId, "clip");
    EXPECT_EQ (options.settings[1].value, 0.0);
}

TEST (RenderOptions, DefaultsAndAbsolutePaths)
{
    VeltraneRenderOptions options;
    // Absolute paths ignore the folder passed in. Without options the block size is 512, and there
    // are no meters, key, alignment or settings.
    ASSERT_EQ (options.parse ({ "/a/in.wav", "/b/out.wav" }, juce::File ("/elsewhere")), "");
    EXPECT_EQ (options.inputFile, juce::File ("/a/in.wav"));
    EXPECT_EQ (options.outputFile, juce::File ("/b/out.wav"));
    EXPECT_FALSE (options.wantsMeters());
    EXPECT_FALSE (options.wantsKey());
    EXPECT_FALSE (options.align);
    EXPECT_EQ (options.blockSize, 512);
    EXPECT_TRUE (options.settings.empty());
}

TEST (RenderOptions, DoubleDashEndsTheOptions)
{
    VeltraneRenderOptions options;
    // The "--block 64" before "--" is still read as an option, while every token after "--" is a
    // file name even when it starts with dashes.
    ASSERT_EQ (options.parse ({ "--block", "64", "--", "--in.wav", "-out.wav" }, juce::File ("/w")), "");
    EXPECT_EQ (options.inputFile, juce::File ("/w/--in.wav"));
    EXPECT_EQ (options.outputFile, juce::File ("/w/-out.wav"));
    EXPECT_EQ (options.blockSize, 64);
}

TEST (RenderOptions, ReadsTheBlockSizeRangeAndDecimalNumbers)
{
    struct Case
    {
        const char* block;
        int expected; ///< 0: rejected
    };
    // Block sizes from 1 to 65536 are accepted, and leading zeros are allowed ("0512" reads as
    // 512). A sign, a leading space or 65537 is rejected, marked by an expected value of 0.
    for (const auto& c : { Case { "1", 1 }, Case { "65536", 65536 }, Case { "0512", 512 }, Case { "65537", 0 }, Case { "+5", 0 }, Case { " 5", 0 } })
    {
        SCOPED_TRACE (c.block);
        VeltraneRenderOptions options;
        const auto error = options.parse ({ "in.wav", "out.wav", "--block", c.block }, juce::File ("/w"));
        // The error text is streamed so a failing case shows why it was rejected.
        EXPECT_EQ (error.isEmpty(), c.expected != 0) << error;
        if (c.expected != 0)
        {
            EXPECT_EQ (options.blockSize, c.expected);
        }
    }

    struct Number
    {
        const char* text;
        bool accepted;
        double value;
    };
    // Optional signs, a leading dot and either exponent letter are accepted. Underflow ("1e-400")
    // is accepted as 0.0, while overflow ("1e309"), nan, inf, hex floats, empty text, a lone sign,
    // a bare exponent and trailing spaces are rejected.
    for (const auto& n : { Number { "-18", true, -18.0 }, Number { "+2.5", true, 2.5 }, Number { ".5", true, 0.5 }, Number { "1e-3", true, 0.001 }, Number { "1E2", true, 100.0 }, Number { "1e-400", true, 0.0 }, Number { "1e308", true, 1e308 }, Number { "1e309", false, 0.0 }, Number { "nan", false, 0.0 }, Number { "inf", false, 0.0 }, Number { "0x1p3", false, 0.0 }, Number { "", false, 0.0 }, Number { "-", false, 0.0 }, Number { "e5", false, 0.0 }, Number { "5 ", false, 0.0 } })
    {
        SCOPED_TRACE (n.text);
        // The value starts as 123 so an accepted "1e-400" must really write 0.0 to pass.
        double value = 123.0;
        EXPECT_EQ (VeltraneRenderOptions::parseFiniteNumber (n.text, value), n.accepted);
        if (n.accepted)
        {
            EXPECT_EQ (value, n.value);
        }
    }
}

TEST (RenderOptions, HelpStopsParsing)
{
    VeltraneRenderOptions options;
    // No error is returned although "--bogus" follows, because parsing stops at --help before
    // reaching it.
    EXPECT_EQ (options.parse ({ "--help", "--bogus" }, juce::File ("/w")), "");
    EXPECT_TRUE (options.helpRequested);
    EXPECT_TRUE (VeltraneRenderOptions::usage().startsWith ("usage: veltrane-render IN OUT [--preset NAME] [--set id=value]... [--at SECONDS id=value]..."));
    EXPECT_TRUE (VeltraneRenderOptions::usage().contains ("--at SECONDS id=value\n"));
}

TEST (RenderOptions, ReadsRepeatedTimedChangesInTheirOrder)
{
    VeltraneRenderOptions options;
    // Each --at consumes two tokens, the seconds and then id=value, and "-0" and "1e1" read as 0
    // and 10. The --set wet=1 goes to settings and not to changes.
    ASSERT_EQ (options.parse ({ "in.wav", "--at", "2.5", "wet=0", "--set", "wet=1", "--at", "0", "wet=0.5", "out.wav", "--at", "-0", "clip=0", "--at", "1e1", "wet=1" }, juce::File ("/w")), "");
    EXPECT_EQ (options.outputFile, juce::File ("/w/out.wav"));
    ASSERT_EQ (options.settings.size(), 1u); // a parameter set once may change over time as well
    ASSERT_EQ (options.changes.size(), 4u);
    // Changes keep command-line order and are not sorted by time: 2.5 comes before 0.
    const std::pair<double, const char*> expected[] = { { 2.5, "wet" }, { 0.0, "wet" }, { 0.0, "clip" }, { 10.0, "wet" } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (options.changes[i].seconds, expected[i].first);
        EXPECT_EQ (options.changes[i].setting.parameterId, expected[i].second);
    }
    EXPECT_EQ (options.changes[0].setting.value, 0.0);
    EXPECT_EQ (options.changes[1].setting.value, 0.5);
}

TEST (RenderOptions, ReadsAPresetName)
{
    VeltraneRenderOptions options;
    ASSERT_EQ (options.parse ({ "in.wav", "out.wav" }, juce::File ("/w")), "");
    EXPECT_FALSE (options.wantsPreset());

    // The preset name may contain a slash and spaces, and it can appear anywhere among the
    // positional files and --set.
    ASSERT_EQ (options.parse ({ "--set", "ratio=2", "in.wav", "--preset", "Factory/08 Hard limiter", "out.wav" }, juce::File ("/w")), "");
    EXPECT_TRUE (options.wantsPreset());
    EXPECT_EQ (options.presetName, "Factory/08 Hard limiter");
    EXPECT_EQ (options.settings.size(), 1u);

    // An empty name is an error, and so is a second --preset, unlike --set and --at, which may
    // repeat.
    EXPECT_EQ (options.parse ({ "in.wav", "out.wav", "--preset", "" }, juce::File ("/w")), "--preset needs a preset name");
    EXPECT_EQ (options.parse ({ "in.wav", "out.wav", "--preset", "A", "--preset", "B" }, juce::File ("/w")),
        "option --preset is given more than once");
}

TEST (RenderOptions, QuotedTextStaysOnOneLine)
{
    // Newline, carriage return, tab, quote and backslash get C-style escapes, and the control byte
    // 0x01 becomes \x01, all inside double quotes.
    EXPECT_EQ (VeltraneRenderOptions::quoted ("a\nb\rc\td\"e\\f\x01g"), "\"a\\nb\\rc\\td\\\"e\\\\f\\x01g\"");
    const auto longText = VeltraneRenderOptions::quoted (juce::String::repeatedString ("x", 1000));
    // Long text is cut and ends with "..." before the closing quote.
    EXPECT_LT (longText.length(), 220);
    EXPECT_TRUE (longText.endsWith ("...\""));
}

TEST (RenderSettings, ClampAndSnapLikeTheParameterObjects)
{
    struct Case
    {
        const char* id;
        double value;
        float expectedRaw;
    };
    // The values go through the parameter objects. They are clamped to the range ends (crossover
    // 19 becomes 20, 1e300 becomes 2000) and snapped to the step (ratio 4.567 becomes 4.57,
    // release 160.6 becomes 161). Stepped parameters round as well: direction 0.7 becomes 1 and
    // clip 0.2 becomes 0.
    const Case cases[] = {
        { "crossover", 19.0, 20.0f },
        { "crossover", 2001.0, 2000.0f },
        { "crossover", 1e300, 2000.0f },
        { "crossover", 1000.004, 1000.0f },
        { "threshold", -100.0, -60.0f },
        { "threshold", -18.04, -18.0f },
        { "threshold", 5.0, 0.0f },
        { "ratio", 0.5, 1.0f },
        { "ratio", 4.567, 4.57f },
        { "release", 160.4, 160.0f },
        { "release", 160.6, 161.0f },
        { "attack", 0.0, 0.1f },
        { "lookahead", 25.0, 20.0f },
        { "lookahead", -1e-300, 0.0f },
        { "wet", 0.333, 0.33f },
        { "bandFocus", -7.0, -1.0f },
        { "makeup", 49.6, 50.0f },
        { "direction", 1.0, 1.0f },
        { "direction", 0.7, 1.0f },
        { "mode", 0.3, 0.0f },
        { "shape", 5.0, 1.0f },
        { "stereoLink", 0.0, 0.0f },
        { "clip", 0.2, 0.0f },
        { "clip", -3.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + juce::String (c.value));
        // A fresh processor for each case keeps one case's value from carrying over into the next.
        VeltraneAudioProcessor processor;
        ASSERT_EQ (VeltraneRenderer::applySettings (processor, { { c.id, c.value } }), "");
        // The tolerance allows for the stored value being a float.
        EXPECT_NEAR (processor.parameterTree.getRawParameterValue (c.id)->load(), c.expectedRaw, 1e-4f);
    }
}

TEST (RenderSettings, AnUnknownIdentifierChangesNothing)
{
    VeltraneAudioProcessor processor;
    // The valid threshold setting comes before the unknown id, and the error lists the known
    // identifiers.
    const auto error = VeltraneRenderer::applySettings (processor, { { "threshold", -40.0 }, { "thresh", 1.0 } });
    EXPECT_TRUE (error.startsWith ("unknown parameter \"thresh\" (known: crossover, bandFocus,")) << error;
    // Threshold is still -18, so nothing was applied: every identifier is checked before any value
    // is set.
    EXPECT_EQ (processor.parameterTree.getRawParameterValue ("threshold")->load(), -18.0f);
}

#endif
