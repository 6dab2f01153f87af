/*
 * Computes the Butterworth low-pass and high-pass biquad coefficients for a clamped cut-off, and
 * skips the work when the cut-off has not moved.
 */
#include "dsp/CrossoverCoefficients.h"

#include <cmath>

namespace DualBandDynamics
{
void CrossoverCoefficients::reset() noexcept
{
    *this = CrossoverCoefficients();
}

bool CrossoverCoefficients::update (float crossoverHz, double sampleRate) noexcept
{
    const float fc = crossoverHz < minimumCutoff ? minimumCutoff : (crossoverHz > maximumCutoff ? maximumCutoff : crossoverHz);
    // A fresh or invalidated record holds -1, and no clamped value (at least 20) comes within
    // 0.001 of that, so such a record always recomputes.
    if (std::abs (fc - cutoff) < 0.001f)
        return false;

    // A Butterworth section (Q = 1/sqrt 2) in single precision; each band runs it twice.
    const float fs = (float) sampleRate;
    const float w0 = fc * 6.2831855f / fs;
    const float sinW0 = std::sin (w0);
    const float cosW0 = std::cos (w0);
    // alpha = sin(w0) / (2Q); with Q = 1/sqrt 2 this is sin(w0) × sqrt 2 / 2.
    const float alpha = sinW0 * 1.4142135f * 0.5f;
    const float a0 = 1.0f + alpha;

    lowB0 = (1.0f - cosW0) * 0.5f / a0;
    lowB1 = (1.0f - cosW0) / a0;
    lowB2 = lowB0;

    highB0 = 0.5f * (1.0f + cosW0) / a0;
    highB1 = -(1.0f + cosW0) / a0;
    highB2 = highB0;

    lowA1 = highA1 = -2.0f * cosW0 / a0;
    lowA2 = highA2 = (1.0f - alpha) / a0;

    cutoff = fc;
    return true;
}
} // namespace DualBandDynamics
