/*
 * Checks CorvalleLookAndFeel by rendering its drawing methods into images through RenderProbe and
 * reading single pixels, so every expectation is a colour or an ink extent at a known coordinate.
 * Two inputs choose what gets drawn: the look and feel's flatStyle flag and the exact component ID
 * set on each component as a style key. The tests cover the colour table first, then buttons,
 * combo boxes (body, arrow, outline, text placement), linear sliders and rotary sliders. drawCombo
 * reduces a combo box image to whether a body and which arrow were drawn, and countMostly counts
 * pixels close to one colour along a line.
 */
#include "lookandfeel/CorvalleLookAndFeel.h"
#include "lookandfeel/RenderProbe.h"

#include <gtest/gtest.h>

using RenderProbe::near;
using RenderProbe::over;
using RenderProbe::render;
using RenderProbe::untouched;

namespace
{
// Opaque white backdrop for the button images; the other renders start from transparent pixels.
const juce::Colour paper { 0xffffffff };

struct CorvalleFixture : public ::testing::Test
{
    // One look and feel per test; components below set it as theirs and are destroyed before the
    // fixture. flatStyle keeps its value from case to case, so tests that depend on it set it per
    // case.
    CorvalleLookAndFeel lnf;
};
} // namespace

//==============================================================================
TEST_F (CorvalleFixture, InstallsTheDarkColourTableAndStartsOutlined)
{
    // Expected ARGB for each colour ID the constructor installs.
    const std::pair<int, juce::uint32> table[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff111317 },
        { juce::Slider::rotarySliderFillColourId, 0xff34d1ff },
        { juce::Slider::rotarySliderOutlineColourId, 0xff282c35 },
        { juce::Slider::thumbColourId, 0xff34d1ff },
        { juce::Slider::textBoxTextColourId, 0xfff5f7fa },
        { juce::Slider::textBoxBackgroundColourId, 0xff1c1f26 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::ComboBox::backgroundColourId, 0xff1c1f26 },
        { juce::ComboBox::outlineColourId, 0xff282c35 },
        { juce::ComboBox::arrowColourId, 0xff34d1ff },
        { juce::ComboBox::textColourId, 0xfff5f7fa },
        { juce::TextButton::buttonColourId, 0xff1c1f26 },
        { juce::TextButton::buttonOnColourId, 0xff34d1ff },
        { juce::TextButton::textColourOffId, 0xfff5f7fa },
        { juce::TextButton::textColourOnId, 0xff111317 },
        { juce::PopupMenu::backgroundColourId, 0xff1c1f26 },
        { juce::PopupMenu::textColourId, 0xfff5f7fa },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff34d1ff },
        { juce::PopupMenu::highlightedTextColourId, 0xff111317 },
    };

    // The failure message prints the ID in hex to name the failing entry.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // Everything else keeps the dark scheme of LookAndFeel_V4.
    juce::LookAndFeel_V4 v4;
    // Sampled IDs outside the table must match a plain LookAndFeel_V4, showing that only the
    // listed colours were replaced.
    for (auto id : { (int) juce::Slider::backgroundColourId, (int) juce::Label::textColourId, (int) juce::ScrollBar::thumbColourId })
        EXPECT_EQ (lnf.findColour (id), v4.findColour (id));

    // The outlined style is the default.
    EXPECT_FALSE (lnf.flatStyle);
}

//==============================================================================
TEST_F (CorvalleFixture, ButtonBackgroundBrightensWhenHighlightedAndDropsItsOutlineWhenFlat)
{
    juce::TextButton button ("OK");
    button.setLookAndFeel (&lnf);
    button.setSize (60, 24);
    const juce::Colour colour { 0xff405060 };

    struct Case
    {
        bool flat, highlighted, down;
    };

    // Four cases: plain, highlighted, flat and pressed, flat at rest; together they cover both
    // brightening triggers and both outline states.
    for (auto c : { Case { false, false, false }, Case { false, true, false }, Case { true, false, true }, Case { true, false, false } })
    {
        lnf.flatStyle = c.flat;
        const auto image = render (60, 24, paper, [&] (juce::Graphics& g)
            { lnf.drawButtonBackground (g, button, colour, c.highlighted, c.down); });
        // Highlight or press brightens the given colour by 0.1; otherwise it is drawn unchanged.
        const auto body = c.highlighted || c.down ? colour.brighter (0.1f) : colour;

        EXPECT_TRUE (near (image.getPixelAt (30, 12), body));

        // The left edge column: body only when flat, half covered by the grey outline otherwise.
        const auto edge = image.getPixelAt (0, 12);
        // The outline grey is the table's outline colour; its blend at alpha 0.5 over the body is
        // antialiased, hence the tolerance of 4.
        if (c.flat)
            EXPECT_TRUE (near (edge, body));
        else
            EXPECT_TRUE (near (edge, over (body, juce::Colour (0xff282c35).withAlpha (0.5f)), 4));
    }
}

