#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Headless rendering for the component tests: paints a component at a given size into a
    software-rendered ARGB image, and small helpers to read pixels back.
*/
struct ComponentRendering
{
    /** Sets the component's size and paints it (its own paint only) into a transparent image of that size. */
    static juce::Image render (juce::Component& component, int width, int height);

    /** The pixel at (x, y), unpremultiplied. */
    static juce::Colour pixel (const juce::Image& image, int x, int y);

    /** The brightest channel of a pixel (0 to 255). */
    static int maxChannel (juce::Colour c);

    /** The sum of the three colour channels. */
    static int brightness (juce::Colour c);

    /** True when every pixel in the area is the same in both images. */
    static bool sameInArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

    /** The highest maxChannel() of any pixel in the area. */
    static int brightestIn (const juce::Image& image, juce::Rectangle<int> area);

    /** Of the pixel rows a horizontal line of this thickness at y touches, the one it covers most. */
    static int mostCoveredRow (float y, float thickness);
};
