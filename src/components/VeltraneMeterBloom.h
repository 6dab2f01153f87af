#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/MeterValues.h"

/**
    A soft coloured glow over the area around one meter that follows its level (kind 0, a level meter
    given by `meterIndex`) or the gain change (kind 1).

    The editor creates five, places each 24 scaled units beyond its meter on every side and repaints
    them with the window; the glow reads the published meter values with atomic loads while it
    paints (the values must outlive it). It ignores the mouse and stays above its siblings. Message thread only.
*/
class VeltraneMeterBloom : public juce::Component
{
public:
    VeltraneMeterBloom (const DualBandDynamics::MeterValues& valuesToShow, juce::Colour bloomColour, int bloomKind, int indexOfMeter);
    ~VeltraneMeterBloom() override;

    void paint (juce::Graphics& g) override;

    /** Follows a level meter. */
    static constexpr int levelKind = 0;
    /** Follows the gain meter. */
    static constexpr int gainKind = 1;

    const DualBandDynamics::MeterValues& values;
    int kind = levelKind;
    int meterIndex = 0;
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneMeterBloom)
};
