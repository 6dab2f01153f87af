/*
 * Draws a backlit dot-matrix display. A glyph table built at compile time maps character codes to
 * seven row bitmasks, and drawGlyphs() turns those bits into filled squares whose size follows the
 * component's height. paint() lays the bezel, the screen, the two-digit number and the clipped,
 * scrollable name over each other. nameArea() repeats paint()'s geometry so the preset bar can
 * decide whether and how far the name scrolls, so the two must change together.
 */
#include "components/VeltranePresetLcd.h"

#include <cstdint>

namespace
{
using GlyphRows = std::array<std::uint8_t, 7>;
using GlyphTable = std::array<GlyphRows, 128>;

// One row of the sparse glyph list: a character and its seven row masks.
struct GlyphEntry
{
    char character;
    GlyphRows rows;
};

// 5 x 7 dot-matrix glyphs, top row first, leftmost dot in bit 16.
constexpr GlyphEntry glyphEntries[] = {
    { '*', { 0, 21, 14, 31, 14, 21, 0 } },
    { '-', { 0, 0, 0, 31, 0, 0, 0 } },
    { '.', { 0, 0, 0, 0, 0, 6, 6 } },
    { '/', { 1, 2, 4, 8, 16, 0, 0 } },
    { '0', { 14, 17, 19, 21, 25, 17, 14 } },
    { '1', { 4, 12, 4, 4, 4, 4, 14 } },
    { '2', { 14, 17, 1, 2, 4, 8, 31 } },
    { '3', { 30, 1, 1, 14, 1, 1, 30 } },
    { '4', { 2, 6, 10, 18, 31, 2, 2 } },
    { '5', { 31, 16, 30, 1, 1, 17, 14 } },
    { '6', { 6, 8, 16, 30, 17, 17, 14 } },
    { '7', { 31, 1, 2, 4, 8, 8, 8 } },
    { '8', { 14, 17, 17, 14, 17, 17, 14 } },
    { '9', { 14, 17, 17, 15, 1, 2, 12 } },
    { 'A', { 14, 17, 17, 31, 17, 17, 17 } },
    { 'B', { 30, 17, 17, 30, 17, 17, 30 } },
    { 'C', { 14, 17, 16, 16, 16, 17, 14 } },
    { 'D', { 30, 17, 17, 17, 17, 17, 30 } },
    { 'E', { 31, 16, 16, 30, 16, 16, 31 } },
    { 'F', { 31, 16, 16, 30, 16, 16, 16 } },
    { 'G', { 14, 17, 16, 23, 17, 17, 14 } },
    { 'H', { 17, 17, 17, 31, 17, 17, 17 } },
    { 'I', { 14, 4, 4, 4, 4, 4, 14 } },
    { 'J', { 7, 2, 2, 2, 18, 18, 12 } },
    { 'K', { 17, 18, 20, 24, 20, 18, 17 } },
    { 'L', { 16, 16, 16, 16, 16, 16, 31 } },
    { 'M', { 17, 27, 21, 21, 17, 17, 17 } },
    { 'N', { 17, 25, 21, 19, 17, 17, 17 } },
    { 'O', { 14, 17, 17, 17, 17, 17, 14 } },
    { 'P', { 30, 17, 17, 30, 16, 16, 16 } },
    { 'Q', { 14, 17, 17, 17, 21, 18, 13 } },
    { 'R', { 30, 17, 17, 30, 20, 18, 17 } },
    { 'S', { 15, 16, 16, 14, 1, 1, 30 } },
    { 'T', { 31, 4, 4, 4, 4, 4, 4 } },
    { 'U', { 17, 17, 17, 17, 17, 17, 14 } },
    { 'V', { 17, 17, 17, 17, 17, 10, 4 } },
    { 'W', { 17, 17, 17, 21, 21, 27, 17 } },
    { 'X', { 17, 17, 10, 4, 10, 17, 17 } },
    { 'Y', { 17, 17, 10, 4, 4, 4, 4 } },
    { 'Z', { 31, 1, 2, 4, 8, 16, 31 } },
};

// Spreads the sparse list over a 128-entry table indexed by character code. Codes with no entry,
// lower-case letters among them, keep all-zero rows and so draw as blanks; a repeated character
// would take its last entry.
constexpr GlyphTable makeGlyphTable()
{
    GlyphTable table {};
    for (const auto& entry : glyphEntries)
        table[(std::size_t) entry.character] = entry.rows;
    return table;
}

constexpr GlyphTable glyphTable = makeGlyphTable();

constexpr int glyphColumns = 5;
constexpr int glyphRowsCount = 7;
// A cell is the five glyph columns plus one blank column of spacing.
constexpr int cellColumns = 6;

const juce::Colour bezelTop { 0xff35270d };
const juce::Colour bezelBottom { 0xff0d1112 };
const juce::Colour bezelEdge { 0xff0b1011 };
const juce::Colour screenTop { 0xffffdc76 };
const juce::Colour screenBottom { 0xffffaa35 };
const juce::Colour screenRim { 0xff6b4a10 };
const juce::Colour ink { 0xff2b1c08 };
} // namespace

