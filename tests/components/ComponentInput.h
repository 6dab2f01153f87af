#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Builds mouse events for calling a component's mouse callbacks directly in tests. */
struct ComponentInput
{
    /** A single-click event at a position in the component's own coordinates, with these modifiers. */
    static juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers);
};
