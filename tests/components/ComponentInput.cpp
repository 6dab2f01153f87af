/*
 * Builds a synthetic single-click mouse event for calling a component's handlers directly.
 */
#include "components/ComponentInput.h"

juce::MouseEvent ComponentInput::mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    // Down position and time equal the event's own, with one click and no drag, so handlers see a
    // press released in place.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
        position,
        modifiers,
        juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY,
        &component,
        &component,
        now,
        position,
        now,
        1,
        false);
}