VeltranePresetLcd::VeltranePresetLcd() = default;

VeltranePresetLcd::~VeltranePresetLcd() = default;

// Twice height / 30, held to 2 .. 4: heights up to 30 give 2, 45 gives 3, and 60 and above give 4,
// while 38 rounds 2.53 up to 3.
int VeltranePresetLcd::dotSizeForHeight (int height) noexcept
{
    const float s = (float) height / 30.0f;
    if (s < 1.0f)
        return 2;
    if (s > 2.0f)
        return 4;
    return juce::roundToInt (2.0f * (float) height / 30.0f);
}

std::array<int, 7> VeltranePresetLcd::glyphRows (juce::juce_wchar character) noexcept
{
    std::array<int, 7> rows {};
    // Codes from 128 up have no table entry and return all zeros, a blank cell.
    if (character >= 0 && character < (juce::juce_wchar) glyphTable.size())
        for (std::size_t r = 0; r < rows.size(); ++r)
            rows[r] = glyphTable[(std::size_t) character][r];
    return rows;
}

void VeltranePresetLcd::drawGlyphs (juce::Graphics& g, const juce::String& text, int x, int y) const
{
    const int c = dotSizeForHeight (getHeight());
    // Example: a dot size of 3 gives 18 pixels per character.
    const int advance = cellColumns * c;
    const auto clip = g.getClipBounds();

    int cellX = x;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); cellX += advance)
    {
        // The character is read before the clip tests so that skipped cells still advance the
        // pointer. Cells only move right, so the first one past the clip's right edge ends the
        // loop.
        const auto character = p.getAndAdvance();

        // Cells wholly outside the clip region would paint nothing: skip them.
        if (cellX >= clip.getRight())
            break;
        // The left test uses only the five dot columns, since the blank sixth column paints
        // nothing.
        if (cellX + glyphColumns * c <= clip.getX())
            continue;

        const auto rows = glyphRows (character);
        for (int r = 0; r < glyphRowsCount; ++r)
        {
            const int bits = rows[(std::size_t) r];
            if (bits == 0)
                continue;

            // k = 0 tests 16, the leftmost dot, and k = 4 tests 1; for '1', the top row value 4
            // lights only the middle dot, k = 2.
            for (int k = 0; k < glyphColumns; ++k)
                if ((bits & (16 >> k)) != 0)
                    g.fillRect (cellX + k * c, y + r * c, c, c);
        }
    }
}

VeltranePresetLcd::NameArea VeltranePresetLcd::nameArea() const noexcept
{
    // The screen's right edge as paint() draws it, less the margin and the four cells the number
    // takes before the name.
    const float screenWidth = juce::jmax ((float) juce::jmax (getWidth() - 1, 0) - 4.0f, 0.0f);
    const float right = 2.5f + screenWidth;
    const float s = juce::jlimit (1.0f, 2.0f, (float) getHeight() / 30.0f);
    const auto dot = (float) dotSizeForHeight (getHeight());
    const float advance = (float) cellColumns * dot;
    const float leftPad = 10.0f * s;
    // rightReserve equals numberX plus the four cells before the name, so width is the clip width
    // paint() gives the name, up to rounding. Example: width 200 and height 30 give right 197.5,
    // dot 2, advance 12, reserve 65.5 and a width of 122, room for ten cells.
    const float rightReserve = 15.0f * s + 2.5f + 4.0f * advance;

    return { right - leftPad - rightReserve, advance, (float) glyphColumns * dot };
}

