/*
 * Tests the popup-menu drawing of the product look-and-feel by rendering each piece into an image
 * and probing its pixels. A fixture holds one look-and-feel and one default Options object, shared
 * by every call in a test. Its item helper renders a single menu item over a chosen backdrop, and
 * makeItem builds items with id 1. The tests check that only an exactly cyan item gets a fill,
 * then text alpha and placement, missing tick marks and the separator line. Section headers, the
 * background, scroll arrows, ideal item sizes, rounding of halves and the menu font are each
 * checked through their own look-and-feel call.
 */
#include "lookandfeel/RenderProbe.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using RenderProbe::inkBounds;
using RenderProbe::maxAlpha;
using RenderProbe::near;
using RenderProbe::over;
using RenderProbe::render;
using RenderProbe::untouched;

namespace
{
// A full-block character: a glyph with fully covered pixels, so its strongest pixel shows the
// text colour's alpha (two of them would overlap at their seam).
const juce::String block = juce::String::fromUTF8 ("\xe2\x96\x88");

const juce::Colour menuBackdrop { 0xff101b1e };

struct PopupFixture : public ::testing::Test
{
    VeltraneLookAndFeel lnf;
    juce::PopupMenu::Options options;

    // The image is area.getRight() by area.getBottom() pixels, so an area that does not start at
    // the origin leaves rows or columns of plain backdrop before it, and probes can use area
    // coordinates directly.
    juce::Image item (const juce::PopupMenu::Item& i, bool highlighted, juce::Colour backdrop = menuBackdrop, juce::Rectangle<int> area = { 0, 0, 300, 27 })
    {
        return render (area.getRight(), area.getBottom(), backdrop, [&] (juce::Graphics& g)
            { lnf.drawPopupMenuItemWithOptions (g, area, highlighted, i, options); });
    }

    // The default colour is a default-constructed juce::Colour, fully transparent, which the cases
    // use to mean "no item colour".
    static juce::PopupMenu::Item makeItem (const juce::String& text, juce::Colour colour = {}, bool enabled = true, bool ticked = false)
    {
        juce::PopupMenu::Item i (text);
        i.itemID = 1;
        i.colour = colour;
        i.isEnabled = enabled;
        i.isTicked = ticked;
        return i;
    }
};
} // namespace

//==============================================================================
TEST_F (PopupFixture, MarkedItemIsTheOneColouredExactlyCyan)
{
    const auto cyan = VeltranePalette::cyan;
    const auto white = juce::Colours::white;

    struct Case
    {
        juce::Colour colour;
        bool highlighted;
        juce::Colour expectedFill; // transparent: no fill
    };

    // Only opaque cyan counts as marked. One alpha step less (254) or a different opaque colour
    // gets no fill when not highlighted, and only the generic white 0.075 highlight when
    // highlighted.
    const Case cases[] = {
        { cyan, false, cyan.withAlpha (0.13f) },
        { cyan, true, cyan.withAlpha (0.2f) },
        { {}, false, {} },
        { {}, true, white.withAlpha (0.075f) },
        { cyan.withAlpha ((juce::uint8) 254), false, {} },
        { juce::Colour (0xff38d7f5), false, {} },
        { juce::Colour (0xff38d7f5), true, white.withAlpha (0.075f) },
    };

    for (const auto& c : cases)
    {
        const auto image = item (makeItem ("Drums", c.colour), c.highlighted);
        const auto what = c.colour.toDisplayString (true) + (c.highlighted ? " highlighted" : "");

        // Inside the fill rectangle (4, 1, 292, 25), right of the text.
        EXPECT_TRUE (near (image.getPixelAt (250, 13), over (menuBackdrop, c.expectedFill), 1)) << what;

        // Outside it nothing is drawn.
        EXPECT_TRUE (untouched (image, { 0, 0, 3, 27 }, menuBackdrop)) << what;
        // The fill rectangle's last column is 296, so columns 297 to 299, like columns 0 to 2 on
        // the left, must keep the backdrop exactly.
        EXPECT_TRUE (untouched (image, { 297, 0, 3, 27 }, menuBackdrop)) << what;
    }
}

