/*
 * Tests MeterBallisticsUpdate: toDb with its -100 dB floor, and apply, which advances a
 * MeterBallistics level and peak by one block of the given length in seconds. The second
 * measurement drives the peak, as the peak test shows: 1.0 there gives a 0 dB peak. The tests
 * check rise and fall time constants, peak hold and fall, that a zero-length block changes
 * nothing, and recovery after infinite or NaN input.
 */
#include "dsp/MeterBallisticsUpdate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using DualBandDynamics::MeterBallisticsUpdate;

TEST (MeterBallisticsUpdate, DecibelsFloorAtMinus100)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float magnitude, db;
    };
    // 1e-6 would be -120 dB and is floored; zero, negative, NaN and infinite magnitudes also give
    // the floor.
    const Case cases[] = {
        { 1.0f, 0.0f },
        { 0.1f, -20.0f },
        { 1.0e-6f, -100.0f },
        { 0.0f, -100.0f },
        { -1.0f, -100.0f },
        { std::nanf (""), -100.0f },
        { inf, -100.0f },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (MeterBallisticsUpdate::toDb (k.magnitude), k.db, 1.0e-4f) << k.magnitude;
}

TEST (MeterBallisticsUpdate, LevelRisesWith30msAndFallsWith280ms)
{
    MeterBallistics meter;
    const float dt = 0.01f;
    // Starting at -100 and aiming at 0 dB, the distance to the target equals the level itself. So
    // each 10 ms block multiplies it by exp(-10/30) ≈ 0.717, leaving about -18.9 dB after five
    // blocks.
    float expected = -100.0f;
    for (int block = 0; block < 5; ++block)
    {
        MeterBallisticsUpdate::apply (meter, 1.0f, 1.0f, dt);
        expected = expected * std::exp (-dt / 0.03f);
        EXPECT_NEAR (meter.levelDb.load(), expected, 1.0e-3f);
    }
    const float top = meter.levelDb.load();
    for (int block = 1; block <= 5; ++block)
    {
        MeterBallisticsUpdate::apply (meter, 0.0f, 0.0f, dt);
        // Falling toward -100 dB, the gap above -100 shrinks as exp(-t / 280 ms), with t counted
        // from the top reached above.
        EXPECT_NEAR (meter.levelDb.load(), -100.0f + (top + 100.0f) * std::exp (-block * dt / 0.28f), 1.0e-2f);
    }
}

TEST (MeterBallisticsUpdate, PeakHoldsOneSecondThenFalls30DbPerSecondNeverBelowTheLevel)
{
    MeterBallistics meter;
    const float dt = 0.01f;
    MeterBallisticsUpdate::apply (meter, 0.5f, 1.0f, dt); // peak 0 dB
    EXPECT_EQ (meter.peakDb.load(), 0.0f);

    // Quiet blocks: held for one second ...
    int block = 0;
    // Together with the loud 10 ms block, these 99 quiet blocks make one second, during which the
    // peak must stay exactly at 0 dB.
    for (; block < 99; ++block)
    {
        MeterBallisticsUpdate::apply (meter, 0.0f, 0.0f, dt);
        ASSERT_EQ (meter.peakDb.load(), 0.0f) << block;
    }
    // ... then falling by 30 dB/s (0.3 dB per block) ...
    float previous = 0.0f;
    for (int falls = 0; falls < 20; ++falls)
    {
        MeterBallisticsUpdate::apply (meter, 0.0f, 0.0f, dt);
        const float peak = meter.peakDb.load();
        // The first two falling blocks are not checked for the full 0.3 dB step, only for staying
        // at or above the level.
        if (falls > 1)
        {
            EXPECT_NEAR (previous - peak, 0.3f, 1.0e-3f);
        }
        EXPECT_GE (peak, meter.levelDb.load());
        previous = peak;
    }
    // ... down to the level, which bottoms out at -100 dB.
    for (int i = 0; i < 2000; ++i)
    {
        MeterBallisticsUpdate::apply (meter, 0.0f, 0.0f, dt);
        ASSERT_GE (meter.peakDb.load(), meter.levelDb.load());
    }
    // The 2000 blocks last 20 s, far longer than the peak needs at 30 dB/s to reach the floor.
    EXPECT_NEAR (meter.levelDb.load(), -100.0f, 1.0e-3f);
    EXPECT_NEAR (meter.peakDb.load(), -100.0f, 1.0e-3f);
}

TEST (MeterBallisticsUpdate, ZeroLengthBlockRepublishesUnchanged)
{
    MeterBallistics meter;
    for (int block = 0; block < 40; ++block)
    {
        // The measurements vary with block % 7 and block % 5, so the state differs each time; a dt
        // of zero must then leave both values bit-identical despite the zero measurements.
        MeterBallisticsUpdate::apply (meter, 0.9f / (float) (1 + block % 7), 0.95f / (float) (1 + block % 5), 0.0123f);
        const float level = meter.levelDb.load(), peak = meter.peakDb.load();
        MeterBallisticsUpdate::apply (meter, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ (meter.levelDb.load(), level) << block;
        ASSERT_EQ (meter.peakDb.load(), peak) << block;
    }
}

TEST (MeterBallisticsUpdate, RecoversFromNonFiniteMeasurements)
{
    MeterBallistics meter;
    MeterBallisticsUpdate::apply (meter, 0.5f, 0.5f, 0.01f);
    MeterBallisticsUpdate::apply (meter, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0.01f);
    MeterBallisticsUpdate::apply (meter, std::nanf (""), std::nanf (""), 0.01f);
    EXPECT_TRUE (std::isfinite (meter.levelDb.load()));
    EXPECT_TRUE (std::isfinite (meter.peakDb.load()));

    // 100 blocks of 10 ms at magnitude 0.1, which is -20 dB, must bring the level back to within
    // 0.01 dB of that.
    for (int i = 0; i < 100; ++i)
        MeterBallisticsUpdate::apply (meter, 0.1f, 0.1f, 0.01f);
    EXPECT_NEAR (meter.levelDb.load(), -20.0f, 0.01f);
}