void VeltranePresetLcd::paint (juce::Graphics& g)
{
    // The - 1 leaves room for the half-pixel offset at which the bezel is drawn.
    const auto bezelWidth = (float) juce::jmax (getWidth() - 1, 0);
    const auto bezelHeight = (float) juce::jmax (getHeight() - 1, 0);
    const float screenWidth = juce::jmax (bezelWidth - 4.0f, 0.0f);
    const float screenHeight = juce::jmax (bezelHeight - 3.6f, 0.0f);

    g.setColour (juce::Colours::black.withAlpha (0.58f));
    g.fillRoundedRectangle (0.5f, 1.7f, bezelWidth, bezelHeight, 5.0f);

    g.setGradientFill (juce::ColourGradient (bezelTop, 0.0f, 0.5f, bezelBottom, 0.0f, 0.5f + bezelHeight, false));
    g.fillRoundedRectangle (0.5f, 0.5f, bezelWidth, bezelHeight, 4.8f);
    g.setColour (bezelEdge.withAlpha (0.9f));
    g.drawRoundedRectangle (0.5f, 0.5f, bezelWidth, bezelHeight, 4.8f, 1.1f);

    g.setGradientFill (juce::ColourGradient (screenTop, 0.0f, 2.3f, screenBottom, 0.0f, 2.3f + screenHeight, false));
    g.fillRoundedRectangle (2.5f, 2.3f, screenWidth, screenHeight, 3.2f);
    g.setColour (screenRim.withAlpha (0.62f));
    g.drawRoundedRectangle (3.0f, 2.8f, juce::jmax (screenWidth - 1.0f, 0.0f), juce::jmax (screenHeight - 1.0f, 0.0f), 3.0f, 0.85f);
    g.setColour (juce::Colours::black.withAlpha (0.13f));
    g.drawRoundedRectangle (3.2f, 3.7f, juce::jmax (screenWidth - 1.4f, 0.0f), juce::jmax (screenHeight - 1.4f, 0.0f), 2.6f, 1.1f);
    g.setColour (juce::Colours::white.withAlpha (0.24f));
    g.drawLine (5.5f, 3.0f, 2.5f + screenWidth - 3.0f, 3.0f, 0.65f);

    const float s = juce::jlimit (1.0f, 2.0f, (float) getHeight() / 30.0f);
    const int dot = dotSizeForHeight (getHeight());
    const int numberX = juce::roundToInt (15.0f * s + 2.5f);
    // Centres the seven rows on the screen: seven dots are about 14 × s high, so the top sits 7 ×
    // s above the middle.
    const int textY = juce::roundToInt (2.3f + screenHeight / 2.0f - 7.0f * s);

    g.setColour (ink.withAlpha (0.92f));
    // paddedLeft makes 7 read 07; numbers of three digits or more keep all their digits.
    drawGlyphs (g, juce::String (presetNumber).paddedLeft ('0', 2), numberX, textY);

    // The name starts four cells after the number and never paints outside its own area.
    const int nameX = numberX + 4 * cellColumns * dot;
    // The clip's width is held to at least 1 pixel so that a very narrow display still gets a
    // valid rectangle; the clip stays in force to the end of paint().
    g.reduceClipRegion (juce::Rectangle<int> (nameX,
        2,
        juce::jmax (juce::roundToInt (2.5f + screenWidth - 10.0f * s - (float) nameX), 1),
        juce::roundToInt (screenHeight)));

    // scrollOffset moves the text left past nameX, and the clip hides what leaves the name's area;
    // the " *" mark scrolls with the name.
    drawGlyphs (g, modified ? displayText + " *" : displayText, nameX - juce::roundToInt (scrollOffset), textY);
}

void VeltranePresetLcd::mouseUp (const juce::MouseEvent& e)
{
    // A button pressed on the display but released outside it does not count as a click.
    const bool inside = e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight();
    if (inside && onClick != nullptr)
        onClick();
}
