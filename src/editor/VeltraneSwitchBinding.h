#pragma once

#include "components/VeltraneTwoPositionSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Binds a two-position switch to a parameter through the framework's parameter attachment: a
    choice parameter with two choices (off is the first) or an on/off parameter.

    The binding keeps the position the parameter last reported to it; the editor's timer shows that
    position on the switch with syncSwitch(), which never calls the switch's onToggle, so
    automation, preset loads and restored states show on the switch within one tick. A flip by the
    user writes the parameter as one complete gesture:
    - a choice at once, when the new position differs from the one the binding holds;
    - an on/off parameter by a click posted to the message loop, only when the position the binding
      holds differs from the switch's new one at the time of the flip; when the click runs, it
      turns the position the binding then holds over and writes that. So a switch flipped twice
      before the loop runs writes once, and the next tick shows the parameter as it is.

    Created by the editor after the switch and destroyed before it; message thread only. A click
    still posted when the binding goes is dropped.
*/
class VeltraneSwitchBinding
{
public:
    enum class Kind
    {
        choice, ///< a parameter with two choices
        onOff ///< a Boolean parameter
    };

    VeltraneSwitchBinding (VeltraneTwoPositionSwitch& switchToBind, juce::RangedAudioParameter& parameterToBind, Kind kindOfParameter, juce::UndoManager* undoManager);
    ~VeltraneSwitchBinding();

    /** Shows the position the parameter last reported on the switch (a timer step); repaints the
        switch only when it changes and never calls its onToggle. */
    void syncSwitch();

    /** The position the parameter last reported, or that the binding last wrote. */
    bool isOn() const noexcept { return position == 1; }

private:
    void parameterChanged (float newValue);
    void switchFlipped (bool on);
    void performPostedClick();

    VeltraneTwoPositionSwitch& control;
    juce::RangedAudioParameter& parameter;
    Kind kind;

    /** 0 off, 1 on; -1 until the parameter's first report. */
    int position = -1;

    juce::ParameterAttachment attachment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VeltraneSwitchBinding)
    JUCE_DECLARE_NON_COPYABLE (VeltraneSwitchBinding)
};