TEST_F (PopupFixture, ItemTextAlphaAndPlacement)
{
    const auto cyan = VeltranePalette::cyan;

    struct Case
    {
        juce::Colour colour;
        bool highlighted, enabled;
        float alpha; // of the text, composited over the item's fill on a transparent image
    };

    // Source-over alpha of text drawn on the fill, for example 0.13 and 0.95 give 1 - 0.87 * 0.05
    // = 0.9565.
    const auto composite = [] (float fill, float text)
    { return 1.0f - (1.0f - fill) * (1.0f - text); };
    const Case cases[] = {
        { {}, false, true, 0.78f },
        { {}, false, false, 0.28f },
        { {}, true, true, composite (0.075f, 0.92f) },
        { {}, true, false, composite (0.075f, 0.28f) },
        { cyan, false, true, composite (0.13f, 0.95f) },
        { cyan, true, true, composite (0.2f, 0.95f) },
        { cyan, false, false, composite (0.13f, 0.28f) },
    };

    for (const auto& c : cases)
    {
        // On a transparent image the strongest pixel's alpha is the composite alpha itself, with
        // no backdrop mixed in.
        const auto image = item (makeItem (block, c.colour, c.enabled), c.highlighted, juce::Colours::transparentBlack);
        EXPECT_NEAR (maxAlpha (image), 255.0f * c.alpha, 2.0f) << c.colour.toDisplayString (true) << c.highlighted << c.enabled;
    }

    // Left-aligned at x 14, centred vertically, and cut off (with an ellipsis) 14 pixels before the right.
    const auto shortText = inkBounds (item (makeItem (block), false, juce::Colours::transparentBlack), 128);
    EXPECT_NEAR (shortText.getX(), 14, 1);
    EXPECT_NEAR (shortText.getCentreY(), 13, 1);

    // Eighty blocks overflow the 300-wide item. The upper bound is the 14-pixel right margin (300
    // - 14 = 286), and the lower bound makes sure the text really runs up to that margin instead
    // of stopping early.
    const auto longText = inkBounds (item (makeItem (juce::String::repeatedString (block, 80)), false, juce::Colours::transparentBlack));
    EXPECT_LE (longText.getRight(), 286);
    EXPECT_GE (longText.getRight(), 270);
}

TEST_F (PopupFixture, TickMarksAreNotDrawn)
{
    // A tick must change no pixel at all, so the two images are compared whole.
    const auto ticked = item (makeItem ("Drums", {}, true, true), false);
    const auto plain = item (makeItem ("Drums"), false);
    EXPECT_TRUE (RenderProbe::sameImage (ticked, plain));
}

