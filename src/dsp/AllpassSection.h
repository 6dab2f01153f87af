#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
    One first-order all-pass section of a half-band filter's paths, lane by lane on a vector
    (DSP::Simd::Float4, or Float8 in the AVX kernel): y = a x + s, then s = x - a y.

    Header only and free of the framework, so that the file built with AVX flags can use it.
*/
struct AllpassSection
{
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector process (Vector coefficient, Vector x, Vector& state) noexcept
    {
        const auto y = coefficient * x + state;
        state = x - coefficient * y;
        return y;
    }
};
} // namespace DualBandDynamics
