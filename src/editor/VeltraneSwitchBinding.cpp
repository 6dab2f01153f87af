#include "editor/VeltraneSwitchBinding.h"

VeltraneSwitchBinding::VeltraneSwitchBinding (VeltraneTwoPositionSwitch& switchToBind, juce::RangedAudioParameter& parameterToBind, Kind kindOfParameter, juce::UndoManager* undoManager)
    : control (switchToBind)
    , parameter (parameterToBind)
    , kind (kindOfParameter)
    , attachment (
          parameterToBind,
          [this] (float value)
          { parameterChanged (value); },
          undoManager)
{
    attachment.sendInitialUpdate();

    control.onToggle = [this] (bool on)
    { switchFlipped (on); };
}

VeltraneSwitchBinding::~VeltraneSwitchBinding()
{
    control.onToggle = nullptr;
}

void VeltraneSwitchBinding::parameterChanged (float newValue)
{
    // A choice goes to the nearer of the two positions, an on/off parameter is on from one half.
    if (kind == Kind::choice)
        position = juce::roundToInt (parameter.convertTo0to1 (newValue));
    else
        position = newValue >= 0.5f ? 1 : 0;
}

void VeltraneSwitchBinding::switchFlipped (bool on)
{
    const int wanted = on ? 1 : 0;

    if (kind == Kind::choice)
    {
        if (wanted == position)
            return;

        position = wanted;
        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 ((float) wanted));
        return;
    }

    // An on/off parameter is written by a click that the message loop performs later.
    if (wanted == position)
        return;

    juce::WeakReference<VeltraneSwitchBinding> binding (this);
    juce::MessageManager::callAsync ([binding]
        {
            if (auto* b = binding.get())
                b->performPostedClick(); });
}

void VeltraneSwitchBinding::performPostedClick()
{
    // Like a click on a button: nothing while the window is disabled.
    if (! control.isEnabled())
        return;

    position = position == 1 ? 0 : 1;
    attachment.setValueAsCompleteGesture (position == 1 ? 1.0f : 0.0f);
}

void VeltraneSwitchBinding::syncSwitch()
{
    const bool on = position == 1;
    if (control.isOn != on)
    {
        control.isOn = on;
        control.repaint();
    }
}
