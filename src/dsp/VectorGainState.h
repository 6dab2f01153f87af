#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
        Smoothed gains of the four unlinked detectors while the stereo link is off, one lane each in
        the order low left, low right, high left, high right. Holds the ballistics coefficients of
        the current block and the FISHY corrections measured on the latest sample, with one valid
        flag for all four lanes.

        Owned by the engine, audio thread only. All values are zero (flag clear) after reset().
    */
struct VectorGainState
{
    /** Gains, corrections and valid flag back to zero; the coefficients stay. */
    void reset() noexcept;

    /** True when every lane of the gains and corrections is finite. */
    bool isFinite() const noexcept;

    DSP::Simd::Float4 correction; ///< dB per lane
    DSP::Simd::Float4 gain; ///< dB per lane, smoothed
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    bool correctionValid = false;
};
} // namespace DualBandDynamics
