#pragma once

#include "dsp/AvxSupport.h"
#include "dsp/Float4.h"

#if VELTRANE_AVX_KERNELS
    #include <immintrin.h>
#endif

namespace DSP::Simd
{
#if VELTRANE_AVX_KERNELS
    /** Marks a function compiled for AVX: VEX-encoded single-precision operations, no FMA. */
    #define VELTRANE_AVX_FUNCTION __attribute__ ((target ("avx")))
    /** The same for the small helpers that take or return a Float8: always inlined into their
        AVX caller, so that no 256-bit value crosses a call. GCC 12, when it keeps such a helper
        out of line (as it does under AddressSanitizer), may clear the upper half of the returned
        register on the way out (vzeroupper), which zeroes the second sample of every pair. */
    #define VELTRANE_AVX_INLINE __attribute__ ((target ("avx"), always_inline))

/**
        Two Float4 side by side in one 256-bit AVX register, for the AVX kernels only: every
        function is compiled for AVX and may run only where AvxSupport::isAvailable() holds.

        Each operation acts on both 128-bit halves exactly as the Float4 operation of the same name
        acts on one vector (the pair shuffles too work within each half), with the same IEEE
        single-precision results, so a kernel can carry two samples' vectors where the SSE2 code
        carries one. Value type, no state.
    */
struct Float8
{
    __m256 value;

    VELTRANE_AVX_INLINE explicit Float8 (__m256 v) noexcept
        : value (v)
    {
    }

    /** `low` in lanes 0 to 3, `high` in lanes 4 to 7. */
    VELTRANE_AVX_INLINE static Float8 fromHalves (Float4 low, Float4 high) noexcept
    {
        return Float8 (_mm256_insertf128_ps (_mm256_castps128_ps256 (low.value), high.value, 1));
    }
    /** Two consecutive Float4 (any alignment). */
    VELTRANE_AVX_INLINE static Float8 load (const Float4* source) noexcept { return Float8 (_mm256_loadu_ps (reinterpret_cast<const float*> (source))); }
    VELTRANE_AVX_INLINE void store (Float4* destination) const noexcept { _mm256_storeu_ps (reinterpret_cast<float*> (destination), value); }

    VELTRANE_AVX_INLINE Float4 lowHalf() const noexcept { return Float4 (_mm256_castps256_ps128 (value)); }
    VELTRANE_AVX_INLINE Float4 highHalf() const noexcept { return Float4 (_mm256_extractf128_ps (value, 1)); }

    VELTRANE_AVX_INLINE static Float8 broadcast (float x) noexcept { return Float8 (_mm256_set1_ps (x)); }
    VELTRANE_AVX_INLINE static Float8 broadcastBits (std::uint32_t bits) noexcept { return Float8 (_mm256_castsi256_ps (_mm256_set1_epi32 ((int) bits))); }
    VELTRANE_AVX_INLINE static Float8 zero() noexcept { return Float8 (_mm256_setzero_ps()); }

    VELTRANE_AVX_INLINE friend Float8 operator+ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_add_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE friend Float8 operator- (Float8 a, Float8 b) noexcept { return Float8 (_mm256_sub_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE friend Float8 operator* (Float8 a, Float8 b) noexcept { return Float8 (_mm256_mul_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE friend Float8 operator/ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_div_ps (a.value, b.value)); }

    /** With a NaN in a lane the result is that lane of b, as with Float4. */
    VELTRANE_AVX_INLINE static Float8 min (Float8 a, Float8 b) noexcept { return Float8 (_mm256_min_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE static Float8 max (Float8 a, Float8 b) noexcept { return Float8 (_mm256_max_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE static Float8 abs (Float8 a) noexcept { return bitAnd (a, broadcastBits (0x7fffffffu)); }

    /** Comparisons as Float4's (ordered: false for NaN), giving lane masks. */
    VELTRANE_AVX_INLINE static Float8 lessThan (Float8 a, Float8 b) noexcept { return Float8 (_mm256_cmp_ps (a.value, b.value, _CMP_LT_OS)); }
    VELTRANE_AVX_INLINE static Float8 lessThanOrEqual (Float8 a, Float8 b) noexcept { return Float8 (_mm256_cmp_ps (a.value, b.value, _CMP_LE_OS)); }

    /** Lane-wise mask ? a : b, for masks from the comparisons. */
    VELTRANE_AVX_INLINE static Float8 select (Float8 mask, Float8 a, Float8 b) noexcept
    {
        return Float8 (_mm256_or_ps (_mm256_and_ps (mask.value, a.value), _mm256_andnot_ps (mask.value, b.value)));
    }
    VELTRANE_AVX_INLINE static Float8 bitAnd (Float8 a, Float8 b) noexcept { return Float8 (_mm256_and_ps (a.value, b.value)); }
    VELTRANE_AVX_INLINE static Float8 bitOr (Float8 a, Float8 b) noexcept { return Float8 (_mm256_or_ps (a.value, b.value)); }

    VELTRANE_AVX_INLINE static Float8 bitsAsIntToFloat (Float8 a) noexcept { return Float8 (_mm256_cvtepi32_ps (_mm256_castps_si256 (a.value))); }
    VELTRANE_AVX_INLINE static Float8 truncateToIntBits (Float8 a) noexcept { return Float8 (_mm256_castsi256_ps (_mm256_cvttps_epi32 (a.value))); }
    VELTRANE_AVX_INLINE static Float8 truncate (Float8 a) noexcept { return Float8 (_mm256_cvtepi32_ps (_mm256_cvttps_epi32 (a.value))); }

    /** Within each half: (a0, a1, b0, b1), (a2, a3, b2, b3), (a1, a0, a3, a2). */
    VELTRANE_AVX_INLINE static Float8 lowPairs (Float8 a, Float8 b) noexcept { return Float8 (_mm256_shuffle_ps (a.value, b.value, _MM_SHUFFLE (1, 0, 1, 0))); }
    VELTRANE_AVX_INLINE static Float8 highPairs (Float8 a, Float8 b) noexcept { return Float8 (_mm256_shuffle_ps (a.value, b.value, _MM_SHUFFLE (3, 2, 3, 2))); }
    VELTRANE_AVX_INLINE static Float8 swapPairs (Float8 a) noexcept { return Float8 (_mm256_permute_ps (a.value, _MM_SHUFFLE (2, 3, 0, 1))); }
};
#endif
} // namespace DSP::Simd
