#pragma once

namespace DualBandDynamics
{
    /**
        The static curve of the dynamics stage: maps a level in dB to a gain change in dB.

        One curve serves downward and upward compression and expansion with a quadratic soft knee.
        Build it once per block from the raw parameter values (choices as index, tested > 0.5); then
        gainDb() can be called per sample. The curve is unbounded: callers that turn the gain into a
        linear factor bound it themselves.
    */
    struct GainComputer
    {
        /** Block constants from threshold (dB), ratio, knee (dB) and the shape/direction switches. */
        static GainComputer fromParameters (float thresholdDb, float ratio, float kneeDb, bool expand, bool up) noexcept;

        /** Gain change in dB for a level in dB. */
        float gainDb (float levelDb) const noexcept;

        /** Gain change at full scale (0 dB), as used by the automatic makeup. */
        float fullScaleGainDb() const noexcept { return gainDb (0.0f); }

        float threshold = -18.0f;     ///< T, dB
        float knee = 6.0f;            ///< W, full knee width in dB
        float halfKnee = 3.0f;        ///< h = W / 2 when W > 0, else 0
        float slope = 2.0f / 3.0f;    ///< m
        float sign = -1.0f;           ///< s
        bool aboveThreshold = true;   ///< acts on levels above T (else below)
    };
} // namespace DualBandDynamics