//==============================================================================
namespace
{
// Arrow size as classified from pixels by drawCombo.
enum class Arrow
{
    none,
    small,
    large
};

// Which parts of a 120 x 24 combo box were drawn.
struct ComboDrawing
{
    // True only when pixel (40, 12) equals the background colour exactly.
    bool body;
    Arrow arrow;
};

// Draws a 120 x 24 box with the given component ID, not pressed, with the button area at x 90,
// width 30.
ComboDrawing drawCombo (CorvalleLookAndFeel& lnf, const juce::String& id)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setComponentID (id);
    box.setSize (120, 24);

    // Rendered without a backdrop, so undrawn pixels stay transparent black.
    const auto image = render (120, 24, [&] (juce::Graphics& g)
        { lnf.drawComboBox (g, 120, 24, false, 90, 0, 30, 24, box); });

    ComboDrawing result;
    result.body = image.getPixelAt (40, 12) == lnf.findColour (juce::ComboBox::backgroundColourId);

    // The large arrow starts 27 pixels from the right edge, the small one 15.
    const auto bodyOnly = [&] (juce::Rectangle<int> area)
    {
        // The reference for "no arrow here" is the body colour when a body was drawn and
        // transparency otherwise, since BareSelector draws no body.
        return result.body ? untouched (image, area, lnf.findColour (juce::ComboBox::backgroundColourId))
                           : untouched (image, area, juce::Colours::transparentBlack);
    };
    // Probe x 105 to 114 meets either arrow (120 - 15 = 105); probe x 93 to 102 meets only the
    // large one (120 - 27 = 93).
    const bool anyRight = ! bodyOnly ({ 105, 6, 10, 12 });
    const bool anyLeft = ! bodyOnly ({ 93, 6, 10, 12 });
    // No ink on the right means no arrow; ink on both sides a large one; ink on the right only a
    // small one.
    result.arrow = ! anyRight ? Arrow::none : anyLeft ? Arrow::large
                                                      : Arrow::small;
    return result;
}
} // namespace

TEST_F (CorvalleFixture, ComboBoxStyleKeysAreMatchedExactly)
{
    struct Case
    {
        const char* id;
        bool body;
        Arrow arrow;
    };

    // Only exact keys change the drawing: other capitalisation or a trailing space gets the
    // default body and large arrow, as the empty ID does.
    const Case cases[] = {
        { "", true, Arrow::large },
        { "NoArrow", true, Arrow::none },
        { "BareSelector", false, Arrow::small },
        { "MatrixSelector", true, Arrow::small },
        { "CompactSelector", true, Arrow::small },
        { "IlvexCompactSelector", true, Arrow::small },
        { "noarrow", true, Arrow::large },
        { "NoArrow ", true, Arrow::large },
        { "NOARROW", true, Arrow::large },
        { "bareSelector", true, Arrow::large },
        { "BareSelector ", true, Arrow::large },
    };

    // Flat style must not change which body or arrow is drawn.
    for (auto flat : { false, true })
    {
        lnf.flatStyle = flat;

        for (const auto& c : cases)
        {
            const auto drawn = drawCombo (lnf, c.id);
            EXPECT_EQ (drawn.body, c.body) << "id '" << c.id << "'";
            EXPECT_EQ (drawn.arrow, c.arrow) << "id '" << c.id << "'";
        }
    }
}

