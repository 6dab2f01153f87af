// The renderer's --report picture: a PNG beside each output that shows where in the file the
// processing cut or boosted, in the palette's amber and cyan, on a time axis that spans the file.

#ifdef VELTRANE_RENDER_BINARY

    #include "VeltraneRenderOptions.h"
    #include "lookandfeel/VeltranePalette.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>

    #include <cmath>

using namespace RenderTestSupport;

namespace
{
/** Columns that hold at least one pixel of exactly this colour, and how many such pixels there are. */
struct ColourUse
{
    int firstColumn = -1, lastColumn = -1, pixels = 0;
};

ColourUse findColour (const juce::Image& image, juce::Colour colour)
{
    ColourUse use;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (data.getPixelColour (x, y).withAlpha (1.0f) == colour)
            {
                if (use.firstColumn < 0)
                    use.firstColumn = x;
                use.lastColumn = x;
                ++use.pixels;
            }
    return use;
}

/** Silence for the first half, a loud burst of noise for the second: gain changes only then. */
juce::AudioBuffer<float> silenceThenLoud (int frames)
{
    auto audio = testSignal (2, frames, 48000.0, 5);
    audio.clear (0, frames / 2);
    audio.applyGain (frames / 2, frames - frames / 2, 2.0f);
    return audio;
}
} // namespace

TEST (RenderReport, APictureBesideTheOutputShowsWhenTheProcessingCutOrBoosted)
{
    const auto folder = freshFolder ("report");
    const int frames = 4 * 48000;
    const auto bytes = wavFile (silenceThenLoud (frames), 48000, 24, false);
    const auto input = folder.getChildFile ("in.wav");
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case
    {
        const char* name;
        juce::StringArray settings;
        juce::Colour drawn, notDrawn;
        bool onlyInLoudHalf; ///< upward processing boosts the silence too, as far as it may
    };
    const Case cases[] = {
        { "downward: cut only", { "--set", "threshold=-30", "--set", "ratio=8" }, VeltranePalette::amber, VeltranePalette::cyan, true },
        { "upward: boost only", { "--set", "direction=1", "--set", "threshold=-10", "--set", "ratio=2" }, VeltranePalette::cyan, VeltranePalette::amber, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder.getChildFile ("out.flac");
        juce::StringArray arguments { input.getFullPathName(), output.getFullPathName(), "--report" };
        arguments.addArray (c.settings);
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.standardError;

        const auto picture = folder.getChildFile ("out.png");
        ASSERT_TRUE (picture.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1400);
        EXPECT_EQ (image.getHeight(), 600);

        // The gain change is drawn where the loud half is, on an axis that spans the picture's
        // plot (legend texts in the corners are left out by looking at the plot's right part).
        const auto drawn = findColour (image, c.drawn);
        EXPECT_GT (drawn.pixels, 1000);
        EXPECT_GT (drawn.firstColumn, 0);
        const auto plot = image.getClippedImage ({ 400, 0, 1000, 600 });
        const auto inPlot = findColour (plot, c.drawn);
        // The silent half spans columns 64 to about 730 of the picture; downward, the gain changes
        // only after it.
        if (c.onlyInLoudHalf)
        {
            EXPECT_GT (inPlot.firstColumn + 400, 700) << "drawn in the silent half";
        }
        EXPECT_GT (inPlot.lastColumn + 400, 1350) << "not drawn to the end of the file";
        EXPECT_EQ (findColour (plot, c.notDrawn).pixels, 0);
        picture.deleteFile();
    }
}

TEST (RenderReport, TheTitleNamesTheSettings)
{
    VeltraneRenderOptions options;
    ASSERT_EQ (options.parse ({ "in.wav", "out.wav", "--preset", "Factory/08 Hard limiter", "--set", "ratio=4", "--at", "2.5", "wet=0", "--block", "128", "--align" }, juce::File ("/w")), "");
    EXPECT_EQ (options.describeSettings(), "preset \"Factory/08 Hard limiter\", ratio=4, at 2.5 s wet=0, block 128, aligned");
    EXPECT_EQ (options.reportFile(), juce::File ("/w/out.png"));
}

TEST (RenderReport, ABatchDrawsOneBesideEachOutputAndKeepsExistingOnes)
{
    const auto folder = freshFolder ("report-batch");
    const auto bytes = wavFile (silenceThenLoud (48000), 48000, 16, false);
    for (const char* name : { "a.wav", "b.wav" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (out.getChildFile ("b.png").replaceWithText ("an earlier picture"));

    const juce::StringArray arguments { "--out-dir", out.getFullPathName(), "--report", "--out-format", "aiff", folder.getChildFile ("a.wav").getFullPathName(), folder.getChildFile ("b.wav").getFullPathName() };
    auto result = runRenderer (arguments);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (out.getChildFile ("a.png")).isValid());
    EXPECT_TRUE (out.getChildFile ("a.aiff").existsAsFile());
    EXPECT_EQ (out.getChildFile ("b.png").loadFileAsString(), "an earlier picture");
    EXPECT_FALSE (out.getChildFile ("b.aiff").existsAsFile());
    EXPECT_TRUE (result.standardError.contains ("b.png\" exists (--overwrite replaces it)")) << result.standardError;

    auto again = arguments;
    again.add ("--overwrite");
    result = runRenderer (again);
    EXPECT_EQ (result.exitCode, 0) << result.standardError;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (out.getChildFile ("b.png")).isValid());
}

#endif
