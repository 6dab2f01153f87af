#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace EngineTestSupport;
using DualBandDynamics::Engine;
using DualBandDynamics::Settings;

namespace
{
constexpr double rate = 48000.0;

/** The wet amount, the makeup and the band focus, the values that ramp. */
struct Values
{
    float wet;
    float makeup;
    float bandFocus;
};

Settings with (Settings s, Values v)
{
    s.wet = v.wet;
    s.makeupPercent = v.makeup;
    s.bandFocus = v.bandFocus;
    return s;
}

struct Jump
{
    const char* name;
    Values before;
    Values after;
};

const Jump jumps[] = {
    { "wet 1 to 0", { 1.0f, 100.0f, 0.0f }, { 0.0f, 100.0f, 0.0f } },
    { "makeup 100 % to 0 %", { 1.0f, 100.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } },
    { "band focus low band alone to both", { 1.0f, 100.0f, -1.0f }, { 1.0f, 100.0f, 0.0f } },
    { "all three at once", { 0.2f, 0.0f, 0.7f }, { 1.0f, 100.0f, -0.6f } },
};

/** Largest sample-to-sample step of any channel over samples [from, to) of a buffer (the step
    into `from` included when from > 0). */
float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = std::max (1, from); i < to; ++i)
            largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return largest;
}

/** Three blocks with the settings `before`, then one with `after`; returns the last block. */
juce::AudioBuffer<float> lastBlockAfterChange (const Settings& before, const Settings& after, int preparedSize, int blockSize)
{
    Engine engine;
    engine.prepare (rate, preparedSize);
    const auto signal = programme (rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    long position = 0;
    for (int k = 0; k < 4; ++k)
    {
        fill (buffer, signal, position);
        position += blockSize;
        process (engine, buffer, k < 3 ? before : after);
    }
    return buffer;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (EngineParameterRamp, AJumpOnAToneStepsNoMoreThanTheSteadyTone)
{
    // A 1 kHz tone into the compressor: each jump moves to the new value without a step larger
    // than the steady tone's own largest step, at the old or the new value. The ramp adds at most
    // (change / block length) to a step, a fraction of a per cent here; an unsmoothed jump steps
    // by several times the tone's step.
    constexpr int blockSize = 512;
    constexpr int settleBlocks = 100; // over a second: the ballistics have settled
    const auto tone = sine (rate, 1000.0, 0.5f);

    for (const auto& jump : jumps)
    {
        SCOPED_TRACE (jump.name);
        Engine engine;
        engine.prepare (rate, blockSize);
        const int total = 2 * settleBlocks + 2;
        juce::AudioBuffer<float> out (2, total * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int k = 0; k < total; ++k)
        {
            fill (block, tone, (long) k * blockSize);
            process (engine, block, with (Settings(), k <= settleBlocks ? jump.before : jump.after));
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * blockSize, block, ch, 0, blockSize);
        }

        const int jumpStart = (settleBlocks + 1) * blockSize;
        const float steadyBefore = largestStep (out, jumpStart - 10 * blockSize, jumpStart);
        const float steadyAfter = largestStep (out, total * blockSize - 10 * blockSize, total * blockSize);
        const float steady = std::max (steadyBefore, steadyAfter);
        ASSERT_GT (steady, 0.01f);
        EXPECT_LE (largestStep (out, jumpStart, jumpStart + 2 * blockSize), steady * 1.01f)
            << "steady steps " << steadyBefore << " and " << steadyAfter;
    }
}

TEST (EngineParameterRamp, TheBlockOfAChangeEndsOnTheNewValueAndRampsOverTheWholeHostBlock)
{
    // Without the soft clip nothing that follows the weights, the makeup or the wet amount keeps
    // state, so once a ramp ends the output is that of the new value all along, to the bit.
    Settings base;
    base.clip = false;

    struct Sizes
    {
        const char* name;
        int prepared;
        int block;
    };
    const Sizes sizes[] = { { "host block as prepared", 512, 512 }, { "host block four times the prepared size", 128, 512 } };

    for (const auto& size : sizes)
    {
        for (const auto& jump : jumps)
        {
            SCOPED_TRACE (std::string (size.name) + ", " + jump.name);
            const auto after = with (base, jump.after);
            const auto ramped = lastBlockAfterChange (with (base, jump.before), after, size.prepared, size.block);
            const auto steady = lastBlockAfterChange (after, after, size.prepared, size.block);

            // In pieces the block ramps exactly as it does in one.
            if (size.prepared < size.block)
            {
                EXPECT_EQ (firstDifference (ramped, lastBlockAfterChange (with (base, jump.before), after, size.block, size.block)), -1);
            }

            const int last = size.block - 1;
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (sameBits (ramped.getSample (ch, last), steady.getSample (ch, last)))
                    << ramped.getSample (ch, last) << " vs " << steady.getSample (ch, last);

                // Still on the way over the whole block, past the end of the first piece.
                int differing = 0, differingInSecondHalf = 0;
                for (int i = 0; i < last; ++i)
                {
                    const bool differs = ramped.getSample (ch, i) != steady.getSample (ch, i);
                    differing += differs ? 1 : 0;
                    differingInSecondHalf += differs && i >= size.block / 2 ? 1 : 0;
                }
                EXPECT_GE (differing, last * 9 / 10);
                EXPECT_GE (differingInSecondHalf, (last - size.block / 2) * 9 / 10);
            }
        }
    }
}

TEST (EngineParameterRamp, TheFirstBlockAfterPrepareOrResetTakesItsValueAtOnce)
{
    const auto before = with (Settings(), { 0.1f, 0.0f, 0.9f });
    const auto after = with (Settings(), { 1.0f, 100.0f, -0.3f });
    const auto signal = programme (rate);
    constexpr int blockSize = 256;

    juce::AudioBuffer<float> fresh (2, blockSize);
    fill (fresh, signal, 3 * blockSize);
    Engine freshEngine;
    freshEngine.prepare (rate, blockSize);
    process (freshEngine, fresh, after);

    for (bool prepareAgain : { false, true })
    {
        SCOPED_TRACE (prepareAgain ? "prepare" : "reset");
        Engine engine;
        engine.prepare (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int k = 0; k < 3; ++k)
        {
            fill (buffer, signal, k * blockSize);
            process (engine, buffer, before);
        }
        if (prepareAgain)
            engine.prepare (rate, blockSize);
        else
            engine.reset();

        fill (buffer, signal, 3 * blockSize);
        process (engine, buffer, after);
        EXPECT_EQ (firstDifference (buffer, fresh), -1);
    }
}