TEST_F (CorvalleFixture, ComboBoxOutlineOnlyWithoutFlatStyleAndArrowFadesWhenDisabled)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    // NoArrow draws no arrow, so only body and outline remain at the edge.
    box.setComponentID ("NoArrow");
    box.setSize (120, 24);
    const auto background = lnf.findColour (juce::ComboBox::backgroundColourId);
    const auto outline = lnf.findColour (juce::ComboBox::outlineColourId);

    // The outline runs along column 0 at mid height; NoArrow still gets it.
    const auto edge = [&]
    {
        return render (120, 24, [&] (juce::Graphics& g)
            { lnf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); })
            .getPixelAt (0, 12);
    };

    lnf.flatStyle = false;
    EXPECT_TRUE (near (edge(), outline));
    lnf.flatStyle = true;
    EXPECT_TRUE (near (edge(), background));

    // The arrow's strongest pixel is the arrow colour at alpha 0.9, or 0.2 when disabled.
    box.setComponentID ({});
    // With the empty ID the default large arrow is drawn again.
    const auto arrow = lnf.findColour (juce::ComboBox::arrowColourId);

    for (auto enabled : { true, false })
    {
        box.setEnabled (enabled);
        const auto image = render (120, 24, [&] (juce::Graphics& g)
            { lnf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });

        // Scans x 90 to 117, y 4 to 19 for the pixel whose blue channel differs most from the
        // background's: the arrow's most fully covered pixel.
        int strongest = 0;
        juce::Colour strongestPixel;
        for (int y = 4; y < 20; ++y)
            for (int x = 90; x < 118; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const int distance = std::abs (p.getBlue() - background.getBlue());
                if (distance > strongest)
                {
                    strongest = distance;
                    strongestPixel = p;
                }
            }

        // Expected: the arrow colour composited over the background at opacity 0.9 when enabled,
        // 0.2 when disabled, within tolerance 3.
        EXPECT_TRUE (near (strongestPixel, over (background, arrow.withAlpha (enabled ? 0.9f : 0.2f)), 3)) << (enabled ? "enabled" : "disabled");
    }
}

TEST_F (CorvalleFixture, ComboBoxTextIsPlacedByStyleKey)
{
    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
        float height;
        juce::Justification justification;
    };

    const auto left = juce::Justification::centredLeft;
    // Each key gives its own inset, font height and justification.
    const Case cases[] = {
        { "BareSelector", { 0, 0, 101, 24 }, 11.0f, left },
        { "MatrixSelector", { 2, 0, 101, 24 }, 11.0f, left },
        { "CompactSelector", { 3, 0, 101, 24 }, 10.0f, left },
        { "IlvexCompactSelector", { 3, 0, 101, 24 }, 12.0f, left },
        { "NoArrow", { 0, 0, 120, 24 }, 13.0f, juce::Justification::centred },
    };

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setComponentID (c.id);
        box.setSize (120, 24);
        juce::Label label;

        // Called directly on lnf, so the box needs no look and feel of its own; the label's
        // bounds, font and justification come from the box's ID and size.
        lnf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.bounds) << c.id;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.height) << c.id;
        // Bold for every listed key.
        EXPECT_TRUE (label.getFont().isBold()) << c.id;
        EXPECT_EQ (label.getJustificationType(), c.justification) << c.id;
    }

    // The label keeps a width of at least 1 in a narrow box.
    juce::ComboBox narrow;
    narrow.setComponentID ("CompactSelector");
    narrow.setSize (10, 24);
    juce::Label label;
    lnf.positionComboBoxText (narrow, label);
    // Width is kept at 1 rather than zero or negative in a box 10 wide.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (3, 0, 1, 24));

    // Any other key leaves the text to LookAndFeel_V4.
    for (auto id : { "", "noArrow", "NoArrow " })
    {
        // A lowercase first letter or a trailing space makes the key unknown.
        juce::ComboBox box;
        box.setComponentID (id);
        box.setSize (120, 24);
        juce::Label ours, theirs;
        juce::LookAndFeel_V4 v4;

        // Bounds and font must agree with what V4 produces for the same box.
        lnf.positionComboBoxText (box, ours);
        v4.positionComboBoxText (box, theirs);
        EXPECT_EQ (ours.getBounds(), theirs.getBounds()) << "'" << id << "'";
        EXPECT_EQ (ours.getFont(), theirs.getFont()) << "'" << id << "'";
    }
}

//==============================================================================
namespace
{
// Pure red, green and blue, so the channel distance in countMostly cannot mistake one part for
// another.
const juce::Colour trackRed { 0xffff0000 };
const juce::Colour outlineGreen { 0xff00ff00 };
const juce::Colour thumbBlue { 0xff0000ff };

void paintSlider (juce::Slider& slider)
{
    // Track body, track outline and thumb each get their own colour, so a pixel's colour tells
    // which part drew it.
    slider.setColour (juce::Slider::backgroundColourId, trackRed);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineGreen);
    slider.setColour (juce::Slider::rotarySliderFillColourId, thumbBlue);
}

