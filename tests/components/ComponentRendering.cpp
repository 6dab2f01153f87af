/*
 * Paints a component into an offscreen software image and reads pixels back for test assertions.
 * The area helpers scan half-open rectangles, from the top-left corner up to but not including
 * getRight() and getBottom().
 */
#include "components/ComponentRendering.h"

#include <cmath>

juce::Image ComponentRendering::render (juce::Component& component, int width, int height)
{
    component.setBounds (0, 0, width, height);
    // The image is cleared to transparent, so pixels the paint leaves untouched read as zero ARGB.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

juce::Colour ComponentRendering::pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

int ComponentRendering::maxChannel (juce::Colour c)
{
    return juce::jmax ((int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
}

int ComponentRendering::brightness (juce::Colour c)
{
    return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue();
}

bool ComponentRendering::sameInArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

int ComponentRendering::brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting at 0 means an empty area returns 0.
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, maxChannel (image.getPixelAt (x, y)));
    return best;
}

int ComponentRendering::mostCoveredRow (float y, float thickness)
{
    const float top = y - thickness / 2.0f;
    const float bottom = y + thickness / 2.0f;
    int bestRow = (int) std::floor (top);
    // This is below any real cover, so the first row is taken at once.
    float bestCover = -1.0f;
    for (int row = (int) std::floor (top); row <= (int) std::floor (bottom); ++row)
    {
        // For y 10.3 and thickness 1, top is 9.8 and bottom 10.8: row 9 covers 0.2 and row 10
        // covers 0.8, so 10 is returned. On a tie the upper row stays.
        const float cover = juce::jmin (bottom, (float) row + 1.0f) - juce::jmax (top, (float) row);
        if (cover > bestCover)
        {
            bestCover = cover;
            bestRow = row;
        }
    }
    return bestRow;
}
