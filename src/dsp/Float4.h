#pragma once

#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && ! defined(VELTRANE_SCALAR_FLOAT4)
    #define VELTRANE_FLOAT4_SSE2 1
    #include <emmintrin.h>
#else
    #define VELTRANE_FLOAT4_SSE2 0
#endif

/** For the small vector functions and the formulas built on them: always inlined. Besides
    speed, this keeps a translation unit compiled with AVX flags (the AVX kernels) from emitting
    an out-of-line copy of a shared function that the linker could pick for code that runs on
    processors without AVX. */
#if defined(__GNUC__) || defined(__clang__)
    #define VELTRANE_SIMD_INLINE inline __attribute__ ((always_inline))
#else
    #define VELTRANE_SIMD_INLINE inline
#endif

namespace DSP::Simd
{
/**
        Four single-precision lanes processed together: the vector type of the dynamics engine.

        The signal chain carries a stereo pair as (left, right, left, right) or two stereo pairs side
        by side. Every operation works lane by lane with exactly the IEEE single-precision result of
        the same scalar operation, so a lane computes bit for bit what scalar code would.

        On x86-64 it wraps an SSE2 register; elsewhere it holds four plain floats. A comparison
        yields a mask (all bits set in the lanes where it holds) for select() and the bitwise
        operations. Value type, no state, usable on any thread.
    */
struct Float4
{
#if VELTRANE_FLOAT4_SSE2
    using Native = __m128;
#else
    struct Native
    {
        float lane[4];
    };
#endif

    Native value;

    /** All lanes zero. */
    Float4() noexcept;
    VELTRANE_SIMD_INLINE explicit Float4 (Native v) noexcept
        : value (v)
    {
    }
    Float4 (float l0, float l1, float l2, float l3) noexcept;

    /** All lanes zero (as the default constructor). */
    static Float4 zero() noexcept;
    /** The same value in all four lanes. */
    static Float4 broadcast (float x) noexcept;
    /** The same 32-bit pattern in all four lanes. */
    static Float4 broadcastBits (std::uint32_t bits) noexcept;
    /** Four 32-bit patterns, lane 0 first (for masks). */
    static Float4 fromBits (std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) noexcept;
    /** Four consecutive floats (any alignment). */
    static Float4 load (const float* source) noexcept;
    /** Writes the four lanes to consecutive floats (any alignment). */
    void store (float* destination) const noexcept;

