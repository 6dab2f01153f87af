#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
        The static curve of the dynamics stage: maps a level in dB to a gain change in dB, and the
        target that the detector's ballistics follow.

        One curve serves downward and upward compression and expansion with a quadratic soft knee.
        Build it once per block from the raw parameter values (choices as index, tested > 0.5); then
        gainDb() can be called per sample, for one level or a vector of lanes at a time. The curve itself is
        unbounded; targetDb() bounds what the detectors ask for (the transfer display draws that
        bounded curve), and makeupDb() takes the full-scale gain with the same upper bound. Plain
        value type, usable on any thread.
    */
struct GainComputer
{
    /** The FISHY correction keeps the target within these bounds; in every other case the
            target is only bounded from above, so that a gain never overflows once made linear. */
    static constexpr float minimumTargetDb = -96.0f;
    static constexpr float maximumTargetDb = 48.0f;

    /** Block constants from threshold (dB), ratio, knee (dB) and the shape/direction switches. */
    static GainComputer fromParameters (float thresholdDb, float ratio, float kneeDb, bool expand, bool up) noexcept;

    /** Gain change in dB for a level in dB. */
    float gainDb (float levelDb) const noexcept;
    /** The same for a vector of levels (DSP::Simd::Float4, Float8), lane by lane. */
    template <typename Vector>
    Vector gainDb (Vector levelDb) const noexcept;

    /** Gain change at full scale (0 dB). */
    float fullScaleGainDb() const noexcept { return gainDb (0.0f); }

    /** The automatic makeup in dB for `amount` from 0 (none) to 1 (all): it undoes the gain change
            at full scale, bounded like the detectors' target (at most +48 dB), so that full makeup
            brings a full-scale signal back to full scale whatever the curve asks for. */
    float makeupDb (float amount) const noexcept
    {
        const float fullScale = fullScaleGainDb();
        return -(fullScale > maximumTargetDb ? maximumTargetDb : fullScale) * amount;
    }

    /** What the ballistics smooth towards: the curve's gain; with `applyCorrection` (FISHY mode
            once a correction has been measured) plus half the correction, clamped to -96..+48 dB;
            otherwise the curve's gain capped at +48 dB. */
    float targetDb (float levelDb, float correctionDb, bool applyCorrection) const noexcept;
    template <typename Vector>
    Vector targetDb (Vector levelDb, Vector correctionDb, bool applyCorrection) const noexcept;

    float threshold = -18.0f; ///< T, dB
    float knee = 6.0f; ///< W, full knee width in dB
    float halfKnee = 3.0f; ///< h = W / 2 when W > 0, else 0
    float slope = 2.0f / 3.0f; ///< m
    float sign = -1.0f; ///< s
    bool aboveThreshold = true; ///< acts on levels above T (else below)
};

//==============================================================================
inline float GainComputer::gainDb (float levelDb) const noexcept
{
    const float x = aboveThreshold ? levelDb - threshold : threshold - levelDb;
    const float h = halfKnee;
    if (x <= -h)
        return 0.0f;

    float k = x;
    if (h > 0.0f && x < h)
        k = (x + h) * (x + h) / (2.0f * knee);

    return sign * slope * k;
}

template <typename Vector>
VELTRANE_SIMD_INLINE Vector GainComputer::gainDb (Vector levelDb) const noexcept
{
    const auto t = Vector::broadcast (threshold);
    const auto x = aboveThreshold ? levelDb - t : t - levelDb;
    const auto h = Vector::broadcast (halfKnee);

    auto k = x;
    if (halfKnee > 0.0f)
    {
        const auto shifted = x + h;
        k = Vector::select (Vector::lessThan (x, h), shifted * shifted / Vector::broadcast (2.0f * knee), x);
    }

    const auto gain = Vector::broadcast (sign * slope) * k;
    return Vector::select (Vector::lessThanOrEqual (x, Vector::broadcast (-halfKnee)), Vector::zero(), gain);
}

inline float GainComputer::targetDb (float levelDb, float correctionDb, bool applyCorrection) const noexcept
{
    float c = gainDb (levelDb);
    if (applyCorrection)
    {
        c = c + 0.5f * correctionDb;
        c = c < minimumTargetDb ? minimumTargetDb : c;
    }
    return c > maximumTargetDb ? maximumTargetDb : c;
}

template <typename Vector>
VELTRANE_SIMD_INLINE Vector GainComputer::targetDb (Vector levelDb, Vector correctionDb, bool applyCorrection) const noexcept
{
    auto c = gainDb (levelDb);
    if (applyCorrection)
        c = Vector::max (c + Vector::broadcast (0.5f) * correctionDb, Vector::broadcast (minimumTargetDb));
    return Vector::min (c, Vector::broadcast (maximumTargetDb));
}
} // namespace DualBandDynamics
