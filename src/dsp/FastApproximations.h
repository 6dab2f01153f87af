#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
        The published fast approximations of log2 and 2^p that the unlinked detector uses in place of
        library calls, four lanes at a time. Stateless; any thread.

        Both follow the published formulas operation by operation in single precision, so each lane
        gives exactly the value the scalar formula gives.
    */
struct FastApproximations
{
    /** log2(x) for positive normal x: the bit pattern as an integer, scaled, plus a rational
            correction in the mantissa m (0.5 <= m < 1). */
    static DSP::Simd::Float4 log2 (DSP::Simd::Float4 x) noexcept;

    /** 2^p: p clamped at -126 from below, the fraction z folded into a rational term, the result
            built as a bit pattern. Valid for p up to about +8 (the detector's gains stay below
            +48 dB, p < 8). */
    static DSP::Simd::Float4 pow2 (DSP::Simd::Float4 p) noexcept;
};

//==============================================================================
inline DSP::Simd::Float4 FastApproximations::log2 (DSP::Simd::Float4 x) noexcept
{
    using DSP::Simd::Float4;
    const auto i = Float4::bitsAsIntToFloat (x);
    const auto m = Float4::bitOr (Float4::bitAnd (x, Float4::broadcastBits (0x007fffffu)), Float4::broadcastBits (0x3f000000u));
    const auto y = i * Float4::broadcast (1.1920928955078125e-7f); // 2^-23
    return y - Float4::broadcast (124.22552f)
           - Float4::broadcast (1.4980303f) * m
           - Float4::broadcast (1.72588f) / (Float4::broadcast (0.35208872f) + m);
}

inline DSP::Simd::Float4 FastApproximations::pow2 (DSP::Simd::Float4 p) noexcept
{
    using DSP::Simd::Float4;
    const auto offset = Float4::bitAnd (Float4::lessThan (p, Float4()), Float4::broadcast (1.0f));
    const auto clipped = Float4::max (p, Float4::broadcast (-126.0f));
    const auto z = clipped - Float4::truncate (clipped) + offset;
    const auto scaled = Float4::broadcast (8388608.0f) // 2^23
                        * (clipped + Float4::broadcast (121.274055f)
                            + Float4::broadcast (27.728024f) / (Float4::broadcast (4.8425255f) - z)
                            - Float4::broadcast (1.4901291f) * z);
    return Float4::truncateToIntBits (scaled);
}
} // namespace DualBandDynamics
