/*
 * Tests the crossover's coefficient record and the four-lane filter that splits its input into a
 * low and a high band. A fresh record passes signal through with cutoff -1. Update returns whether
 * it recomputed: it must on the first call and after invalidate, and must not for a tiny cutoff
 * move. The helpers build a filter with one record on both lane pairs and measure band gains with
 * a steady sine. The checks cover clamping, the exact single-precision formulas, band levels, the
 * flat magnitude of the summed bands and the independence of lanes 0-1 from lanes 2-3.
 */
#include "dsp/CrossoverCoefficients.h"
#include "dsp/CrossoverFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using DSP::Simd::Float4;
using DualBandDynamics::CrossoverCoefficients;
using DualBandDynamics::CrossoverFilter;

namespace
{
// Exact equality of the cutoff and all ten coefficients, for records that must come from identical
// inputs.
bool sameCoefficients (const CrossoverCoefficients& a, const CrossoverCoefficients& b)
{
    return a.cutoff == b.cutoff && a.lowB0 == b.lowB0 && a.lowB1 == b.lowB1 && a.lowB2 == b.lowB2 && a.lowA1 == b.lowA1
           && a.lowA2 == b.lowA2 && a.highB0 == b.highB0 && a.highB1 == b.highB1 && a.highB2 == b.highB2
           && a.highA1 == b.highA1 && a.highA2 == b.highA2;
}

// setCoefficients takes one record per lane pair; passing the same record twice gives all four
// lanes the same split.
CrossoverFilter filterFor (float cutoff, double sampleRate)
{
    CrossoverCoefficients c;
    c.update (cutoff, sampleRate);
    CrossoverFilter f;
    f.setCoefficients (c, c);
    return f;
}

/** Gain in dB of each band for a steady sine, measured after the filter has settled. */
void bandGainsDb (double sampleRate, float cutoff, double frequency, double& lowDb, double& highDb)
{
    auto filter = filterFor (cutoff, sampleRate);
    // One second of output is discarded while the filter settles, then one second is measured,
    // 44100 samples each at 44.1 kHz.
    const int settle = (int) sampleRate, measure = (int) sampleRate;
    double lowSum = 0.0, highSum = 0.0, inSum = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        Float4 low, high;
        // All four lanes get the same sample; only lane 0 is read.
        filter.process (Float4::broadcast (x), low, high);
        if (i >= settle)
        {
            inSum += (double) x * x;
            lowSum += (double) low.get<0>() * low.get<0>();
            highSum += (double) high.get<0>() * high.get<0>();
        }
    }
    // A power ratio in dB; a band carrying a quarter of the input power reads 10 * log10 (0.25) =
    // -6.02.
    lowDb = 10.0 * std::log10 (lowSum / inSum);
    highDb = 10.0 * std::log10 (highSum / inSum);
}
} // namespace

TEST (CrossoverCoefficients, FreshRecordPassesThroughUntilTheFirstUpdate)
{
    CrossoverCoefficients c;
    // -1 lies below the clamped range of 20 to 2000 Hz, so no computed record can carry it.
    EXPECT_EQ (c.cutoff, -1.0f);
    EXPECT_EQ (c.lowB0, 1.0f);
    EXPECT_EQ (c.highB0, 1.0f);
    // With b0 at 1 and every other term 0, both sections give out exactly what comes in.
    EXPECT_EQ (c.lowB1 + c.lowB2 + c.lowA1 + c.lowA2 + c.highB1 + c.highB2 + c.highA1 + c.highA2, 0.0f);

    EXPECT_TRUE (c.update (220.0f, 44100.0)); // the first update always computes
    EXPECT_EQ (c.cutoff, 220.0f);
    EXPECT_NE (c.lowB0, 1.0f);

    // After invalidate, the same cutoff computes again.
    c.invalidate();
    EXPECT_TRUE (c.update (220.0f, 44100.0));
}

TEST (CrossoverCoefficients, CutoffIsClampedAndSmallMovesAreIgnored)
{
    struct Case
    {
        float requested;
        float used;
    };
    // 19 and -5 Hz clamp up to 20, 2500 clamps down to 2000, and in-range values are used as
    // given.
    const Case cases[] = { { 19.0f, 20.0f }, { -5.0f, 20.0f }, { 2500.0f, 2000.0f }, { 2000.0f, 2000.0f }, { 700.0f, 700.0f } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.requested);
        CrossoverCoefficients requested, expected;
        requested.update (k.requested, 48000.0);
        expected.update (k.used, 48000.0);
        EXPECT_TRUE (sameCoefficients (requested, expected));
    }

    CrossoverCoefficients c;
    c.update (1000.0f, 48000.0);
    const auto before = c;
    // A 0.0009 Hz move returns false and leaves every field bit for bit the same; a 0.002 Hz move
    // recomputes and stores the new cutoff.
    EXPECT_FALSE (c.update (1000.0009f, 48000.0));
    EXPECT_TRUE (sameCoefficients (c, before));
    EXPECT_TRUE (c.update (1000.002f, 48000.0));
    EXPECT_EQ (c.cutoff, 1000.002f);
}

