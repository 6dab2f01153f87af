/*
 * Checks the preset LCD dot by dot against a reference table of 5 by 7 glyphs, written out
 * separately from the display's own. Helpers predict ink or screen at the centre of every dot
 * cell. The tests cover the dot size chosen for each height, exact square dots, where the number
 * and name go at three sizes, number padding and the modified star. They also cover clipping and
 * rounding of the name area and scroll offset, and that a click fires only on a release inside the
 * bounds. Public fields are set before each render.
 */
#include "components/ComponentInput.h"
#include "components/ComponentRendering.h"
#include "components/VeltranePresetLcd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
// Glyphs as the display must show them, '#' for a dot, written out independently of the table.
const std::map<char, std::vector<std::string>> expectedGlyphs = {
    { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
    { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
    { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
    { '*', { ".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....." } },
    { '/', { "....#", "...#.", "..#..", ".#...", "#....", ".....", "....." } },
    { '0', { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." } },
    { '1', { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." } },
    { '2', { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" } },
    { '3', { "####.", "....#", "....#", ".###.", "....#", "....#", "####." } },
    { '7', { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." } },
    { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
    { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
    { 'C', { ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###." } },
    { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
    { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
    { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
    { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
    { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
    { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
};

// Row must be below 7 and column below 5, which every caller keeps; a character with no entry,
// such as a space or '.', reads as all unset.
bool dotSet (char character, int row, int column)
{
    const auto found = expectedGlyphs.find (character);
    if (found == expectedGlyphs.end())
        return false; // characters without a glyph are empty cells
    return found->second[(size_t) row][(size_t) column] == '#';
}

// Ink and screen are told apart by red alone; a colour with red from 120 to 200 fails both checks.
bool isInk (juce::Colour c) { return c.getRed() < 120; }
bool isScreen (juce::Colour c) { return c.getRed() > 200; }

/** Checks the centre pixel of every dot of every cell of the text drawn at (x, y) with dot size c. */
void expectTextAt (const juce::Image& image, const std::string& text, int x, int y, int c)
{
    for (size_t i = 0; i < text.size(); ++i)
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 6; ++k) // the sixth column is the gap between cells
            {
                // Cells advance 6 dots; with dot 2 at x 18, the second character's first column is
                // probed at 18 + 12 + 0 + 1 = 31, the dot's centre.
                const int px = x + 6 * c * (int) i + k * c + c / 2;
                const int py = y + r * c + c / 2;
                // Returning here skips every later cell too, so text running past the image's
                // right edge is left unchecked.
                if (px >= image.getWidth())
                    return;
                const auto colour = image.getPixelAt (px, py);
                const bool set = k < 5 && dotSet (text[i], r, k);
                SCOPED_TRACE (std::string ("'") + text[i] + "' row " + std::to_string (r) + " column " + std::to_string (k));
                if (set)
                    EXPECT_TRUE (isInk (colour)) << colour.toDisplayString (true);
                else
                    EXPECT_TRUE (isScreen (colour)) << colour.toDisplayString (true);
            }
}

bool anyInkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y)))
                return true;
    return false;
}

struct Geometry
{
    // Pixel positions of the number and name text at one display size, with the dot size that
    // height must give.
    int width, height, dot, numberX, textY, nameX;
};

class PresetLcdGeometry : public ::testing::TestWithParam<Geometry>
{
};
} // namespace

TEST (PresetLcdGlyphs, DotSizeFollowsTheHeightFromTwoToFourPixels)
{
    // 10 and 30 give 2, 44 to 52 give 3, and 53 up to 200 give 4.
    const std::pair<int, int> cases[] = { { 10, 2 }, { 30, 2 }, { 44, 3 }, { 45, 3 }, { 52, 3 }, { 53, 4 }, { 60, 4 }, { 90, 4 }, { 200, 4 } };
    for (const auto& [height, dot] : cases)
        EXPECT_EQ (VeltranePresetLcd::dotSizeForHeight (height), dot) << "height " << height;
}

TEST (PresetLcdGlyphs, DrawsEachDotAsAnExactSquareInTheCurrentColour)
{
    for (const int height : { 30, 45, 90 })
    {
        SCOPED_TRACE ("height " + std::to_string (height));
        VeltranePresetLcd lcd;
        lcd.setSize (220, height);
        const int c = VeltranePresetLcd::dotSizeForHeight (height);

        // Characters without a glyph (lower case, '&', non-ASCII) are empty cells of the same width.
        const juce::String text = juce::String ("Ra8&") + juce::String::charToString ((juce::juce_wchar) 0xe9) + "Q";
        // '.' has no reference glyph, so it marks the three empty cells, each as wide as a real
        // one, which keeps 'Q' in the sixth cell.
        const std::string shown = "R.8..Q";
        // Drawing one plain colour onto a transparent image makes blending or drawing outside the
        // squares show as anything other than pure red on a dot or alpha 0 elsewhere.
        juce::Image image (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::red);
            lcd.drawGlyphs (g, text, 3, 5);
        }

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                bool expected = false;
                // Maps each pixel back to its cell, dot column and row: with dot 2, x 20 gives
                // cell 17 / 12 = 1 and column (17 - 12) / 2 = 2. The x >= 3 guard matters because
                // the division truncates toward zero just left of the origin.
                const int cell = (x - 3) / (6 * c);
                if (x >= 3 && y >= 5 && cell < (int) shown.size())
                {
                    const int k = (x - 3 - cell * 6 * c) / c;
                    const int r = (y - 5) / c;
                    expected = k < 5 && r < 7 && dotSet (shown[(size_t) cell], r, k);
                }
                const auto colour = image.getPixelAt (x, y);
                ASSERT_EQ (colour == juce::Colours::red, expected) << "pixel " << x << ", " << y;
                if (! expected)
                {
                    ASSERT_EQ (colour.getAlpha(), 0) << "pixel " << x << ", " << y;
                }
            }
    }
}

TEST_P (PresetLcdGeometry, WritesNumberAndNameAtTheirPlaces)
{
    const auto geometry = GetParam();
    VeltranePresetLcd lcd;
    const auto image = ComponentRendering::render (lcd, geometry.width, geometry.height);

    EXPECT_EQ (VeltranePresetLcd::dotSizeForHeight (geometry.height), geometry.dot);
    expectTextAt (image, "01", geometry.numberX, geometry.textY, geometry.dot);
    expectTextAt (image, "DEFAULT", geometry.nameX, geometry.textY, geometry.dot);
    // Nothing between the number and the name.
    EXPECT_FALSE (anyInkIn (image, { geometry.numberX + 11 * geometry.dot, geometry.textY, 13 * geometry.dot, 7 * geometry.dot }));
}

// In every case the name starts four cells, 24 dots, after the number (18 + 48 = 66, 25 + 72 = 97,
// 32 + 96 = 128). The strip checked between them runs from numberX + 11 dots, just past the second
// digit, for 13 dots up to nameX.
INSTANTIATE_TEST_SUITE_P (Heights,
    PresetLcdGeometry,
    ::testing::Values (Geometry { 220, 30, 2, 18, 8, 66 }, Geometry { 330, 45, 3, 25, 12, 97 }, Geometry { 440, 90, 4, 32, 31, 128 }),
    [] (const auto& testInfo)
    { return "Height" + std::to_string (testInfo.param.height); });

TEST (PresetLcd, PadsTheNumberToTwoDigits)
{
    VeltranePresetLcd lcd;
    lcd.presetNumber = 7;
    // The trailing blank cell checks that nothing follows the number; 123 keeps all three digits.
    expectTextAt (ComponentRendering::render (lcd, 220, 30), "07 ", 18, 8, 2);

    lcd.presetNumber = 123;
    expectTextAt (ComponentRendering::render (lcd, 220, 30), "123 ", 18, 8, 2);
}

TEST (PresetLcd, ModifiedNameEndsWithABlankCellAndAStar)
{
    VeltranePresetLcd lcd;
    lcd.displayText = "AB";
    lcd.modified = true;
    // A modified name gets one blank cell and then '*'; unmodified, both cells stay blank.
    expectTextAt (ComponentRendering::render (lcd, 220, 30), "AB *", 66, 8, 2);

    lcd.modified = false;
    expectTextAt (ComponentRendering::render (lcd, 220, 30), "AB  ", 66, 8, 2);
}

TEST (PresetLcd, NameIsClippedAtItsRectangleWhateverTheScrollOffset)
{
    // At 220 by 30 the name may paint from x 66 up to 66 + round(141.5) = 208.
    VeltranePresetLcd lcd;
    lcd.displayText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    for (const float offset : { 0.0f, 12.0f, 100.0f, 300.0f })
    {
        SCOPED_TRACE ("offset " + std::to_string (offset));
        lcd.scrollOffset = offset;
        const auto image = ComponentRendering::render (lcd, 220, 30);
        // Whatever the offset, nothing shows from 208 to 216, nor from 41 up to the name's start
        // at 66, while some of the name still shows; 14 rows are the 7 dots at size 2.
        EXPECT_FALSE (anyInkIn (image, { 208, 8, 9, 14 }));
        EXPECT_FALSE (anyInkIn (image, { 41, 8, 25, 14 }));
        EXPECT_TRUE (anyInkIn (image, { 66, 8, 142, 14 }));
    }
}

TEST (PresetLcd, NameAreaEndsTenPixelsBeforeTheScreenEdgeRoundedToEven)
{
    // 2.5 + 215 - 10 - 66 = 141.5 rounds to 142: the twelfth cell's last dot column (x 206 to 207) still shows.
    VeltranePresetLcd lcd;
    lcd.displayText = "AAAAAAAAAAAEEE";
    const auto image = ComponentRendering::render (lcd, 220, 30);
    // The twelfth cell, an 'E', starts at 66 + 11 * 12 = 198, and its full top row ends in the dot
    // at 206 and 207.
    EXPECT_TRUE (isInk (image.getPixelAt (207, 8)));
    EXPECT_TRUE (isScreen (image.getPixelAt (208, 8)));
}

TEST (PresetLcd, TheNameAreaHoldsExactlyTheCellsThatShowInFull)
{
    struct Size
    {
        int width, height, nameX, textY;
    };

    for (const auto& size : { Size { 220, 30, 66, 8 }, Size { 330, 45, 97, 12 }, Size { 440, 90, 128, 31 } })
    {
        SCOPED_TRACE ("height " + std::to_string (size.height));
        VeltranePresetLcd lcd;
        lcd.setSize (size.width, size.height);
        const int dot = VeltranePresetLcd::dotSizeForHeight (size.height);
        const auto area = lcd.nameArea();
        EXPECT_EQ (area.characterAdvance, 6.0f * (float) dot);
        EXPECT_EQ (area.glyphWidth, 5.0f * (float) dot);

        // The cells that fit by the name area show up to their last dot column; the next one does
        // not: where its last column would be, a name one cell longer paints what the shorter one does.
        const int fitting = (int) std::floor ((area.width - area.glyphWidth) / area.characterAdvance) + 1;
        // At 220 by 30 the area is 142 wide: (142 - 10) / 12 = 11 whole advances after the first
        // cell, 12 cells in all, the count expected at every size.
        EXPECT_EQ (fitting, 12);
        lcd.displayText = juce::String::repeatedString ("E", fitting);
        const auto fits = ComponentRendering::render (lcd, size.width, size.height);
        lcd.displayText = juce::String::repeatedString ("E", fitting + 1);
        const auto overflows = ComponentRendering::render (lcd, size.width, size.height);
        const auto lastColumnOf = [&] (int cell)
        { return size.nameX + cell * 6 * dot + 5 * dot - 1; };
        EXPECT_TRUE (isInk (fits.getPixelAt (lastColumnOf (fitting - 1), size.textY)));
        EXPECT_TRUE (isScreen (fits.getPixelAt (lastColumnOf (fitting - 1) + 1, size.textY)));
        // For dot 2, lastColumnOf (12) is 66 + 144 + 9 = 219; comparing the two renders there
        // rather than a fixed colour holds whatever lies past the clip.
        EXPECT_EQ (overflows.getPixelAt (lastColumnOf (fitting), size.textY), fits.getPixelAt (lastColumnOf (fitting), size.textY));
    }
}

TEST (PresetLcd, ScrollOffsetShiftsTheNameLeftByWholePixelsRoundedToEven)
{
    VeltranePresetLcd lcd;
    lcd.displayText = "ABCDEF";

    // 11.5 and 12.5 both round to the even 12, as 12 does itself; 12 pixels is one 6-dot cell at
    // size 2, so 'A' scrolls out and 'BCDEF' starts at 66.
    for (const float offset : { 11.5f, 12.0f, 12.5f })
    {
        SCOPED_TRACE ("offset " + std::to_string (offset));
        lcd.scrollOffset = offset;
        expectTextAt (ComponentRendering::render (lcd, 220, 30), "BCDEF", 66, 8, 2);
    }

    lcd.scrollOffset = 24.0f;
    expectTextAt (ComponentRendering::render (lcd, 220, 30), "CDEF", 66, 8, 2);
}

TEST (PresetLcd, NarrowDisplayKeepsAOnePixelNameStrip)
{
    // 79 wide: the name's area would be empty, so it keeps one pixel column at x 66.
    VeltranePresetLcd lcd;
    const auto image = ComponentRendering::render (lcd, 79, 30);
    expectTextAt (image, "01", 18, 8, 2);
    // The first dot column of the 'D' in "DEFAULT" is cut to the single pixel at 66; the next 9
    // columns must stay clear.
    EXPECT_TRUE (anyInkIn (image, { 66, 8, 1, 14 }));
    EXPECT_FALSE (anyInkIn (image, { 67, 8, 9, 14 }));
}

TEST (PresetLcd, ClickOnlyOnReleaseInside)
{
    VeltranePresetLcd lcd;
    lcd.setSize (220, 30);
    int clicks = 0;

    // Without a callback nothing happens.
    lcd.mouseUp (ComponentInput::mouseEvent (lcd, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));

    lcd.onClick = [&clicks]
    { ++clicks; };

    lcd.mouseDown (ComponentInput::mouseEvent (lcd, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 0);

    // Bounds are half-open: 0 and 219 count as inside, while 220 across, 30 down, negatives and
    // far points are outside.
    const std::pair<juce::Point<float>, bool> releases[] = {
        { { 10.0f, 10.0f }, true },
        { { 0.0f, 0.0f }, true },
        { { 219.0f, 29.0f }, true },
        { { 220.0f, 10.0f }, false },
        { { -1.0f, 10.0f }, false },
        { { 10.0f, 30.0f }, false },
        { { 10.0f, -5.0f }, false },
        { { 500.0f, 200.0f }, false },
    };

    // Releases repeat after a single press, and each inside one is expected to add exactly one
    // click.
    for (const auto& [position, inside] : releases)
    {
        const int before = clicks;
        lcd.mouseUp (ComponentInput::mouseEvent (lcd, position, juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (clicks - before, inside ? 1 : 0) << "release at " << position.toString();
    }
}
