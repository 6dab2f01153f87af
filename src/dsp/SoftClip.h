#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
    The soft clip's curve, a rational approximation of tanh, lane by lane on a vector
    (DSP::Simd::Float4, or Float8 in the AVX kernel):
    d = x clamped to -16..16, m = |d|,
    ((0.82122666 m + 0.89322984) d^2 + 2.4555075 m + 2.4555075) d / ((d^2 + 2.4450665) |0.8146427 d m + d| + 2.4450665).

    Header only and free of the framework, so that the file built with AVX flags can use it.
*/
struct SoftClip
{
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector process (Vector x) noexcept
    {
        const auto d = Vector::min (Vector::max (x, Vector::broadcast (-16.0f)), Vector::broadcast (16.0f));
        const auto m = Vector::abs (d);
        const auto d2 = d * d;
        const auto numerator = (Vector::broadcast (0.82122666f) * m + Vector::broadcast (0.89322984f)) * d2
                               + Vector::broadcast (2.4555075f) * m + Vector::broadcast (2.4555075f);
        const auto denominator = (d2 + Vector::broadcast (2.4450665f)) * Vector::abs (Vector::broadcast (0.8146427f) * d * m + d)
                                 + Vector::broadcast (2.4450665f);
        return numerator * d / denominator;
    }
};
} // namespace DualBandDynamics