TEST (CrossoverCoefficients, SectionFormulasInSinglePrecision)
{
    CrossoverCoefficients c;
    c.update (220.0f, 44100.0);
    // Exact equality means update must compute in float in this same order. Here w0 = 220 * 2π /
    // 44100 ≈ 0.0313, and alpha = sin (w0) * √2 / 2, a Q of 1/√2.
    const float w0 = 220.0f * 6.2831855f / 44100.0f;
    const float cs = std::cos (w0), alpha = std::sin (w0) * 1.4142135f * 0.5f, a0 = 1.0f + alpha;
    EXPECT_EQ (c.lowB0, (1.0f - cs) * 0.5f / a0);
    EXPECT_EQ (c.lowB1, (1.0f - cs) / a0);
    EXPECT_EQ (c.lowB2, c.lowB0);
    EXPECT_EQ (c.highB0, 0.5f * (1.0f + cs) / a0);
    EXPECT_EQ (c.highB1, -(1.0f + cs) / a0);
    EXPECT_EQ (c.highB2, c.highB0);
    EXPECT_EQ (c.lowA1, -2.0f * cs / a0);
    EXPECT_EQ (c.lowA2, (1.0f - alpha) / a0);
    EXPECT_EQ (c.highA1, c.lowA1);
    EXPECT_EQ (c.highA2, c.lowA2);
}

// With a 220 Hz cutoff, each band is 6.02 dB down at the cutoff. About three octaves away, the
// stopband reads -52.7 dB (low band at 1000 Hz) and -51.5 dB (high band at 50 Hz), within 0.1 dB.
TEST (CrossoverFilter, BandMagnitudesOfTheLinkwitzRileySplit)
{
    struct Case
    {
        double frequency;
        double lowDb, highDb; // NaN: not checked
    };
    const double any = std::nan ("");
    const Case cases[] = {
        { 220.0, -6.02, -6.02 },
        { 1000.0, -52.7, any },
        { 50.0, any, -51.5 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.frequency);
        double lowDb = 0.0, highDb = 0.0;
        bandGainsDb (44100.0, 220.0f, k.frequency, lowDb, highDb);
        if (! std::isnan (k.lowDb))
        {
            EXPECT_NEAR (lowDb, k.lowDb, 0.1);
        }
        if (! std::isnan (k.highDb))
        {
            EXPECT_NEAR (highDb, k.highDb, 0.1);
        }
    }
}

TEST (CrossoverFilter, BandsSumToAnAllPass)
{
    // Single-precision coefficients of a section tuned to 20 Hz at 48 kHz leave its DC gain a
    // little off, so the lowest cut-off is flat to within a few tenths of a dB only.
    const std::pair<float, double> cases[] = { { 20.0f, 0.2 }, { 220.0f, 0.005 }, { 2000.0f, 0.001 } };
    for (const auto& [cutoff, tolerance] : cases)
    {
        SCOPED_TRACE (cutoff);
        constexpr int order = 15, size = 1 << order;
        auto filter = filterFor (cutoff, 48000.0);
        // Twice the transform size because JUCE's frequency-only transform works in place on 2 *
        // size floats; the zero tail is its working space.
        std::vector<float> sum (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            Float4 low, high;
            filter.process (Float4::broadcast (i == 0 ? 1.0f : 0.0f), low, high);
            sum[(size_t) i] = (low + high).get<0>();
        }

        // Flat magnitude ...
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (sum.data(), true);
        // DC in bin 0 is skipped, and so is Nyquist at size / 2.
        for (int bin = 1; bin < size / 2; ++bin)
            ASSERT_NEAR (20.0 * std::log10 (sum[(size_t) bin]), 0.0, tolerance) << "bin " << bin;

        // ... but not the impulse itself: the phase depends on frequency.
        auto again = filterFor (cutoff, 48000.0);
        Float4 low, high;
        again.process (Float4::broadcast (1.0f), low, high);
        // An identity sum would return 1 for this first sample; less than 0.999 shows the impulse
        // is spread over later samples.
        EXPECT_LT ((low + high).get<0>(), 0.999f);
    }
}

// Lanes 0 and 1 use record a and lanes 2 and 3 use b. Each lane must match, bit for bit, a filter
// given that record alone and the same input. Lane 2's input dl is matched in onlyB's lane 0, and
// lane 3's dr in its lane 1.
TEST (CrossoverFilter, EachLanePairFollowsItsOwnCoefficientsAndState)
{
    CrossoverCoefficients a, b;
    a.update (150.0f, 48000.0);
    b.update (1500.0f, 48000.0);

    CrossoverFilter both, onlyA, onlyB;
    both.setCoefficients (a, b);
    onlyA.setCoefficients (a, a);
    onlyB.setCoefficients (b, b);

    for (int i = 0; i < 500; ++i)
    {
        const float l = (float) std::sin (i * 0.1), r = (float) std::cos (i * 0.37), dl = (float) std::sin (i * 0.05), dr = 0.3f;
        Float4 low, high, lowA, highA, lowB, highB;
        both.process (Float4 (l, r, dl, dr), low, high);
        onlyA.process (Float4 (l, r, l, r), lowA, highA);
        onlyB.process (Float4 (dl, dr, dl, dr), lowB, highB);
        ASSERT_EQ (low.get<0>(), lowA.get<0>());
        ASSERT_EQ (high.get<1>(), highA.get<1>());
        ASSERT_EQ (low.get<2>(), lowB.get<0>());
        ASSERT_EQ (high.get<3>(), highB.get<1>());
    }

    // Clearing one pair leaves the other as it was.
    const auto kept = both.s1[0].get<2>();
    both.resetLanes01();
    EXPECT_EQ (both.s1[0].get<0>(), 0.0f);
    EXPECT_EQ (both.s1[0].get<2>(), kept);
    EXPECT_TRUE (both.lanes01AreFinite());

    // A NaN planted in lane 2 of s2[3] fails only the check for lanes 2 and 3, and resetLanes23
    // clears it.
    both.s2[3] = Float4 (0.0f, 0.0f, std::nanf (""), 0.0f);
    EXPECT_TRUE (both.lanes01AreFinite());
    EXPECT_FALSE (both.lanes23AreFinite());
    both.resetLanes23();
    EXPECT_TRUE (both.lanes23AreFinite());
}
