#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's size rules in the standalone application.

    Resizing by the user (the corner resizer, the window's border) keeps the design's proportions and
    the limits set on it, as the framework's constrainer does. But when the window that holds the
    editor offers it the whole of its area below the window's own bars, the editor takes that area
    as it is, whatever its proportions or size: the window manager decided the window's size, and the
    editor shows the whole design in it, scaled by the smaller ratio. Constraining that request
    instead would make the editor larger than the window (its bottom cut off) or smaller (the
    window then asks to shrink, against the window manager's choice).
*/
class VeltraneWindowConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds,
        const juce::Rectangle<int>& previousBounds,
        const juce::Rectangle<int>& limits,
        bool isStretchingTop,
        bool isStretchingLeft,
        bool isStretchingBottom,
        bool isStretchingRight) override;

    /** Whether the bounds are the whole width of the limits and reach down to their bottom: the
        area a container hands its content (the limits of a child are its parent's size). */
    static bool fillsContainer (const juce::Rectangle<int>& bounds, const juce::Rectangle<int>& limits) noexcept;
};
