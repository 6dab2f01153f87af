/*
 * Stateless drawing helpers for the meters. Each function paints its layers back to front, so
 * later fills cover earlier ones. All sizes are unscaled pixels, with fixed widths for wells (22)
 * and segments (16).
 */
#include "components/VeltraneMeterPainter.h"

#include "lookandfeel/VeltranePalette.h"

namespace
{
const juce::Colour unlitTop = juce::Colour (0xff28434a).withAlpha (0.38f);
const juce::Colour unlitBottom = juce::Colour (0xff102126).withAlpha (0.54f);
const juce::Colour wellTop { 0xff16292e };
const juce::Colour wellBottom { 0xff071013 };
} // namespace

void VeltraneMeterPainter::drawCasing (juce::Graphics& g, float width, float height, juce::Colour edgeColour)
{
    g.setColour (juce::Colours::black.withAlpha (0.46f));
    // The shadow is the body's shape moved 2 pixels down; the body drawn over it leaves only the
    // lower edge visible.
    g.fillRoundedRectangle (0.0f, 2.0f, width, height, 5.0f);

    g.setGradientFill (juce::ColourGradient (VeltranePalette::panel.brighter (0.022f),
        width / 2.0f,
        0.0f,
        VeltranePalette::inset.brighter (0.05f),
        width / 2.0f,
        height,
        false));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 5.0f);

    g.setColour (juce::Colours::black.withAlpha (0.64f));
    // jmax keeps the outline sizes from going negative on components narrower or shorter than the
    // insets.
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f), 4.0f, 1.2f);

    g.setColour (edgeColour.withAlpha (0.26f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 5.0f, 0.7f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawLine (4.0f, 1.0f, width - 4.0f, 1.0f, 0.65f);
}

void VeltraneMeterPainter::drawWell (juce::Graphics& g, float x, float y, float h, juce::Colour glowColour)
{
    g.setColour (glowColour);
    // The glow outline is 31 wide: the 22-pixel well plus 4.5 on each side.
    g.drawRoundedRectangle (x - 4.5f, y - 3.0f, 31.0f, juce::jmax (h + 6.0f, 0.0f), 4.0f, 0.7f);

    g.setGradientFill (juce::ColourGradient (wellTop, 0.0f, y, wellBottom, 0.0f, y + h, false));
    g.fillRoundedRectangle (x, y, 22.0f, h, 2.5f);
    g.setColour (juce::Colours::black.withAlpha (0.82f));
    g.drawRoundedRectangle (x, y, 22.0f, h, 2.5f, 1.1f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawLine (x + 2.0f, y + 0.6f, x + 20.0f, y + 0.6f, 0.65f);
}

void VeltraneMeterPainter::drawSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c, bool lit, bool withOutline)
{
    // withOutline only matters for unlit segments.
    if (lit)
        drawLitSegment (g, x, y, h, c);
    else
        drawUnlitSegment (g, x, y, h, c, withOutline);
}

void VeltraneMeterPainter::drawLitSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c)
{
    // Segments of no height only occur at sizes far below the design size: draw nothing for them.
    if (! (h > 0.0f))
        return;

    g.setColour (c.withAlpha (0.035f));
    // Two glow layers wider than the 16-pixel body: 23 = 16 + 2 × 3.5 and 19.6 = 16 + 2 × 1.8. The
    // body is drawn last, over their middles.
    g.fillRoundedRectangle (x - 3.5f, y - 2.0f, 23.0f, juce::jmax (h + 4.0f, 0.0f), 2.0f);
    g.setColour (c.withAlpha (0.12f));
    g.fillRoundedRectangle (x - 1.8f, y - 0.9f, 19.6f, juce::jmax (h + 1.8f, 0.0f), 1.5f);

    g.setGradientFill (juce::ColourGradient (c.brighter (0.18f), x, y, c.darker (0.12f), x, y + h, false));
    g.fillRoundedRectangle (x, y, segmentWidth, h, 1.1f);
}

void VeltraneMeterPainter::drawUnlitSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c, bool withOutline)
{
    if (! (h > 0.0f))
        return;

    g.setGradientFill (juce::ColourGradient (unlitTop, x, y, unlitBottom, x, y + h, false));
    g.fillRoundedRectangle (x, y, segmentWidth, h, 1.0f);

    if (withOutline)
    {
        g.setColour (c.withAlpha (0.075f));
        // Inset by 0.25 on each side, so the outline is 15.5 wide inside the 16-pixel segment.
        g.drawRoundedRectangle (x + 0.25f, y + 0.25f, 15.5f, juce::jmax (h - 0.5f, 0.0f), 0.8f, 0.45f);
    }
}
