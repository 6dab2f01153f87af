/*
 * Checks that the AVX versions of the two unlinked passes give exactly the bits of the SSE2
 * versions, over several curves, mono and stereo, run lengths around the passes' step sizes, and
 * inputs that include zeros, tiny values, huge values and non-finite ones. PassesRun calls
 * computeTargets and then applyGains. The targets of the first call feed the second, and the
 * meters and gains are updated in place. A second test checks that a mono run writes nothing to
 * the right channels.
 */
#include "dsp/UnlinkedDynamicsPasses.h"
#include "dsp/AvxSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using DSP::Simd::Float4;
using DualBandDynamics::GainComputer;
using DualBandDynamics::UnlinkedDynamicsPasses;

namespace
{
// An empty run's vectors have no storage (null data), which memcmp must not be given.
bool sameBits (const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp (a, b, bytes) == 0; }

/** Band samples from silence and below the detector's 1e-8 floor up to far above full scale,
        both signs; with `nonFinite`, a few infinities and NaNs among them. */
std::vector<Float4> bands (int count, unsigned seed, bool nonFinite)
{
    // Seeded, so every case is repeatable and both runs of a case get identical bands.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);
    // With a mantissa in [1, 2), magnitudes run from 2^-32 up to just under 2^5 = 32. For example,
    // 1.5 × 2^-32 ≈ 3.5e-10 lies below the 1e-8 floor.
    std::uniform_int_distribution<int> exponent (-32, 4);
    std::vector<Float4> v ((size_t) count);
    for (auto& x : v)
    {
        float lane[4];
        for (auto& s : lane)
        {
            // One value in 16 is zero. With nonFinite, another one in 16 is a NaN or minus
            // infinity. When nonFinite is off, kind 1 falls through to a finite value.
            const auto kind = rng() % 16;
            if (kind == 0)
                s = 0.0f;
            else if (nonFinite && kind == 1)
                s = rng() % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
            else
                s = std::ldexp (mantissa (rng), exponent (rng)) * (rng() % 2 == 0 ? 1.0f : -1.0f);
        }
        x = Float4::load (lane);
    }
    return v;
}

/** One run through passes 2 and 3 on SSE2 or AVX: the meters, targets, gains and channels. */
struct PassesRun
{
    // Meters and gains start from fixed, non-zero values, so both runs continue from the same
    // existing state rather than from zero.
    UnlinkedDynamicsPasses::Meters meters { Float4 (0.5f, 0.0f, 0.25f, 0.0f), Float4 (0.1f, 0.1f, 0.2f, 0.2f) };
    std::vector<Float4> targets;
    // Mixes a cut, a boost, zero and a deep cut across the four lanes.
    Float4 gains { -3.0f, 2.0f, 0.0f, -40.0f };
    std::vector<float> left, right, dryLeft, dryRight;

    PassesRun (const GainComputer& curve, const std::vector<Float4>& lows, const std::vector<Float4>& highs, bool stereo, bool avx)
        : targets (lows.size())
        , left (lows.size())
        , right (lows.size())
        , dryLeft (lows.size())
        , dryRight (lows.size())
    {
        const int n = (int) lows.size();
        // Fills one target per sample and updates the meters; applyGains then reads the same
        // targets.
        UnlinkedDynamicsPasses::computeTargets (curve, lows.data(), highs.data(), n, stereo, avx, meters, targets.data());
        // The five leading numbers are fixed and the same for both runs. Mono passes null right
        // and dry-right pointers.
        const UnlinkedDynamicsPasses::Output output { 0.9f, 0.999f, 0.7f, 1.0f, 1.8f, left.data(), stereo ? right.data() : nullptr, dryLeft.data(), stereo ? dryRight.data() : nullptr };
        UnlinkedDynamicsPasses::applyGains (targets.data(), lows.data(), highs.data(), n, avx, gains, output);
    }
};

void expectSameBits (const PassesRun& a, const PassesRun& b)
{
    EXPECT_TRUE (sameBits (&a.meters, &b.meters, sizeof (a.meters)));
    EXPECT_TRUE (sameBits (&a.gains, &b.gains, sizeof (Float4)));
    EXPECT_TRUE (sameBits (a.targets.data(), b.targets.data(), sizeof (Float4) * a.targets.size()));
    // Walks the four channel vectors through pointers to members, so each one gets its own check.
    for (auto channel : { &PassesRun::left, &PassesRun::right, &PassesRun::dryLeft, &PassesRun::dryRight })
        EXPECT_TRUE (sameBits ((a.*channel).data(), (b.*channel).data(), sizeof (float) * (a.*channel).size()));
}
} // namespace

TEST (UnlinkedDynamicsPasses, AvxPassesMatchTheSse2PassesBitForBit)
{
    // Without AVX both runs would take the same path, so the comparison would prove nothing.
    if (! DSP::Simd::AvxSupport::isAvailable())
        GTEST_SKIP() << "this processor has no AVX";

    struct Curve
    {
        const char* name;
        float threshold, ratio, knee;
        bool expand, up;
    };
    const Curve curves[] = {
        { "compress down, soft knee", -18.0f, 3.0f, 6.0f, false, false },
        { "compress up, soft knee", -30.0f, 4.0f, 12.0f, false, true },
        { "expand down, hard knee", -40.0f, 2.0f, 0.0f, true, false },
        { "expand up at the +48 dB cap", -60.0f, 20.0f, 3.0f, true, true },
    };

    // Run lengths around the passes' two-sample and four-sample steps, and a whole run.
    unsigned seed = 1;
    for (const auto& c : curves)
        for (bool stereo : { false, true })
            for (int length : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 64 })
                for (bool nonFinite : { false, true })
                {
                    SCOPED_TRACE (std::string (c.name) + (stereo ? ", stereo, " : ", mono, ") + std::to_string (length) + (nonFinite ? " samples, some not finite" : " samples"));
                    // The seed is advanced twice per case, so lows differ from highs and no two
                    // cases share inputs.
                    const auto curve = GainComputer::fromParameters (c.threshold, c.ratio, c.knee, c.expand, c.up);
                    const auto lows = bands (length, seed++, nonFinite), highs = bands (length, seed++, nonFinite);
                    expectSameBits (PassesRun (curve, lows, highs, stereo, true), PassesRun (curve, lows, highs, stereo, false));
                }
}

TEST (UnlinkedDynamicsPasses, MonoLeavesTheRightChannelsAlone)
{
    // Runs SSE2 first, then AVX if present; without AVX the SSE2 run simply happens twice.
    for (bool avx : { false, DSP::Simd::AvxSupport::isAvailable() })
    {
        const auto curve = GainComputer::fromParameters (-18.0f, 3.0f, 6.0f, false, false);
        const auto lows = bands (13, 5, false), highs = bands (13, 6, false);
        const PassesRun run (curve, lows, highs, false, avx);
        for (size_t i = 0; i < lows.size(); ++i)
        {
            // The right vectors were zeroed at construction and never handed to the passes, so
            // they must stay zero.
            EXPECT_EQ (run.right[i], 0.0f);
            EXPECT_EQ (run.dryRight[i], 0.0f);
            // In mono, the dry left sample must equal the third lane of low plus high, with both
            // float values added as they are.
            EXPECT_EQ (run.dryLeft[i], lows[i].get<2>() + highs[i].get<2>());
        }
    }
}
