#pragma once

#include "dsp/GainChangeExtremes.h"
#include "dsp/MeterBallistics.h"

#include <array>
#include <atomic>

namespace DualBandDynamics
{
/**
    The meter values the audio thread publishes once per block and the window reads while it
    paints: the four level meters and the gain change.

    The audio thread is the only writer; every value is published with an atomic exchange and read
    with an atomic load, so readers need no lock. Meters, the gain meter, the blooms and the transfer
    display take this record (read-only) instead of the processor, so they can be built and painted
    with values set by hand.
*/
struct MeterValues
{
    /** Index of each level meter in `meters`. */
    enum Index
    {
        dry = 0,
        low = 1,
        high = 2,
        wet = 3
    };

    /** Meter values for "DRY", "LOW", "HIGH" and "WET", in that order. */
    std::array<MeterBallistics, 4> meters;
    /** Band-weighted gain change of the last sample of the latest non-empty block, in dB. */
    std::atomic<float> gainChangeDb { 0.0f };
    /** The smallest and largest of those values since the window last took them. */
    GainChangeExtremes gainChangeExtremes;
};
} // namespace DualBandDynamics
