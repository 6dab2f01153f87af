#include "lookandfeel/RenderProbe.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using RenderProbe::near;
using RenderProbe::render;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour trackColour { 0xff202e31 };

/** A knob drawn by the product look-and-feel into an image of its own size on the background. */
struct KnobFixture : public ::testing::Test
{
    VeltraneLookAndFeel lnf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    // 93 x 113: centre (46.5, 45.2), ring radius 0.31 * 93 = 28.83.
    int width = 93, height = 113;
    float start = 1.2f * pi, end = 2.8f * pi;

    KnobFixture()
    {
        slider.setLookAndFeel (&lnf);
        slider.setSize (width, height);
    }

    ~KnobFixture() override { slider.setLookAndFeel (nullptr); }

    juce::Point<float> centre() const { return { 0.5f * (float) width, 0.4f * (float) height }; }
    float radius() const { return juce::jmax (0.31f * (float) juce::jmin (width, height), 8.0f); }

    juce::Image draw (const juce::String& id, float pos, juce::Colour fill)
    {
        slider.setComponentID (id);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        return render (width, height, VeltranePalette::background, [&] (juce::Graphics& g)
            { lnf.drawRotarySlider (g, 0, 0, width, height, pos, start, end, slider); });
    }

    /** How much of the fill colour reaches a pixel: the difference in green between a white and
            a black fill colour, which is 255 times the alpha with which the fill colour is drawn there. */
    int fillResponse (const juce::String& id, float pos, juce::Point<int> pixel)
    {
        return draw (id, pos, juce::Colours::white).getPixelAt (pixel.x, pixel.y).getGreen()
               - draw (id, pos, juce::Colours::black).getPixelAt (pixel.x, pixel.y).getGreen();
    }

    // Inside the 3-wide arcs of the ring.
    juce::Point<int> ringPixel (float angle) { return RenderProbe::pixelContaining (centre().getPointOnCircumference (radius(), angle)); }

    // Between the 3-wide value arc and the edge of its 8-wide glow.
    juce::Point<int> glowPixel (float angle) { return RenderProbe::pixelOnCircle (centre(), radius() + 2.75f, angle, 0.5f); }
};
} // namespace

TEST_F (KnobFixture, ValueArcAndGlowFollowThePositionAndTheBipolarKey)
{
    struct Case
    {
        const char* id;
        float pos;
        std::vector<float> litAngles; // in units of pi: on the value arc
        std::vector<float> darkAngles; // on the track only
        float glowAlpha;
    };

    const Case cases[] = {
        { "", 0.0f, {}, { 1.2f, 1.3f, 2.0f, 2.7f, 2.8f }, 0.0f },
        { "", 0.5f, { 1.3f, 1.6f, 1.9f }, { 2.1f, 2.7f }, 0.125f },
        { "", 1.0f, { 1.3f, 2.0f, 2.7f }, {}, 0.2f },
        { "BipolarRotary", 0.5f, {}, { 1.3f, 1.9f, 2.0f, 2.1f, 2.7f }, 0.0f },
        { "BipolarRotary", 1.0f, { 2.1f, 2.4f, 2.7f }, { 1.3f, 1.9f }, 0.2f },
        { "BipolarRotary", 0.0f, { 1.3f, 1.6f, 1.9f }, { 2.1f, 2.7f }, 0.2f },
        { "BipolarRotary", 0.75f, { 2.1f, 2.3f }, { 1.9f, 2.5f, 2.7f }, 0.125f },
        { "BipolarRotary", 0.25f, { 1.7f, 1.9f }, { 1.5f, 2.1f }, 0.125f },
        { "bipolarRotary", 0.75f, { 1.3f, 2.1f, 2.3f }, { 2.5f, 2.7f }, 0.05f + 0.15f * 0.75f }, // not the key: a plain knob,
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String ("'") + c.id + "' at " + juce::String (c.pos);

        for (auto angle : c.litAngles)
        {
            EXPECT_NEAR (fillResponse (c.id, c.pos, ringPixel (angle * pi)), 255, 2) << what << ", angle " << angle;
            EXPECT_NEAR (fillResponse (c.id, c.pos, glowPixel (angle * pi)), 255.0f * c.glowAlpha, 2.0f) << what << ", glow at " << angle;
        }

        for (auto angle : c.darkAngles)
        {
            const auto pixel = ringPixel (angle * pi);
            EXPECT_EQ (fillResponse (c.id, c.pos, pixel), 0) << what << ", angle " << angle;
            EXPECT_EQ (fillResponse (c.id, c.pos, glowPixel (angle * pi)), 0) << what << ", glow at " << angle;

            // Off the value arc the ring shows the bare track.
            if (std::abs (angle * pi - (start + c.pos * (end - start))) > 0.1f)
            {
                EXPECT_TRUE (near (draw (c.id, c.pos, VeltranePalette::cyan).getPixelAt (pixel.x, pixel.y), trackColour, 1)) << what << ", angle " << angle;
            }
        }
    }
}

