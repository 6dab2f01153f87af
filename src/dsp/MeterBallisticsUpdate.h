#pragma once

#include "dsp/MeterBallistics.h"

namespace DualBandDynamics
{
/**
        The once-per-block update of one meter's ballistics: a smoothed RMS level (30 ms rising,
        280 ms falling) and a peak that is held for one second and then falls by 30 dB per second,
        never below the level. Called by the engine on the audio thread, for each meter in index
        order; it publishes `levelDb` and `peakDb` with atomic exchanges.
    */
struct MeterBallisticsUpdate
{
    /** dB of a linear magnitude for the meters: 20 log10, floored at -100 dB; -100 dB for zero
            and for a measurement that is not a finite number. */
    static float toDb (float magnitude) noexcept;

    /** Advances the meter by one block of dtSeconds with the block's RMS and peak (linear),
            then publishes. A block of zero length leaves the level where it was. */
    static void apply (MeterBallistics& meter, float rms, float peak, float dtSeconds) noexcept;
};
} // namespace DualBandDynamics
