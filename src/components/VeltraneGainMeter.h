#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/MeterValues.h"

/**
    The bipolar gain-change meter: eight segments each way around a 0 dB line (3 dB per segment,
    boost upwards in cyan, cut downwards in amber), a numeric read-out and a scale.

    Created by the editor on the processor's meter values and repainted with the window; reads
    `gainChangeDb` with an atomic load while it paints and keeps nothing of its own; the values must
    outlive it. Message thread only. Its design size
    is 104 by 248; drawing scales with the width up to twice that.
*/
class VeltraneGainMeter : public juce::Component
{
public:
    explicit VeltraneGainMeter (const DualBandDynamics::MeterValues& valuesToShow);
    ~VeltraneGainMeter() override;

    void paint (juce::Graphics& g) override;

    /**
        The read-out for a gain change: one decimal place, halves rounded away from zero, a minus
        sign kept for small cuts that round to zero ("-0.0 dB"), no plus sign.
    */
    static juce::String readoutText (float gainDb);

    const DualBandDynamics::MeterValues& values;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneGainMeter)
};