// Rows (or columns) along a line of the image where the pixel is mostly the colour.
int countMostly (const juce::Image& image, juce::Colour colour, bool alongColumn, int fixed)
{
    int count = 0;
    // alongColumn walks down column `fixed`; otherwise along row `fixed`.
    const int n = alongColumn ? image.getHeight() : image.getWidth();

    for (int i = 0; i < n; ++i)
    {
        const auto p = alongColumn ? image.getPixelAt (fixed, i) : image.getPixelAt (i, fixed);
        const auto distance = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                              + std::abs (p.getBlue() - colour.getBlue());
        // A pixel counts when its summed RGB distance is under 64 and its alpha above 191: mostly
        // that colour and mostly opaque.
        count += distance < 64 && p.getAlpha() > 191;
    }

    return count;
}

} // namespace

TEST_F (CorvalleFixture, HorizontalLinearSliderSizesTrackAndThumbByKeyAndStyle)
{
    struct Case
    {
        const char* id;
        bool flat;
        int trackRows;
        int thumbColumns;
        int thumbRows;
    };

    // Per case: opaque track rows at x 40, thumb pixels along row 20 and down column 100. Keys are
    // matched exactly: "matrixAmount" gives the default flat sizes and the trailing space the
    // default outlined ones.
    const Case cases[] = {
        { "", false, 14, 16, 10 },
        { "", true, 5, 6, 1 }, // 9 wide, but its 2-pixel corners round the ends of a 1-pixel thumb
        { "MatrixAmount", false, 10, 10, 8 },
        { "EffectAmount", true, 10, 10, 8 },
        { "ProminentLinear", false, 7, 14, 3 },
        { "ProminentLinear", true, 7, 14, 3 },
        { "matrixAmount", true, 5, 6, 1 },
        { "ProminentLinear ", false, 14, 16, 10 },
    };

    for (const auto& c : cases)
    {
        lnf.flatStyle = c.flat;
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lnf);
        slider.setComponentID (c.id);
        paintSlider (slider);

        // An odd track height is centred on a pixel boundary in a slider of odd height, so that
        // every row is either covered or not. The thumb is centred on x = 100.
        const int height = c.trackRows % 2 == 0 ? 40 : 41;
        // Even heights use 40, centre 20; odd ones 41, centre 20.5, so e.g. 7 rows span exactly 17
        // to 24.
        const float centre = (float) height * 0.5f;
        slider.setSize (200, height);
        // Thumb position 100 between minimum 0 and maximum 200, the middle of the width.
        const auto image = render (200, height, [&] (juce::Graphics& g)
            { lnf.drawLinearSlider (g, 0, 0, 200, height, 100.0f, 0.0f, 200.0f, slider.getSliderStyle(), slider); });
        const auto what = juce::String ("'") + c.id + "'" + (c.flat ? " flat" : "");

        // Away from the thumb the track (with its outline when not flat) spans the track height.
        int trackRows = 0;
        // Column 40 is well away from the thumb; outline rows count too.
        for (int y = 0; y < height; ++y)
            trackRows += image.getPixelAt (40, y).getAlpha() > 191;
        EXPECT_EQ (trackRows, c.trackRows) << what;
        // At least one pixel must be the track colour itself, not only outline.
        EXPECT_GT (countMostly (image, trackRed, true, 40), 0) << what;

        // Square track corners without flat style, rounded ones with it.
        const int topRow = (int) std::ceil (centre - (float) c.trackRows / 2.0f);
        // First covered row: 14 rows in 40 give ceil(20 - 7) = 13, 7 rows in 41 give ceil(20.5 -
        // 3.5) = 17; at x 0 that row is opaque only when the corner is square.
        EXPECT_EQ (image.getPixelAt (0, topRow).getAlpha() > 191, ! c.flat) << what;

        // Row 20 crosses the thumb horizontally and column 100 vertically, giving its width and
        // height.
        EXPECT_EQ (countMostly (image, thumbBlue, false, 20), c.thumbColumns) << what;
        EXPECT_EQ (countMostly (image, thumbBlue, true, 100), c.thumbRows) << what;
    }
}

