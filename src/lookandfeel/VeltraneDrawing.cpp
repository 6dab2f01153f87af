/*
 * Small drawing helpers: a font chosen by style name and height with an empty typeface name, and
 * rounded fills and strokes that draw nothing unless the rectangle's width and height are both
 * positive.
 */
#include "lookandfeel/VeltraneDrawing.h"

juce::Font VeltraneDrawing::font (const char* style, float height)
{
    return juce::Font (juce::FontOptions (juce::String(), style, height));
}

bool VeltraneDrawing::hasArea (juce::Rectangle<float> r) noexcept
{
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f;
}

void VeltraneDrawing::fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    if (hasArea (r))
        g.fillRoundedRectangle (r, cornerSize);
}

void VeltraneDrawing::strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, float lineWidth)
{
    if (hasArea (r))
        g.drawRoundedRectangle (r, cornerSize, lineWidth);
}