TEST_F (KnobFixture, ValueDotAppearsAboveTheThresholdWithItsAlpha)
{
    // With a pure blue fill the value arc has no red, and the dot (the fill made brighter by 0.25,
    // i.e. red 51) shows in red alone: 51 times its alpha 0.45 + 0.35 k.
    struct Case
    {
        const char* id;
        float pos;
        float dotAlpha; // 0: no dot
    };

    const Case cases[] = {
        { "", 0.01f, 0.0f },
        { "", 0.02f, 0.45f + 0.35f * 0.02f },
        { "", 0.5f, 0.45f + 0.35f * 0.5f },
        { "", 1.0f, 0.8f },
        { "BipolarRotary", 1.0f, 0.8f },
        { "BipolarRotary", 0.0f, 0.8f },
        { "BipolarRotary", 0.25f, 0.45f + 0.35f * 0.5f },
        { "BipolarRotary", 0.505f, 0.0f },
    };

    const juce::Colour blue { 0xff0000ff };
    ASSERT_EQ (blue.brighter (0.25f).getRed(), 51);

    for (const auto& c : cases)
    {
        const auto pixel = ringPixel (start + c.pos * (end - start));
        const auto image = draw (c.id, c.pos, blue);
        EXPECT_NEAR (image.getPixelAt (pixel.x, pixel.y).getRed(), 51.0f * c.dotAlpha, 1.5f) << "'" << c.id << "' at " << c.pos;
    }
}

TEST_F (KnobFixture, BipolarKnobAtCentreShowsOnlyTheTrackAtTwelveOClock)
{
    const auto top = ringPixel (2.0f * pi);
    const auto image = draw ("BipolarRotary", 0.5f, VeltranePalette::cyan);
    EXPECT_TRUE (near (image.getPixelAt (top.x, top.y), trackColour, 1));

    const auto above = glowPixel (2.0f * pi);
    EXPECT_TRUE (near (image.getPixelAt (above.x, above.y), VeltranePalette::background, 0));
}

TEST_F (KnobFixture, PointerGlowGrowsWithIntensity)
{
    // Angles chosen so that the pointer at pos 0.5 points to nine o'clock; its axis is the row
    // y = 45.2, so row 46 lies inside the 3.9-wide fill stroke and outside the 1.45-wide core.
    start = 0.7f * pi;
    end = 2.3f * pi;
    const float q = 0.68f * radius();
    const auto pixel = juce::Point<int> ((int) (centre().x - 0.44f * q), 46);

    EXPECT_NEAR (fillResponse ("BipolarRotary", 0.5f, pixel), 255.0f * 0.1f, 1.5f);
    EXPECT_NEAR (fillResponse ("", 0.5f, pixel), 255.0f * 0.15f, 1.5f);
}

TEST_F (KnobFixture, RingRadiusIsAFractionOfTheSmallerSideButAtLeastEight)
{
    // The track at twelve o'clock (pos 0 leaves it bare) lies at the ring radius.
    struct Case
    {
        int width, height;
        float expectedRadius;
    };

    for (auto c : { Case { 93, 113, 28.83f }, Case { 20, 20, 8.0f }, Case { 25, 200, 8.0f }, Case { 41, 41, 12.71f }, Case { 185, 225, 57.35f } })
    {
        width = c.width;
        height = c.height;
        slider.setSize (width, height);
        ASSERT_NEAR (radius(), c.expectedRadius, 0.01f);

        // Draw with a margin, so that a ring larger than the knob stays inside the image.
        const int margin = 12;
        const auto image = render (width + 2 * margin, height + 2 * margin, VeltranePalette::background, [&] (juce::Graphics& g)
            { lnf.drawRotarySlider (g, margin, margin, width, height, 0.0f, start, end, slider); });
        const auto shifted = centre() + juce::Point<float> ((float) margin, (float) margin);

        const auto onRing = RenderProbe::pixelOnCircle (shifted, c.expectedRadius, 2.0f * pi);
        EXPECT_TRUE (near (image.getPixelAt (onRing.x, onRing.y), trackColour, 1)) << c.width << " x " << c.height;

        const auto outside = RenderProbe::pixelOnCircle (shifted, c.expectedRadius + 2.6f, 2.0f * pi);
        EXPECT_TRUE (near (image.getPixelAt (outside.x, outside.y), VeltranePalette::background, 0)) << c.width << " x " << c.height;
    }
}

//==============================================================================
TEST (VeltraneSliderLayout, ReadOutSitsBelowTheKnobAndGrowsWithIt)
{
    VeltraneLookAndFeel lnf;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> textBox;
    };

    const Case cases[] = {
        { 92, 112, { 0, 74, 92, 19 } }, // scale 1: ceil (28.52 + 44.8) = 74
        { 184, 224, { 0, 147, 184, 38 } }, // scale 2: ceil (57.04 + 89.6) = 147
        { 92, 300, { 0, 149, 92, 38 } }, // taller than twice: 38
        { 92, 50, { 0, 31, 92, 19 } }, // shorter than the design: limited to h - 19
        { 138, 168, { 0, 110, 138, 28 } }, // 19 * 1.5 = 28.5 rounds to the even 28
        { 115, 140, { 0, 92, 115, 24 } }, // scale 1.25: 23.75 rounds to 24
        { 0, 0, { 0, -19, 0, 19 } },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setSize (c.width, c.height);
        const auto layout = lnf.getSliderLayout (slider);

        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, c.width, c.height)) << c.width << " x " << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.width << " x " << c.height;
    }

    // Installed on a knob, the layout places its text box.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 19);
    knob.setLookAndFeel (&lnf);
    knob.setBounds (0, 0, 92, 112);

    juce::Label* readOut = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            readOut = label;

    ASSERT_NE (readOut, nullptr);
    EXPECT_EQ (readOut->getBounds(), juce::Rectangle<int> (0, 74, 92, 19));
    knob.setLookAndFeel (nullptr);
}
