/*
 * Paints a raised panel as a stack of layers. First a shadow and a vertical body gradient, then
 * three tints clipped to a 1 px inset (a sheen, an accent glow from the centre, and a shade
 * towards the bottom), then a dark inner outline, an accent edge, a top highlight and an optional
 * title. Each inset layer is skipped when its rectangle is empty. VeltranePanelSurface paints this
 * over its whole area with the cyan accent and no title.
 */
#include "lookandfeel/VeltranePanelSurface.h"

#include "lookandfeel/VeltraneDrawing.h"
#include "lookandfeel/VeltranePalette.h"

void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, const juce::String& title)
{
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();

    // Gradients need two distinct points: a panel without area draws nothing at all.
    if (! (w > 0.0f && h > 0.0f))
        return;

    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;
    const auto transparent = juce::Colours::transparentBlack;

    g.setColour (black.withAlpha (0.42f));
    // The shadow is the panel's own shape, 3 px lower, so it shows only below the body.
    g.fillRoundedRectangle (x, y + 3.0f, w, h, 8.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff253b40), x + 0.5f * w, y, juce::Colour (0xff122125), x + 0.5f * w, y + h, false));
    g.fillRoundedRectangle (area, 8.0f);

    const auto inner = juce::Rectangle<float> (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    if (! inner.isEmpty())
    {
        // The sheen is centred at 20 % across and 10 % down, and fades within about a third of the
        // width.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7aa5a7).withAlpha (0.025f),
            x + 0.2f * w,
            y + 0.1f * h,
            transparent,
            x + 0.56f * w,
            y + 0.1f * h,
            true));
        g.fillRoundedRectangle (inner, 7.0f);

        const auto centre = area.getCentre();
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.052f), centre.x, centre.y, transparent, x + 0.96f * w, y + 0.5f * h, true));
        g.fillRoundedRectangle (inner, 7.0f);

        // The bottom 45 % darkens towards the lower edge.
        g.setGradientFill (juce::ColourGradient (transparent, x + 0.5f * w, y + 0.55f * h, black.withAlpha (0.17f), x + 0.5f * w, y + h, false));
        g.fillRoundedRectangle (inner, 7.0f);
    }

    // The outline sits 1 px lower than the inset, which gives an engraved look.
    const auto outline = juce::Rectangle<float> (x + 1.5f, y + 2.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f));

    if (! outline.isEmpty())
    {
        g.setColour (black.withAlpha (0.46f));
        g.drawRoundedRectangle (outline, 6.5f, 1.2f);
    }

    // The half-pixel inset puts the 0.9 px accent line along the body's outer edge.
    const auto edge = juce::Rectangle<float> (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    if (! edge.isEmpty())
    {
        g.setColour (accent.withAlpha (0.38f));
        g.drawRoundedRectangle (edge, 8.0f, 0.9f);
    }

    // The highlight runs 6 px in from each side, so panels 12 px wide or less skip it.
    if (w > 12.0f)
    {
        g.setColour (white.withAlpha (0.1f));
        g.drawLine (x + 6.0f, y + 0.8f, x + w - 6.0f, y + 0.8f, 0.75f);
    }

    if (title.isNotEmpty())
    {
        g.setColour (white.withAlpha (0.82f));
        g.setFont (VeltraneDrawing::font ("Bold", 12.0f));
        // The title box is 20 px high, 12 px in from the top and left, and shortened with an
        // ellipsis when it is too long.
        g.drawText (title,
            juce::Rectangle<float> (x + 12.0f, y + 12.0f, juce::jmax (w - 24.0f, 0.0f), 20.0f),
            juce::Justification::left,
            true);
    }
}

VeltranePanelSurface::VeltranePanelSurface()
{
    // The panel only changes with its size, but the editor repaints the whole window 30 times a
    // second: keep the painted panel in an image (redrawn when resized) and blit that instead of
    // filling its gradients again on every frame.
    setBufferedToImage (true);
}

VeltranePanelSurface::~VeltranePanelSurface() = default;

void VeltranePanelSurface::paint (juce::Graphics& g)
{
    // An empty title means no text is drawn.
    drawPanel (g, getLocalBounds().toFloat(), VeltranePalette::cyan, {});
}
