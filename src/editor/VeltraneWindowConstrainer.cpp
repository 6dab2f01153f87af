/*
 * Keeps the base constrainer's resizing rules, except that proposed bounds filling the limits'
 * width and reaching their bottom pass through unchanged.
 */
#include "editor/VeltraneWindowConstrainer.h"

bool VeltraneWindowConstrainer::fillsContainer (const juce::Rectangle<int>& bounds, const juce::Rectangle<int>& limits) noexcept
{
    // The top may differ: limits 0,0 800x600 and bounds 0,30 800x570 share left 0, right 800 and
    // bottom 600, so they match.
    return ! bounds.isEmpty() && limits.contains (bounds) && bounds.getX() == limits.getX() && bounds.getRight() == limits.getRight() && bounds.getBottom() == limits.getBottom();
}

void VeltraneWindowConstrainer::checkBounds (juce::Rectangle<int>& bounds,
    const juce::Rectangle<int>& previousBounds,
    const juce::Rectangle<int>& limits,
    bool isStretchingTop,
    bool isStretchingLeft,
    bool isStretchingBottom,
    bool isStretchingRight)
{
    if (fillsContainer (bounds, limits))
        return;

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
}
