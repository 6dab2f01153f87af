/*
 * Checks that the four-lane Float4 type gives exactly the scalar float results in every lane. It
 * also checks that the vector fast log2 and pow2 reproduce the scalar ReferenceDynamics versions
 * bit for bit while staying close to std::log2 and std::exp2. The helpers read lanes back through
 * store and compare raw bit patterns copied with memcpy. That way, rounding or sign-of-zero
 * differences cannot hide behind float equality.
 */
#include "dsp/Float4.h"
#include "dsp/FastApproximations.h"
#include "dsp/ReferenceDynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using DSP::Simd::Float4;

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

std::array<float, 4> lanes (Float4 v)
{
    std::array<float, 4> out;
    v.store (out.data());
    return out;
}

std::array<std::uint32_t, 4> laneBits (Float4 v)
{
    std::array<std::uint32_t, 4> out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = bitsOf (lanes (v)[i]);
    return out;
}

/** Random values over a wide range of magnitudes, both signs. */
std::vector<float> wideValues (size_t count)
{
    // The fixed seed 7 makes the values identical on every run; magnitudes run from [1, 2) · 2^-30
    // to [1, 2) · 2^30, roughly 1e-9 to 2e9, never zero, and the parity of a raw draw picks the
    // sign.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent (-30, 30);
    std::vector<float> v (count);
    for (auto& x : v)
        x = std::ldexp (mantissa (rng), exponent (rng)) * (rng() % 2 == 0 ? 1.0f : -1.0f);
    return v;
}
} // namespace

TEST (Float4, ArithmeticIsExactlyTheScalarArithmeticPerLane)
{
    // b is four values longer so y can be loaded four elements ahead of x, pairing unrelated
    // values in each lane; the last i is 396, so b[i + 4 + 3] stays inside the 404 values.
    const auto a = wideValues (400), b = wideValues (404);
    for (size_t i = 0; i + 4 <= a.size(); i += 4)
    {
        const auto x = Float4::load (&a[i]);
        const auto y = Float4::load (&b[i + 4]);
        const auto sum = lanes (x + y), difference = lanes (x - y), product = lanes (x * y), quotient = lanes (x / y);
        const auto smaller = lanes (Float4::min (x, y)), larger = lanes (Float4::max (x, y)), magnitude = lanes (Float4::abs (x));
        for (size_t k = 0; k < 4; ++k)
        {
            const float p = a[i + k], q = b[i + 4 + k];
            ASSERT_EQ (bitsOf (sum[k]), bitsOf (p + q));
            ASSERT_EQ (bitsOf (difference[k]), bitsOf (p - q));
            ASSERT_EQ (bitsOf (product[k]), bitsOf (p * q));
            ASSERT_EQ (bitsOf (quotient[k]), bitsOf (p / q));
            // min, max and abs are compared by value rather than bits, which is exact here because
            // the inputs hold no NaN and no zero.
            ASSERT_EQ (smaller[k], std::min (p, q));
            ASSERT_EQ (larger[k], std::max (p, q));
            ASSERT_EQ (magnitude[k], std::abs (p));
        }
    }
}

TEST (Float4, ComparisonsSelectAndMasks)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Float4 x (1.0f, 2.0f, -3.0f, nan);
    const Float4 y (1.0f, 1.0f, 3.0f, 0.0f);

    // signBits packs lane k into bit k. With x = (1, 2, -3, NaN) and y = (1, 1, 3, 0), only lane 2
    // is less; lanes 0 and 2 are less-or-equal; lane 1 is greater; lanes 0 and 1 are
    // greater-or-equal. The NaN lane is false in every comparison.
    EXPECT_EQ (Float4::signBits (Float4::lessThan (x, y)), 0b0100);
    EXPECT_EQ (Float4::signBits (Float4::lessThanOrEqual (x, y)), 0b0101);
    EXPECT_EQ (Float4::signBits (Float4::greaterThan (x, y)), 0b0010);
    EXPECT_EQ (Float4::signBits (Float4::greaterThanOrEqual (x, y)), 0b0011);

    // All-ones mask lanes take x and zero lanes take y: x's 1 and -3 land in lanes 0 and 2, and
    // y's 1 and 0 in lanes 1 and 3.
    const auto picked = lanes (Float4::select (Float4::fromBits (0xffffffffu, 0u, 0xffffffffu, 0u), x, y));
    EXPECT_EQ (picked[0], 1.0f);
    EXPECT_EQ (picked[1], 1.0f);
    EXPECT_EQ (picked[2], -3.0f);
    EXPECT_EQ (picked[3], 0.0f);

    const auto inf = std::numeric_limits<float>::infinity();
    // Only lanes 0 and 2 are finite, 3.0e38 being large but finite; the next line reads sign bits
    // of plain values, where -0.0 sets bit 2 just as -1.0 sets bit 0.
    EXPECT_EQ (Float4::signBits (Float4::isFinite (Float4 (0.0f, -inf, 3.0e38f, nan))), 0b0101);
    EXPECT_EQ (Float4::signBits (Float4 (-1.0f, 1.0f, -0.0f, 0.0f)), 0b0101);
}