    /** One lane, by a constant index. */
    template <int index>
    float get() const noexcept;
    VELTRANE_SIMD_INLINE float lane0() const noexcept { return get<0>(); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept;
    friend Float4 operator- (Float4 a, Float4 b) noexcept;
    friend Float4 operator* (Float4 a, Float4 b) noexcept;
    friend Float4 operator/ (Float4 a, Float4 b) noexcept;

    /** Lane-wise minimum and maximum; with a NaN in a lane the result is that lane of b. */
    static Float4 min (Float4 a, Float4 b) noexcept;
    static Float4 max (Float4 a, Float4 b) noexcept;
    /** Clears the sign bits. */
    static Float4 abs (Float4 a) noexcept;

    /** Comparisons: a mask with all bits set where the relation holds (false for NaN). */
    static Float4 lessThan (Float4 a, Float4 b) noexcept;
    static Float4 lessThanOrEqual (Float4 a, Float4 b) noexcept;
    static Float4 greaterThan (Float4 a, Float4 b) noexcept;
    static Float4 greaterThanOrEqual (Float4 a, Float4 b) noexcept;
    /** Mask of the lanes holding a finite value (not NaN, not infinite). */
    static Float4 isFinite (Float4 a) noexcept;

    /** Lane-wise mask ? a : b. */
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept;
    static Float4 bitAnd (Float4 a, Float4 b) noexcept;
    static Float4 bitOr (Float4 a, Float4 b) noexcept;
    /** The sign bits of the four lanes as bits 0 to 3 of an int (a mask's set lanes). */
    static int signBits (Float4 a) noexcept;

    /** The bit pattern of each lane read as a signed 32-bit integer, converted to float. */
    static Float4 bitsAsIntToFloat (Float4 a) noexcept;
    /** Each lane converted to a signed 32-bit integer by truncation, returned as a bit pattern. */
    static Float4 truncateToIntBits (Float4 a) noexcept;
    /** Each lane truncated towards zero, as a float (|a| below 2^31). */
    static Float4 truncate (Float4 a) noexcept;

    /** (a0, a1, b0, b1): the low pairs of two vectors. */
    static Float4 lowPairs (Float4 a, Float4 b) noexcept;
    /** (a2, a3, b2, b3): the high pairs of two vectors. */
    static Float4 highPairs (Float4 a, Float4 b) noexcept;
    /** (a0, a1, b2, b3): the low pair of one vector with the high pair of another. */
    static Float4 splicePairs (Float4 a, Float4 b) noexcept;
    /** (a1, a0, a3, a2): each pair swapped. */
    static Float4 swapPairs (Float4 a) noexcept;
    /** (a0, a2, b0, b2) and (a1, a3, b1, b3): the even and the odd lanes of two vectors. */
    static Float4 evenLanes (Float4 a, Float4 b) noexcept;
    static Float4 oddLanes (Float4 a, Float4 b) noexcept;
};

//==============================================================================
#if VELTRANE_FLOAT4_SSE2
VELTRANE_SIMD_INLINE Float4::Float4() noexcept
    : value (_mm_setzero_ps())
{
}
VELTRANE_SIMD_INLINE Float4::Float4 (float l0, float l1, float l2, float l3) noexcept
    : value (_mm_setr_ps (l0, l1, l2, l3))
{
}
VELTRANE_SIMD_INLINE Float4 Float4::zero() noexcept { return Float4 (_mm_setzero_ps()); }
VELTRANE_SIMD_INLINE Float4 Float4::broadcast (float x) noexcept { return Float4 (_mm_set1_ps (x)); }
VELTRANE_SIMD_INLINE Float4 Float4::broadcastBits (std::uint32_t bits) noexcept { return Float4 (_mm_castsi128_ps (_mm_set1_epi32 ((int) bits))); }
VELTRANE_SIMD_INLINE Float4 Float4::fromBits (std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) noexcept
{
    return Float4 (_mm_castsi128_ps (_mm_setr_epi32 ((int) b0, (int) b1, (int) b2, (int) b3)));
}
VELTRANE_SIMD_INLINE Float4 Float4::load (const float* source) noexcept { return Float4 (_mm_loadu_ps (source)); }
VELTRANE_SIMD_INLINE void Float4::store (float* destination) const noexcept { _mm_storeu_ps (destination, value); }

template <int index>
VELTRANE_SIMD_INLINE float Float4::get() const noexcept
{
    static_assert (index >= 0 && index < 4, "lane index out of range");
    if constexpr (index == 0)
        return _mm_cvtss_f32 (value);
    else
        return _mm_cvtss_f32 (_mm_shuffle_ps (value, value, _MM_SHUFFLE (index, index, index, index)));
}

VELTRANE_SIMD_INLINE Float4 operator+ (Float4 a, Float4 b) noexcept { return Float4 (_mm_add_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 operator- (Float4 a, Float4 b) noexcept { return Float4 (_mm_sub_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 operator* (Float4 a, Float4 b) noexcept { return Float4 (_mm_mul_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 operator/ (Float4 a, Float4 b) noexcept { return Float4 (_mm_div_ps (a.value, b.value)); }

VELTRANE_SIMD_INLINE Float4 Float4::min (Float4 a, Float4 b) noexcept { return Float4 (_mm_min_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::max (Float4 a, Float4 b) noexcept { return Float4 (_mm_max_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::abs (Float4 a) noexcept { return Float4 (_mm_and_ps (a.value, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)))); }

VELTRANE_SIMD_INLINE Float4 Float4::lessThan (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmplt_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::lessThanOrEqual (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmple_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::greaterThan (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmpgt_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::greaterThanOrEqual (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmpge_ps (a.value, b.value)); }

VELTRANE_SIMD_INLINE Float4 Float4::isFinite (Float4 a) noexcept
{
    // x - x is 0 for every finite x and NaN for infinities and NaN; NaN compares unordered.
    const auto difference = _mm_sub_ps (a.value, a.value);
    return Float4 (_mm_cmpord_ps (difference, difference));
}

VELTRANE_SIMD_INLINE Float4 Float4::select (Float4 mask, Float4 a, Float4 b) noexcept
{
    return Float4 (_mm_or_ps (_mm_and_ps (mask.value, a.value), _mm_andnot_ps (mask.value, b.value)));
}

VELTRANE_SIMD_INLINE Float4 Float4::bitAnd (Float4 a, Float4 b) noexcept { return Float4 (_mm_and_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::bitOr (Float4 a, Float4 b) noexcept { return Float4 (_mm_or_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE int Float4::signBits (Float4 a) noexcept { return _mm_movemask_ps (a.value); }

VELTRANE_SIMD_INLINE Float4 Float4::bitsAsIntToFloat (Float4 a) noexcept { return Float4 (_mm_cvtepi32_ps (_mm_castps_si128 (a.value))); }
VELTRANE_SIMD_INLINE Float4 Float4::truncateToIntBits (Float4 a) noexcept { return Float4 (_mm_castsi128_ps (_mm_cvttps_epi32 (a.value))); }
VELTRANE_SIMD_INLINE Float4 Float4::truncate (Float4 a) noexcept { return Float4 (_mm_cvtepi32_ps (_mm_cvttps_epi32 (a.value))); }

VELTRANE_SIMD_INLINE Float4 Float4::lowPairs (Float4 a, Float4 b) noexcept { return Float4 (_mm_movelh_ps (a.value, b.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::highPairs (Float4 a, Float4 b) noexcept { return Float4 (_mm_movehl_ps (b.value, a.value)); }
VELTRANE_SIMD_INLINE Float4 Float4::splicePairs (Float4 a, Float4 b) noexcept { return Float4 (_mm_shuffle_ps (a.value, b.value, _MM_SHUFFLE (3, 2, 1, 0))); }
VELTRANE_SIMD_INLINE Float4 Float4::swapPairs (Float4 a) noexcept { return Float4 (_mm_shuffle_ps (a.value, a.value, _MM_SHUFFLE (2, 3, 0, 1))); }
VELTRANE_SIMD_INLINE Float4 Float4::evenLanes (Float4 a, Float4 b) noexcept { return Float4 (_mm_shuffle_ps (a.value, b.value, _MM_SHUFFLE (2, 0, 2, 0))); }
VELTRANE_SIMD_INLINE Float4 Float4::oddLanes (Float4 a, Float4 b) noexcept { return Float4 (_mm_shuffle_ps (a.value, b.value, _MM_SHUFFLE (3, 1, 3, 1))); }

#else
//==============================================================================
namespace Float4Detail
{
    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    inline float floatOf (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    inline float maskOf (bool condition) noexcept { return floatOf (condition ? 0xffffffffu : 0u); }

    template <typename Function>
    inline Float4 map (Float4 a, Function&& f) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.value.lane[i] = f (a.value.lane[i]);
        return r;
    }

    template <typename Function>
    inline Float4 map (Float4 a, Float4 b, Function&& f) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.value.lane[i] = f (a.value.lane[i], b.value.lane[i]);
        return r;
    }
} // namespace Float4Detail

inline Float4::Float4() noexcept
    : value { { 0.0f, 0.0f, 0.0f, 0.0f } }
{
}
inline Float4::Float4 (float l0, float l1, float l2, float l3) noexcept
    : value { { l0, l1, l2, l3 } }
{
}
inline Float4 Float4::zero() noexcept { return Float4(); }
inline Float4 Float4::broadcast (float x) noexcept { return Float4 (x, x, x, x); }
inline Float4 Float4::broadcastBits (std::uint32_t bits) noexcept { return broadcast (Float4Detail::floatOf (bits)); }
inline Float4 Float4::fromBits (std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) noexcept
{
    return Float4 (Float4Detail::floatOf (b0), Float4Detail::floatOf (b1), Float4Detail::floatOf (b2), Float4Detail::floatOf (b3));
}
inline Float4 Float4::load (const float* source) noexcept { return Float4 (source[0], source[1], source[2], source[3]); }
inline void Float4::store (float* destination) const noexcept { std::memcpy (destination, value.lane, sizeof (value.lane)); }

template <int index>
inline float Float4::get() const noexcept
{
    static_assert (index >= 0 && index < 4, "lane index out of range");
    return value.lane[index];
}

inline Float4 operator+ (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x + y; });
}
inline Float4 operator- (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x - y; });
}
inline Float4 operator* (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x * y; });
}
inline Float4 operator/ (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x / y; });
}

inline Float4 Float4::min (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x < y ? x : y; });
}
inline Float4 Float4::max (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return x > y ? x : y; });
}
inline Float4 Float4::abs (Float4 a) noexcept
{
    return Float4Detail::map (a, [] (float x)
        { return Float4Detail::floatOf (Float4Detail::bitsOf (x) & 0x7fffffffu); });
}

inline Float4 Float4::lessThan (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::maskOf (x < y); });
}
inline Float4 Float4::lessThanOrEqual (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::maskOf (x <= y); });
}
inline Float4 Float4::greaterThan (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::maskOf (x > y); });
}
inline Float4 Float4::greaterThanOrEqual (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::maskOf (x >= y); });
}

