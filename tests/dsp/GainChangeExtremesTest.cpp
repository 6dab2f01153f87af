#include "dsp/GainChangeExtremes.h"
#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using DualBandDynamics::GainChangeExtremes;

TEST (GainChangeExtremes, TakesTheExtremesSinceTheLastTakeAndStartsAfresh)
{
    GainChangeExtremes extremes;
    EXPECT_FALSE (extremes.take().valid);

    for (const float v : { -3.0f, 2.5f, std::numeric_limits<float>::quiet_NaN(), -12.0f, 0.0f })
        extremes.add (v);
    const auto first = extremes.take();
    ASSERT_TRUE (first.valid);
    EXPECT_EQ (first.lowestDb, -12.0f);
    EXPECT_EQ (first.highestDb, 2.5f);

    EXPECT_FALSE (extremes.take().valid);

    extremes.add (-1.0f);
    const auto single = extremes.take();
    ASSERT_TRUE (single.valid);
    EXPECT_EQ (single.lowestDb, -1.0f);
    EXPECT_EQ (single.highestDb, -1.0f);
}

TEST (GainChangeExtremes, AReaderTakingWhileTheWriterAddsLosesNoValue)
{
    // The writer adds 1, 2, 3, ... in order; each take then spans the values added since the one
    // before, so consecutive takes must meet: a gap would be a lost value, an overlap one counted
    // twice.
    GainChangeExtremes extremes;
    constexpr int count = 200000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
        {
            for (int i = 1; i <= count; ++i)
                extremes.add ((float) i);
            done = true; });

    std::vector<GainChangeExtremes::Range> takes;
    takes.reserve (count + 1);
    while (! done.load())
        if (const auto r = extremes.take(); r.valid)
            takes.push_back (r);
    writer.join();
    if (const auto r = extremes.take(); r.valid)
        takes.push_back (r);

    ASSERT_FALSE (takes.empty());
    EXPECT_EQ (takes.front().lowestDb, 1.0f);
    EXPECT_EQ (takes.back().highestDb, (float) count);
    for (size_t i = 0; i < takes.size(); ++i)
    {
        EXPECT_LE (takes[i].lowestDb, takes[i].highestDb) << i;
        if (i > 0)
        {
            // Each value in exactly one take: the next take starts right after the last one's end.
            ASSERT_EQ (takes[i].lowestDb, takes[i - 1].highestDb + 1.0f) << "between takes " << i - 1 << " and " << i;
        }
    }
}

TEST (GainChangeExtremes, TheEngineAddsEveryBlocksGainChange)
{
    // Short loud bursts between quiet blocks: the reader, looking only at the end, still sees the
    // deepest cut of any block and the lightest one.
    using namespace EngineTestSupport;
    DualBandDynamics::Engine engine;
    engine.prepare (48000.0, 64);
    DualBandDynamics::Settings settings;
    settings.attackMs = 0.1f;
    settings.releaseMs = 5.0f;

    auto& extremes = engine.getMeterValues().gainChangeExtremes;
    extremes.take();
    float lowest = 0.0f, highest = -1000.0f;
    juce::AudioBuffer<float> block (2, 64);
    for (int b = 0; b < 40; ++b)
    {
        fill (block, sine (48000.0, 1000.0, b % 10 == 3 ? 0.9f : 0.01f), b * 64L);
        process (engine, block, settings);
        const float g = engine.getMeterValues().gainChangeDb.load();
        lowest = std::min (lowest, g);
        highest = std::max (highest, g);
    }

    const auto taken = extremes.take();
    ASSERT_TRUE (taken.valid);
    EXPECT_EQ (taken.lowestDb, lowest);
    EXPECT_EQ (taken.highestDb, highest);
    EXPECT_LT (lowest, -3.0f);
}