TEST (Float4, LaneShufflesAndBroadcasts)
{
    const Float4 a (1.0f, 2.0f, 3.0f, 4.0f), b (5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_EQ (lanes (Float4::lowPairs (a, b)), (std::array<float, 4> { 1.0f, 2.0f, 5.0f, 6.0f }));
    EXPECT_EQ (lanes (Float4::highPairs (a, b)), (std::array<float, 4> { 3.0f, 4.0f, 7.0f, 8.0f }));
    EXPECT_EQ (lanes (Float4::swapPairs (a)), (std::array<float, 4> { 2.0f, 1.0f, 4.0f, 3.0f }));
    EXPECT_EQ (lanes (Float4::splicePairs (a, b)), (std::array<float, 4> { 1.0f, 2.0f, 7.0f, 8.0f }));
    EXPECT_EQ (lanes (Float4::evenLanes (a, b)), (std::array<float, 4> { 1.0f, 3.0f, 5.0f, 7.0f }));
    EXPECT_EQ (lanes (Float4::oddLanes (a, b)), (std::array<float, 4> { 2.0f, 4.0f, 6.0f, 8.0f }));
    EXPECT_EQ (lanes (Float4::broadcast (2.5f)), (std::array<float, 4> { 2.5f, 2.5f, 2.5f, 2.5f }));
    EXPECT_EQ (lanes (Float4()), (std::array<float, 4> { 0.0f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (a.get<0>(), 1.0f);
    EXPECT_EQ (a.get<3>(), 4.0f);
    EXPECT_EQ (laneBits (Float4::broadcastBits (0x3f800000u))[2], 0x3f800000u);
}

TEST (Float4, IntegerConversions)
{
    const Float4 x (2.75f, -2.75f, 126.9f, -0.5f);
    // Truncation goes toward zero, so -2.75 becomes -2, and -0.5 becomes a zero that compares
    // equal to 0.0f whatever its sign.
    EXPECT_EQ (lanes (Float4::truncate (x)), (std::array<float, 4> { 2.0f, -2.0f, 126.0f, 0.0f }));

    // The truncated values sit as int32 in the lane bits, so they are read back by reinterpreting
    // each lane's bit pattern.
    const auto truncatedBits = laneBits (Float4::truncateToIntBits (x));
    EXPECT_EQ ((std::int32_t) truncatedBits[0], 2);
    EXPECT_EQ ((std::int32_t) truncatedBits[1], -2);

    // 1.0f has the bit pattern 0x3f800000 = 1065353216.
    EXPECT_EQ (Float4::bitsAsIntToFloat (Float4::broadcast (1.0f)).get<0>(), 1065353216.0f);
}

TEST (FastApproximations, MatchTheScalarFormulasBitForBit)
{
    // log2 over magnitudes from the detector floor to far above full scale.
    for (float x = 1.0e-8f; x < 1.0e6f; x *= 1.0137f)
    {
        // The scaled lanes put four different mantissas into each vector, and the multiplicative
        // step of 1.0137 walks about 2370 values across fourteen decades.
        const auto v = Float4 (x, x * 1.5f, x * 0.75f, x * 1.25f);
        const auto out = lanes (DualBandDynamics::FastApproximations::log2 (v));
        const auto in = lanes (v);
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (bitsOf (out[k]), bitsOf (ReferenceDynamics::fastLog2 (in[k]))) << in[k];
    }

    // 2^p over the whole range the detector uses, including below the clamp at -126.
    for (float p = -200.0f; p < 8.0f; p += 0.0173f)
    {
        // Lane 1, at -p/100, runs up to 2 while p is negative, so positive exponents get tested
        // too; lane 3 shifts p slightly off the step grid.
        const auto v = Float4 (p, -p * 0.01f, p * 0.5f, p + 0.001f);
        const auto out = lanes (DualBandDynamics::FastApproximations::pow2 (v));
        const auto in = lanes (v);
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (bitsOf (out[k]), bitsOf (ReferenceDynamics::fastPow2 (in[k]))) << in[k];
    }
}

TEST (FastApproximations, StayCloseToTheExactFunctions)
{
    for (float x = 1.0e-8f; x < 1.0e6f; x *= 1.0137f)
        ASSERT_NEAR (DualBandDynamics::FastApproximations::log2 (Float4::broadcast (x)).get<0>(), std::log2 (x), 2.0e-4f) << x;

    // This range stays above the -126 clamp, whose behaviour is checked separately below.
    for (float p = -120.0f; p < 8.0f; p += 0.0173f)
    {
        const float approx = DualBandDynamics::FastApproximations::pow2 (Float4::broadcast (p)).get<0>();
        ASSERT_NEAR (approx / std::exp2 (p), 1.0f, 1.0e-4f) << p;
    }

    // Far below the clamp the result is 2^-126, not zero or garbage.
    EXPECT_NEAR (DualBandDynamics::FastApproximations::pow2 (Float4::broadcast (-500.0f)).get<0>() / std::exp2 (-126.0f), 1.0f, 1.0e-4f);
}