TEST_F (PopupFixture, SeparatorIsOnlyAThinDarkLine)
{
    // Text and a cyan colour are set only to show that a separator draws neither of them.
    auto separator = makeItem ("Ignored", VeltranePalette::cyan);
    separator.isSeparator = true;

    for (auto highlighted : { false, true })
    {
        // Area (0, 0, 300, 10): the line is 0.7 wide about y = 5, from x 10 to 290.
        const auto image = item (separator, highlighted, juce::Colours::transparentBlack, { 0, 0, 300, 10 });

        // Together these four strips leave only rows 4 and 5, between x 10 and x 290, where ink
        // may appear.
        EXPECT_TRUE (untouched (image, { 0, 0, 300, 4 }, juce::Colours::transparentBlack));
        EXPECT_TRUE (untouched (image, { 0, 6, 300, 4 }, juce::Colours::transparentBlack));
        EXPECT_TRUE (untouched (image, { 0, 0, 10, 10 }, juce::Colours::transparentBlack));
        EXPECT_TRUE (untouched (image, { 290, 0, 10, 10 }, juce::Colours::transparentBlack));

        for (auto y : { 4, 5 })
        {
            const auto p = image.getPixelAt (150, y);
            // A 0.7-wide line centred on y = 5 covers 0.35 of row 4 and 0.35 of row 5, and its
            // alpha is 0.44, giving 255 * 0.154, about 39.
            EXPECT_NEAR (p.getAlpha(), 255.0f * 0.44f * 0.35f, 2.0f);
            // The line is near black: the three channels add up to at most 6.
            EXPECT_LE (p.getRed() + p.getGreen() + p.getBlue(), 6);
        }
    }

    // An odd height puts the line on the integer half: y = 2 + 7 / 2 = 5 in the area (0, 2, 300, 7).
    const auto odd = item (separator, false, juce::Colours::transparentBlack, { 0, 2, 300, 7 });
    EXPECT_GT (odd.getPixelAt (150, 4).getAlpha(), 0);
    EXPECT_GT (odd.getPixelAt (150, 5).getAlpha(), 0);
    // Row 6 stays empty, so the centre is 5 and not 5.5. The half-height is truncated before it is
    // added to the area's top.
    EXPECT_EQ (odd.getPixelAt (150, 6).getAlpha(), 0);
}

TEST_F (PopupFixture, SectionHeaderIsUpperCaseCyan)
{
    // Renders a header into a 300 x 13 transparent image with the shared options.
    const auto header = [&] (const juce::String& text)
    {
        return render (300, 13, [&] (juce::Graphics& g)
            { lnf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 300, 13 }, text, options); });
    };

    // Equal images for both cases show the text is upper-cased before drawing. The differing
    // "USER" image shows the text is drawn at all.
    EXPECT_TRUE (RenderProbe::sameImage (header ("factory"), header ("FACTORY")));
    EXPECT_FALSE (RenderProbe::sameImage (header ("factory"), header ("USER")));

    // Centred in (14, 4, 272, 9); its strongest pixel is cyan at 0.7.
    const auto image = header (block);
    const auto ink = inkBounds (image);
    EXPECT_NEAR (ink.getCentreY(), 8.5f, 1.5f);
    EXPECT_NEAR (ink.getX(), 14, 1);
    EXPECT_NEAR (maxAlpha (image), 255.0f * 0.7f, 2.0f);

    // The centre of a full-block glyph is fully covered, so its colour is the text colour with its
    // alpha.
    const auto strongest = image.getPixelAt (ink.getCentreX(), ink.getCentreY());
    EXPECT_TRUE (near (strongest, VeltranePalette::cyan.withAlpha (0.7f), 3));
}

TEST_F (PopupFixture, BackgroundIsAVerticalGradientWithRoundedCorners)
{
    const auto image = render (240, 100, [&] (juce::Graphics& g)
        { lnf.drawPopupMenuBackgroundWithOptions (g, 240, 100, options); });

    // Body (0.5, 0.5, 239, 99), from 0xff223439 at its top to 0xff101b1e at its bottom.
    const juce::ColourGradient gradient (juce::Colour (0xff223439), 0.0f, 0.5f, juce::Colour (0xff101b1e), 0.0f, 99.5f, false);
    for (auto y : { 20, 50, 80 })
        EXPECT_TRUE (near (image.getPixelAt (120, y), gradient.getColourAtPosition (((float) y + 0.5f - 0.5f) / 99.0f), 2)) << y;

    // The rounded corners leave the corner pixels fully transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (239, 99).getAlpha(), 0);
    // The top row: half covered by the body and by the dark outline (1 wide about y 1, alpha 0.72).
    EXPECT_NEAR (image.getPixelAt (120, 0).getAlpha(), 255.0f * (1.0f - 0.5f * (1.0f - 0.72f * 0.5f)), 2.0f);
}

