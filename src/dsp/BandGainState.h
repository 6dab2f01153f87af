#pragma once

namespace DualBandDynamics
{
/**
        Smoothed gain of one band while the stereo link is on: one gain in dB serves left and right.
        Holds the ballistics coefficients of the current block and the FISHY correction measured on
        the latest sample.

        The engine keeps one record for the low band and one for the high band, on the audio
        thread only. All values are zero (flag clear) after reset().
    */
struct BandGainState
{
    /** Gain, correction and valid flag back to zero; the coefficients stay. */
    void reset() noexcept;

    /** True when gain and correction are finite. */
    bool isFinite() const noexcept;

    float correction = 0.0f; ///< dB: curve gain at the processed level minus the gain applied
    float gain = 0.0f; ///< dB, smoothed
    float attackCoefficient = 0.0f; ///< per-sample smoothing factor while the gain change grows
    float releaseCoefficient = 0.0f; ///< per-sample smoothing factor while it shrinks
    bool correctionValid = false; ///< set once a correction has been measured
};
} // namespace DualBandDynamics
