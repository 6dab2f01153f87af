/*
 * Tests the GainComputer static curve across the four compress/expand and up/down combinations and
 * the soft knee. It also covers ratio one, the clamps on targetDb with and without the correction,
 * and bit-exact agreement between the Float4 and scalar paths. Each curve is a named Curve record
 * that make turns into a computer through fromParameters. The name feeds SCOPED_TRACE, so a
 * failure shows which curve and level broke.
 */
#include "dsp/GainComputer.h"

#include <gtest/gtest.h>

#include <cstring>

using DSP::Simd::Float4;
using DualBandDynamics::GainComputer;

namespace
{
struct Curve
{
    const char* name;
    float threshold, ratio, knee;
    bool expand, up;
};

GainComputer make (const Curve& c) { return GainComputer::fromParameters (c.threshold, c.ratio, c.knee, c.expand, c.up); }
} // namespace

TEST (GainComputer, CurveValuesForTheFourCombinationsAndTheKnee)
{
    const Curve defaults { "defaults", -18.0f, 3.0f, 6.0f, false, false };
    const Curve hardKnee { "hard knee", -18.0f, 3.0f, 0.0f, false, false };
    const Curve expandDown { "expand down", -40.0f, 2.0f, 0.0f, true, false };
    const Curve compressUp { "compress up", -30.0f, 4.0f, 0.0f, false, true };
    const Curve expandUp { "expand up", -20.0f, 2.0f, 0.0f, true, true };

    struct Case
    {
        Curve curve;
        float level, gain;
    };
    // For the defaults, the knee spans -21 to -15 dB, and the expected gain is -(1 - 1/3) · e² /
    // 12, with e the dB above -21. So -15 gives -2, meeting the hard line -(2/3) · 3. The other
    // curves have hard knees. Expand down at -50 is 10 dB below -40, times ratio - 1 = 1, so -10.
    // Compress up at -50 is 20 dB below -30, times 1 - 1/4, so +15.
    const Case cases[] = {
        { defaults, -30.0f, 0.0f },
        { defaults, -21.0f, 0.0f },
        { defaults, -18.0f, -0.5f }, // -(2/3) * 3^2 / 12
        { defaults, -15.0f, -2.0f },
        { defaults, 0.0f, -12.0f },
        { hardKnee, -18.0f, 0.0f },
        { hardKnee, -17.9f, -(2.0f / 3.0f) * 0.1f },
        { expandDown, -50.0f, -10.0f },
        { expandDown, -30.0f, 0.0f },
        { compressUp, -50.0f, 15.0f },
        { compressUp, -20.0f, 0.0f },
        { expandUp, -10.0f, 10.0f },
        { expandUp, -30.0f, 0.0f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (std::string (k.curve.name) + " at " + std::to_string (k.level));
        EXPECT_NEAR (make (k.curve).gainDb (k.level), k.gain, 1.0e-5f);
    }

    // Full scale is 18 dB above the -18 threshold, and 18 · 2/3 gives the -12.
    EXPECT_NEAR (make (defaults).fullScaleGainDb(), -12.0f, 1.0e-5f);
}

TEST (GainComputer, RatioOneChangesNothingInAnyCombination)
{
    // ASSERT_EQ demands an exact zero, of either sign, at every level from -120 to 20 dB in 0.5 dB
    // steps and for all four combinations.
    for (bool expand : { false, true })
        for (bool up : { false, true })
            for (float level = -120.0f; level <= 20.0f; level += 0.5f)
                ASSERT_EQ (GainComputer::fromParameters (-30.0f, 1.0f, 6.0f, expand, up).gainDb (level), 0.0f);
}

TEST (GainComputer, TargetClampsWithTheCorrectionAndIsCappedWithout)
{
    // Upward expansion at ratio 20 below a -60 dB threshold asks for +1140 dB at full scale: the
    // curve says so (makeup and display use it), but the detectors never ask for more than +48 dB.
    const auto wild = GainComputer::fromParameters (-60.0f, 20.0f, 0.0f, true, true);
    // Full scale is 60 dB above the threshold; 60 times ratio - 1 = 19 gives 1140.
    EXPECT_NEAR (wild.fullScaleGainDb(), 1140.0f, 1.0e-3f);
    EXPECT_EQ (wild.targetDb (0.0f, 0.0f, false), 48.0f);
    EXPECT_EQ (wild.targetDb (0.0f, 0.0f, true), 48.0f);

    const auto deep = GainComputer::fromParameters (0.0f, 20.0f, 0.0f, true, false);
    // -100 dB lies 100 dB below the threshold; 100 · 19 gives the -1900, which stays unfloored
    // with the correction off, while with it on the target floors at -96.
    EXPECT_NEAR (deep.targetDb (-100.0f, 0.0f, false), -1900.0f, 1.0e-2f); // no floor without the correction
    EXPECT_EQ (deep.targetDb (-100.0f, 0.0f, true), -96.0f);

    const auto defaults = GainComputer::fromParameters (-18.0f, 3.0f, 6.0f, false, false);
    struct Case
    {
        float level, correction;
        bool apply;
        float expected;
    };
    const Case cases[] = {
        { -15.0f, 3.0f, false, -2.0f }, // NORMAL: the correction is ignored
        { -15.0f, 3.0f, true, -0.5f }, // -2 + 0.5 * 3
        { -40.0f, -300.0f, true, -96.0f }, // clamped at the bottom
        { -40.0f, 300.0f, true, 48.0f }, // and at the top
    };
    for (const auto& k : cases)
        EXPECT_NEAR (defaults.targetDb (k.level, k.correction, k.apply), k.expected, 1.0e-5f);
}

TEST (GainComputer, VectorCurveAndTargetMatchTheScalarOnesBitForBit)
{
    const Curve curves[] = {
        { "compress down, soft", -18.0f, 3.0f, 6.0f, false, false },
        { "compress up, soft", -30.0f, 4.0f, 24.0f, false, true },
        { "expand down, soft", -40.0f, 2.5f, 0.1f, true, false },
        { "expand up, hard", -60.0f, 20.0f, 0.0f, true, true },
    };
    for (const auto& c : curves)
    {
        SCOPED_TRACE (c.name);
        const auto g = make (c);
        // About 5400 levels from -160 to 40 dB; lane 3 at -level/10 and corrections of ±250 push
        // the target into both clamps, and knee widths of 24 and 0.1 exercise a wide and a nearly
        // hard knee.
        for (float level = -160.0f; level < 40.0f; level += 0.0371f)
        {
            const Float4 levels (level, level + 0.01f, level - 3.0f, -level * 0.1f);
            const Float4 corrections (1.0f, -250.0f, 250.0f, level);
            float in[4], curveOut[4], targetOut[4], correctionIn[4];
            levels.store (in);
            corrections.store (correctionIn);
            g.gainDb (levels).store (curveOut);
            for (bool apply : { false, true })
            {
                g.targetDb (levels, corrections, apply).store (targetOut);
                for (int k = 0; k < 4; ++k)
                {
                    const float scalarCurve = g.gainDb (in[k]);
                    const float scalarTarget = g.targetDb (in[k], correctionIn[k], apply);
                    // memcmp requires identical bits, so even a sign-of-zero or last-bit rounding
                    // difference between the paths fails.
                    ASSERT_EQ (std::memcmp (&curveOut[k], &scalarCurve, sizeof (float)), 0) << in[k];
                    ASSERT_EQ (std::memcmp (&targetOut[k], &scalarTarget, sizeof (float)), 0) << in[k];
                }
            }
        }
    }
}