TEST_F (PopupFixture, ScrollArrowsPointUpAndDown)
{
    // 100 x 16, centre (50, 8): the up arrow's apex is at y 6, the down arrow's at y 10.
    for (auto up : { true, false })
    {
        const auto image = render (100, 16, [&] (juce::Graphics& g)
            { lnf.drawPopupMenuUpDownArrowWithOptions (g, 100, 16, up, options); });
        const auto ink = inkBounds (image);
        EXPECT_NEAR (ink.getCentreX(), 50, 1);
        EXPECT_EQ (ink.getWidth(), 10);

        // Searches column 49 for the row with the strongest alpha, which lies near the arrow's
        // apex.
        int strongestRow = -1, strongest = 0;
        for (int y = 0; y < 16; ++y)
            if (image.getPixelAt (49, y).getAlpha() > strongest)
            {
                strongest = image.getPixelAt (49, y).getAlpha();
                strongestRow = y;
            }

        if (up)
            EXPECT_LT (strongestRow, 7);
        else
            EXPECT_GT (strongestRow, 8);

        const auto p = image.getPixelAt (49, strongestRow);
        // Only green is compared, within 3 of cyan's green, because the edge pixel is
        // anti-aliased.
        EXPECT_NEAR (p.getGreen(), VeltranePalette::cyan.getGreen(), 3);
    }
}

//==============================================================================
TEST_F (PopupFixture, IdealItemSizes)
{
    const auto measure = [&] (const juce::String& text, bool separator, int standardHeight)
    {
        // Starting at -1 exposes any output the call leaves unwritten.
        int w = -1, h = -1;
        lnf.getIdealPopupMenuItemSizeWithOptions (text, separator, standardHeight, w, h, options);
        return std::pair { w, h };
    };

    // Separators measure 0 x 10 whatever their text and standard height. A standard height of -1
    // measures a header: 5 when empty, 13 with text. Ordinary items are at least 220 wide and take
    // the larger of 27 and the standard height, so 20 gives 27 and 31 gives 31.
    EXPECT_EQ (measure ("", true, 0), std::pair (0, 10));
    EXPECT_EQ (measure ("Anything", true, 30), std::pair (0, 10));
    EXPECT_EQ (measure ("", false, -1), std::pair (0, 5));
    EXPECT_EQ (measure ("Factory", false, -1), std::pair (0, 13));
    EXPECT_EQ (measure ("01  Default", false, 0), std::pair (220, 27));
    EXPECT_EQ (measure ("", false, 0), std::pair (220, 27));
    EXPECT_EQ (measure ("Drums", false, 20), std::pair (220, 27));
    EXPECT_EQ (measure ("Drums", false, 31), std::pair (220, 31));

    // A long label: its width in the regular 13 font, rounded, plus 36.
    const auto longName = juce::String ("10  Soft-knee Dual Band Compression For Very Long Preset Names");
    const auto textWidth = juce::GlyphArrangement::getStringWidth (juce::Font (juce::FontOptions (13.0f)), longName);
    // Past 184 pixels, the text width plus 36 exceeds the 220 minimum (184 + 36 = 220), so this
    // case tests the measured width and not the floor.
    ASSERT_GT (textWidth, 184.0f);
    EXPECT_EQ (measure (longName, false, 0), std::pair (juce::roundToInt (textWidth) + 36, 27));
}

TEST (VeltraneRounding, ExactHalvesGoToTheEvenNeighbour)
{
    // juce::roundToInt sends exact halves to the even neighbour: 17.5 goes up to 18, but 32.5 and
    // 28.5 go down.
    EXPECT_EQ (juce::roundToInt (17.5f), 18);
    EXPECT_EQ (juce::roundToInt (32.5f), 32);
    EXPECT_EQ (juce::roundToInt (28.5f), 28);
}

TEST_F (PopupFixture, MenuFontIsRegular13)
{
    // The menu font must be 13 high, not bold, with the "Regular" typeface style.
    const auto font = lnf.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
}
