#include "lookandfeel/VeltranePanelSurface.h"
#include "lookandfeel/RenderProbe.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using RenderProbe::render;
using RenderProbe::untouched;

namespace
{
const juce::Rectangle<float> panelArea { 10.0f, 10.0f, 100.0f, 60.0f };

juce::Image panel (juce::Colour accent, const juce::String& title = {}, juce::Rectangle<float> area = panelArea)
{
    return render (120, 80, [&] (juce::Graphics& g)
        { drawPanel (g, area, accent, title); });
}

// 255 times the alpha with which the accent reaches the pixel.
int accentResponse (juce::Point<int> pixel)
{
    return panel (juce::Colours::white).getPixelAt (pixel.x, pixel.y).getGreen()
           - panel (juce::Colours::black).getPixelAt (pixel.x, pixel.y).getGreen();
}
} // namespace

TEST (VeltranePanel, ShadowBodyAndAccent)
{
    const auto image = panel (VeltranePalette::cyan);

    // The shadow reaches 3 pixels below the body (row 70 still has a tenth of the dark outline),
    // black at 0.42.
    for (auto y : { 71, 72 })
    {
        EXPECT_NEAR (image.getPixelAt (60, y).getAlpha(), 255.0f * 0.42f, 1.5f) << y;
        EXPECT_EQ (image.getPixelAt (60, y).getRed(), 0) << y;
    }
    EXPECT_EQ (image.getPixelAt (60, 73).getAlpha(), 0);

    // The body is opaque, darker towards the bottom.
    EXPECT_EQ (image.getPixelAt (60, 20).getAlpha(), 255);
    EXPECT_GT (image.getPixelAt (60, 20).getGreen(), image.getPixelAt (60, 60).getGreen());

    // Accent edge: 0.9 wide about x 10.5, alpha 0.38; accent glow at the centre: 0.052.
    EXPECT_NEAR (accentResponse ({ 10, 40 }), 255.0f * 0.38f * 0.9f, 2.0f);
    EXPECT_NEAR (accentResponse ({ 60, 40 }), 255.0f * 0.052f, 1.5f);
    EXPECT_GT (accentResponse ({ 40, 40 }), accentResponse ({ 20, 40 }));
}

TEST (VeltranePanel, TitleIsDrawnOnlyInsideItsBand)
{
    const auto plain = panel (VeltranePalette::cyan);
    const auto titled = panel (VeltranePalette::cyan, "DYNAMICS");

    // Title band (22, 22, 76, 20): the only difference, starting at its left.
    juce::Rectangle<int> changed;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            if (plain.getPixelAt (x, y) != titled.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (22, 22, 76, 20).contains (changed)) << changed.toString();
    EXPECT_NEAR (changed.getX(), 22, 1);
}

TEST (VeltranePanel, NoAreaDrawsNothing)
{
    for (auto area : { juce::Rectangle<float> (10, 10, 0, 50), juce::Rectangle<float> (10, 10, 50, 0), juce::Rectangle<float> (10, 10, -5, -5), juce::Rectangle<float> (60, 40, -30, 20) })
        EXPECT_TRUE (untouched (panel (VeltranePalette::cyan, "TITLE", area), juce::Colours::transparentBlack)) << area.toString();

    // A sliver still draws without breaking.
    EXPECT_FALSE (untouched (panel (VeltranePalette::cyan, "TITLE", { 10, 10, 1, 1 }), juce::Colours::transparentBlack));
}

TEST (VeltranePanel, SurfacePaintsACyanPanelWithoutTitleOverItsBounds)
{
    VeltranePanelSurface surface;
    surface.setBounds (37, 5, 120, 80);

    const auto painted = render (120, 80, [&] (juce::Graphics& g)
        { surface.paint (g); });
    const auto expected = render (120, 80, [&] (juce::Graphics& g)
        { drawPanel (g, { 0, 0, 120, 80 }, VeltranePalette::cyan, {}); });

    EXPECT_TRUE (RenderProbe::sameImage (painted, expected));
    EXPECT_FALSE (untouched (painted, juce::Colours::transparentBlack));
}

TEST (VeltranePanel, SurfaceIsBufferedAndLooksTheSameFromItsBuffer)
{
    juce::Component window;
    window.setSize (320, 140);
    VeltranePanelSurface surface;
    window.addAndMakeVisible (surface);
    surface.setBounds (10, 10, 300, 120);
    EXPECT_NE (surface.getCachedComponentImage(), nullptr);

    // Painted by its parent (from the buffer) over the window background, it matches the panel
    // drawn directly, to within the rounding of one more compositing step; twice in a row, the
    // second time straight from the kept image.
    // (A component's painting is clipped to its bounds: the shadow below the panel is cut off.)
    const auto direct = render (320, 140, VeltranePalette::background, [&] (juce::Graphics& g)
        {
        g.reduceClipRegion (10, 10, 300, 120);
        drawPanel (g, { 10, 10, 300, 120 }, VeltranePalette::cyan, {}); });

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto buffered = render (320, 140, VeltranePalette::background, [&] (juce::Graphics& g)
            { window.paintEntireComponent (g, false); });

        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_TRUE (RenderProbe::near (buffered.getPixelAt (x, y), direct.getPixelAt (x, y), 2)) << x << ", " << y << ", pass " << pass;
    }
}