TEST_F (CorvalleFixture, VerticalLinearSliderIgnoresKeysAndFlatStyle)
{
    // Every key in both styles must give the same image.
    for (auto flat : { false, true })
        for (auto id : { "", "MatrixAmount", "ProminentLinear" })
        {
            lnf.flatStyle = flat;
            juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&lnf);
            slider.setComponentID (id);
            paintSlider (slider);
            slider.setSize (40, 200);

            // Track from y 10 to 190 (positions given the wrong way round), thumb at y 100.
            const auto image = render (40, 200, [&] (juce::Graphics& g)
                { lnf.drawLinearSlider (g, 0, 0, 40, 200, 100.0f, 190.0f, 10.0f, slider.getSliderStyle(), slider); });

            // Track: x 13 to 27, outlined; thumb: x 15 to 25, y 93 to 107.
            EXPECT_TRUE (near (image.getPixelAt (14, 50), trackRed)) << id;
            // The left and right track columns and the top end at (20, 10) are outline.
            EXPECT_TRUE (near (image.getPixelAt (13, 50), outlineGreen)) << id;
            EXPECT_TRUE (near (image.getPixelAt (26, 50), outlineGreen)) << id;
            EXPECT_TRUE (near (image.getPixelAt (20, 10), outlineGreen)) << id;
            // Nothing left of the track, and nothing above its top end in the right half.
            EXPECT_TRUE (untouched (image, { 0, 0, 13, 200 }, juce::Colours::transparentBlack)) << id;
            EXPECT_TRUE (untouched (image, { 20, 0, 20, 10 }, juce::Colours::transparentBlack)) << id;
            // The thumb is 10 columns wide along row 100 and 14 rows tall down column 20.
            EXPECT_EQ (countMostly (image, thumbBlue, false, 100), 10) << id;
            EXPECT_EQ (countMostly (image, thumbBlue, true, 20), 14) << id;
        }
}

//==============================================================================
TEST_F (CorvalleFixture, RotarySliderDrawsArcsOnlyWithRoomForThemAndAlwaysTheCentreDot)
{
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    const auto fill = lnf.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = lnf.findColour (juce::Slider::rotarySliderOutlineColourId);
    // A position p puts the end of the value at 1.2π + p × 1.6π.
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;

    // Smaller side 9: radius 4 - 4 = 0, only the dot of diameter 4 at (4.5, 100.5).
    {
        const auto image = render (9, 201, [&] (juce::Graphics& g)
            { lnf.drawRotarySlider (g, 0, 0, 9, 201, 1.0f, start, end, slider); });
        // The dot is the fill colour at 0.7 brightness.
        EXPECT_TRUE (near (image.getPixelAt (4, 100), fill.withMultipliedBrightness (0.7f), 1));
        // Diameter 4 about 4.5 covers 2.5 to 6.5, touching pixels 2 to 6: five columns, and
        // likewise five rows about 100.5.
        EXPECT_EQ (RenderProbe::inkBounds (image), juce::Rectangle<int> (2, 98, 5, 5));
    }

    // Side 41: radius 41 / 2 - 4 = 16 about (20.5, 20.5); the top of the ring is outline or value.
    for (auto [pos, expected] : { std::pair { 0.25f, outline }, std::pair { 0.75f, fill } })
    {
        // Position 0.25 ends the value at 1.6π, short of the top at 2π, which then shows outline;
        // 0.75 ends at 2.4π, past it, so the top shows fill.
        const auto image = render (41, 41, [&] (juce::Graphics& g)
            { lnf.drawRotarySlider (g, 0, 0, 41, 41, pos, start, end, slider); });
        // Angle 2π on the circle of radius 16 is the point straight above the centre.
        const auto top = RenderProbe::pixelOnCircle ({ 20.5f, 20.5f }, 16.0f, juce::MathConstants<float>::twoPi);
        EXPECT_TRUE (near (image.getPixelAt (top.x, top.y), expected, 1)) << pos;

        // The 3-wide ring covers 14.5 to 17.5 from the centre exactly: the pixels straight above,
        // from 13.5 to 14.5 and from 17.5 to 18.5, stay empty (a radius of 16.5 would reach them).
        EXPECT_EQ (image.getPixelAt (20, 2).getAlpha(), 0) << pos;
        EXPECT_EQ (image.getPixelAt (20, 6).getAlpha(), 0) << pos;
        // Rows 3 and 5 lie wholly inside 14.5 to 17.5 from the centre, so they are almost fully
        // opaque.
        EXPECT_GE (image.getPixelAt (20, 3).getAlpha(), 250) << pos;
        EXPECT_GE (image.getPixelAt (20, 5).getAlpha(), 250) << pos;
        // The centre dot is drawn at both positions, in the same dimmed fill.
        EXPECT_TRUE (near (image.getPixelAt (20, 20), fill.withMultipliedBrightness (0.7f), 1));
    }
}
