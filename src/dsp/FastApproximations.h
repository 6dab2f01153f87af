#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
        The published fast approximations of log2 and 2^p that the unlinked detector uses in place of
        library calls, on a vector of lanes: DSP::Simd::Float4, or DSP::Simd::Float8 in the AVX
        kernels (compiled with AVX flags, where the same source becomes 256-bit operations).
        Stateless; any thread.

        Both follow the published formulas operation by operation in single precision, so each lane
        gives exactly the value the scalar formula gives, whatever the vector type.
    */
struct FastApproximations
{
    /** log2(x) for positive normal x: the bit pattern as an integer, scaled, plus a rational
            correction in the mantissa m (0.5 <= m < 1). */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector log2 (Vector x) noexcept
    {
        const auto i = Vector::bitsAsIntToFloat (x);
        const auto m = Vector::bitOr (Vector::bitAnd (x, Vector::broadcastBits (0x007fffffu)), Vector::broadcastBits (0x3f000000u));
        const auto y = i * Vector::broadcast (1.1920928955078125e-7f); // 2^-23
        return y - Vector::broadcast (124.22552f)
               - Vector::broadcast (1.4980303f) * m
               - Vector::broadcast (1.72588f) / (Vector::broadcast (0.35208872f) + m);
    }

    /** 2^p: p clamped at -126 from below, the fraction z folded into a rational term, the result
            built as a bit pattern. Valid for p up to about +8 (the detector's gains stay below
            +48 dB, p < 8). */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector pow2 (Vector p) noexcept
    {
        const auto offset = Vector::bitAnd (Vector::lessThan (p, Vector::zero()), Vector::broadcast (1.0f));
        const auto clipped = Vector::max (p, Vector::broadcast (-126.0f));
        const auto z = clipped - Vector::truncate (clipped) + offset;
        const auto scaled = Vector::broadcast (8388608.0f) // 2^23
                            * (clipped + Vector::broadcast (121.274055f)
                                + Vector::broadcast (27.728024f) / (Vector::broadcast (4.8425255f) - z)
                                - Vector::broadcast (1.4901291f) * z);
        return Vector::truncateToIntBits (scaled);
    }
};
} // namespace DualBandDynamics
