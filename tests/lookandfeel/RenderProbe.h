#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/**
    Helpers for the look-and-feel tests: render into a software image and probe pixels, colours and
    the extent of what was drawn, instead of comparing whole images.
*/
namespace RenderProbe
{
/** An ARGB image of the size filled with the colour (transparent by default), painted by the function. */
template <typename PaintFunction>
juce::Image render (int width, int height, juce::Colour background, PaintFunction&& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

template <typename PaintFunction>
juce::Image render (int width, int height, PaintFunction&& paint)
{
    return render (width, height, juce::Colours::transparentBlack, paint);
}

/** The colour expected where `colour` (with its own alpha) fully covers the opaque `below`. */
inline juce::Colour over (juce::Colour below, juce::Colour colour)
{
    return below.overlaidWith (colour);
}

/** Channel-wise comparison with a tolerance (software blending rounds in 8 bits). */
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (int a, int b)
    { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
}

/** True when every pixel of the area still has the colour it was filled with. */
inline bool untouched (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                return false;

    return true;
}

inline bool untouched (const juce::Image& image, juce::Colour background)
{
    return untouched (image, image.getBounds(), background);
}

/** True when both images have the same size and pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The smallest rectangle holding every pixel whose alpha exceeds the threshold (transparent images). */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int alphaThreshold = 0)
{
    juce::Rectangle<int> bounds;
    bool found = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
            {
                const auto pixel = juce::Rectangle<int> (x, y, 1, 1);
                bounds = found ? bounds.getUnion (pixel) : pixel;
                found = true;
            }

    return bounds;
}

/** The largest alpha found in the area (transparent images). */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    int result = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

inline int maxAlpha (const juce::Image& image)
{
    return maxAlpha (image, image.getBounds());
}

/** The pixel whose centre lies at the given distance from the centre (within the tolerance) and
        closest in angle (clockwise from twelve o'clock) to the given angle. */
inline juce::Point<int> pixelOnCircle (juce::Point<float> centre, float radius, float angle, float tolerance = 0.3f)
{
    const auto target = centre.getPointOnCircumference (radius, angle);
    juce::Point<int> best;
    float bestDistance = std::numeric_limits<float>::max();

    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
        {
            const auto pixel = juce::Point<int> ((int) std::floor (target.x) + dx, (int) std::floor (target.y) + dy);
            const auto pixelCentre = pixel.toFloat() + juce::Point<float> (0.5f, 0.5f);

            if (std::abs (pixelCentre.getDistanceFrom (centre) - radius) > tolerance)
                continue;

            const auto distance = pixelCentre.getDistanceFrom (target);

            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = pixel;
            }
        }

    EXPECT_LT (bestDistance, 6.0f) << "no pixel at radius " << radius;
    return best;
}

/** The pixel that contains the point: all of it lies within sqrt 2 of the point. */
inline juce::Point<int> pixelContaining (juce::Point<float> point)
{
    return { (int) std::floor (point.x), (int) std::floor (point.y) };
}
} // namespace RenderProbe
