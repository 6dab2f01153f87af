#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Small drawing helpers that the look-and-feels, the components and the editor share: fonts in
    the default typeface, and rounded rectangles that are drawn only when they have an area.

    Stateless; called from paint methods on the message thread.
*/
struct VeltraneDrawing
{
    /** The default typeface in a style ("Regular" or "Bold") and height. */
    static juce::Font font (const char* style, float height);

    /** True when the rectangle is wider and higher than zero. */
    static bool hasArea (juce::Rectangle<float> r) noexcept;

    /** Fills a rounded rectangle in the current colour or gradient, but only one with an area. */
    static void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

    /** Outlines a rounded rectangle in the current colour or gradient, but only one with an area. */
    static void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, float lineWidth);
};