inline Float4 Float4::isFinite (Float4 a) noexcept
{
    return Float4Detail::map (a, [] (float x)
        { return Float4Detail::maskOf (x - x == 0.0f); });
}

inline Float4 Float4::select (Float4 mask, Float4 a, Float4 b) noexcept
{
    return bitOr (bitAnd (mask, a), Float4Detail::map (mask, b, [] (float m, float y)
                                        { return Float4Detail::floatOf (~Float4Detail::bitsOf (m) & Float4Detail::bitsOf (y)); }));
}

inline Float4 Float4::bitAnd (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::floatOf (Float4Detail::bitsOf (x) & Float4Detail::bitsOf (y)); });
}

inline Float4 Float4::bitOr (Float4 a, Float4 b) noexcept
{
    return Float4Detail::map (a, b, [] (float x, float y)
        { return Float4Detail::floatOf (Float4Detail::bitsOf (x) | Float4Detail::bitsOf (y)); });
}

inline int Float4::signBits (Float4 a) noexcept
{
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        if ((Float4Detail::bitsOf (a.value.lane[i]) & 0x80000000u) != 0)
            bits |= 1 << i;
    return bits;
}

inline Float4 Float4::bitsAsIntToFloat (Float4 a) noexcept
{
    return Float4Detail::map (a, [] (float x)
        { return (float) (std::int32_t) Float4Detail::bitsOf (x); });
}

