#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/MeterValues.h"

/**
    A vertical LED-style level meter: sixteen segments over a -60 to +6 dB range, a peak-hold line
    and a dB scale, showing one entry of the published meter values.

    The editor creates four ("DRY", "LOW", "HIGH", "WET") on the processor's meter values and
    repaints them with the window; the meter reads `levelDb` and `peakDb` with atomic loads while it
    paints and keeps no ballistics or copies of its own; the values must outlive it. Message thread only. Its design size is 52 by 248; drawing scales with the
    width up to twice that.
*/
class VeltraneVuMeter : public juce::Component
{
public:
    VeltraneVuMeter (const DualBandDynamics::MeterValues& valuesToShow, int indexOfMeter, juce::Colour meterColour, const juce::String& meterLabel);
    ~VeltraneVuMeter() override;

    void paint (juce::Graphics& g) override;

    const DualBandDynamics::MeterValues& values;
    int meterIndex = 0;
    juce::Colour colour;
    juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneVuMeter)
};