inline Float4 Float4::truncateToIntBits (Float4 a) noexcept
{
    return Float4Detail::map (a, [] (float x)
        { return Float4Detail::floatOf ((std::uint32_t) (std::int32_t) x); });
}

inline Float4 Float4::truncate (Float4 a) noexcept
{
    return Float4Detail::map (a, [] (float x)
        { return (float) (std::int32_t) x; });
}

inline Float4 Float4::lowPairs (Float4 a, Float4 b) noexcept { return Float4 (a.value.lane[0], a.value.lane[1], b.value.lane[0], b.value.lane[1]); }
inline Float4 Float4::highPairs (Float4 a, Float4 b) noexcept { return Float4 (a.value.lane[2], a.value.lane[3], b.value.lane[2], b.value.lane[3]); }
inline Float4 Float4::splicePairs (Float4 a, Float4 b) noexcept { return Float4 (a.value.lane[0], a.value.lane[1], b.value.lane[2], b.value.lane[3]); }
inline Float4 Float4::swapPairs (Float4 a) noexcept { return Float4 (a.value.lane[1], a.value.lane[0], a.value.lane[3], a.value.lane[2]); }
inline Float4 Float4::evenLanes (Float4 a, Float4 b) noexcept { return Float4 (a.value.lane[0], a.value.lane[2], b.value.lane[0], b.value.lane[2]); }
inline Float4 Float4::oddLanes (Float4 a, Float4 b) noexcept { return Float4 (a.value.lane[1], a.value.lane[3], b.value.lane[1], b.value.lane[3]); }
#endif
} // namespace DSP::Simd
