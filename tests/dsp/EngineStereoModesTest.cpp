#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

/*  Mid/side processing, detection from an external key and delta listening: each is checked
    against what it must equal (the plain chain on the same signal) rather than against numbers. */

using namespace EngineTestSupport;
using DualBandDynamics::Engine;
using DualBandDynamics::MeterValues;
using DualBandDynamics::Settings;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int defaultBlocks = 24;

/** Settings that put every detector path to work: linked and not, FISHY, look-ahead, no clip,
    upward expansion, a partial blend and a band focus. */
struct Case
{
    const char* name;
    std::function<void (Settings&)> change;
};

const Case cases[] = {
    { "defaults", [] (Settings&) {} },
    { "unlinked", [] (Settings& s)
        { s.stereoLink = false; } },
    { "unlinked FISHY", [] (Settings& s)
        {
            s.stereoLink = false;
            s.fishy = true;
        } },
    { "linked FISHY with look-ahead", [] (Settings& s)
        {
            s.fishy = true;
            s.lookaheadMs = 3.0f;
        } },
    { "upward expansion without clip", [] (Settings& s)
        {
            s.up = true;
            s.expand = true;
            s.clip = false;
            s.thresholdDb = -30.0f;
        } },
    { "half wet, high band leaning", [] (Settings& s)
        {
            s.wet = 0.5f;
            s.bandFocus = 0.4f;
            s.ratio = 8.0f;
        } },
};

/** Renders a signal through a fresh engine, with a key signal when `key` is set (its channel
    count `keyChannels`). */
juce::AudioBuffer<float> renderWith (const Settings& settings, const Signal& signal, int channels, const Signal* key = nullptr, int keyChannels = 0, MeterValues* meters = nullptr, int numBlocks = defaultBlocks)
{
    Engine engine;
    engine.prepare (rate, blockSize);
    juce::AudioBuffer<float> out (channels, blockSize * numBlocks);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::AudioBuffer<float> keyBlock (std::max (1, keyChannels), blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        fill (block, signal, (long) b * blockSize);
        if (key != nullptr)
        {
            fill (keyBlock, *key, (long) b * blockSize);
            engine.process (block.getArrayOfWritePointers(), channels, blockSize, settings, keyBlock.getArrayOfReadPointers(), keyChannels);
        }
        else
        {
            engine.process (block.getArrayOfWritePointers(), channels, blockSize, settings);
        }
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    if (meters != nullptr)
    {
        for (size_t i = 0; i < meters->meters.size(); ++i)
        {
            meters->meters[i].levelDb = engine.getMeterValues().meters[i].levelDb.load();
            meters->meters[i].peakDb = engine.getMeterValues().meters[i].peakDb.load();
        }
        meters->gainChangeDb = engine.getMeterValues().gainChangeDb.load();
    }
    return out;
}

/** Root mean square of a buffer's (left - right) / 2 or (left + right) / 2 from sample `from` on. */
double rmsOf (const juce::AudioBuffer<float>& b, bool side, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
    {
        const double v = side ? (b.getSample (0, i) - b.getSample (1, i)) * 0.5 : (b.getSample (0, i) + b.getSample (1, i)) * 0.5;
        sum += v * v;
    }
    return std::sqrt (sum / (b.getNumSamples() - from));
}

double rmsOfChannel (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / (to - from));
}
} // namespace

TEST (EngineMidSide, WithTheSameSignalOnBothSidesTheOutputIsThatOfLeftRight)
{
    // Left = right: the side is silent, the mid is the signal, and decoding gives it back exactly.
    const auto programmeOnBothSides = [p = programme (rate)] (int, long index)
    { return p (0, index); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings leftRight;
        c.change (leftRight);
        auto midSide = leftRight;
        midSide.midSide = true;

        MeterValues leftRightMeters, midSideMeters;
        const auto expected = renderWith (leftRight, programmeOnBothSides, 2, nullptr, 0, &leftRightMeters);
        const auto actual = renderWith (midSide, programmeOnBothSides, 2, nullptr, 0, &midSideMeters);
        EXPECT_EQ (firstDifference (actual, expected), -1);

        // The input and output meters measure left and right in both modes.
        for (const auto meter : { MeterValues::dry, MeterValues::wet })
        {
            EXPECT_EQ (midSideMeters.meters[meter].levelDb.load(), leftRightMeters.meters[meter].levelDb.load()) << meter;
            EXPECT_EQ (midSideMeters.meters[meter].peakDb.load(), leftRightMeters.meters[meter].peakDb.load()) << meter;
        }
    }
}

TEST (EngineMidSide, CompressesTheMidWithoutTouchingAQuietSide)
{
    // A loud centre (both sides) with a quiet tone of opposite polarity on the sides. Unlinked
    // "M/S" compresses the mid and leaves the side alone; "L/R" compresses both channels and so
    // pulls the side down with them.
    const auto centre = sine (rate, 300.0, 0.5f);
    const auto wide = sine (rate, 2300.0, 0.01f);
    const auto signal = [centre, wide] (int channel, long index)
    { return centre (0, index) + (channel == 0 ? 1.0f : -1.0f) * wide (0, index); };

    Settings leftRight;
    leftRight.stereoLink = false;
    leftRight.thresholdDb = -30.0f;
    leftRight.ratio = 10.0f;
    leftRight.makeupPercent = 0.0f;
    leftRight.clip = false;
    auto midSide = leftRight;
    midSide.midSide = true;

    juce::AudioBuffer<float> input (2, blockSize * defaultBlocks);
    fill (input, signal, 0);
    const int settled = blockSize * defaultBlocks / 2;
    const double sideIn = rmsOf (input, true, settled);
    const double midIn = rmsOf (input, false, settled);

    const auto msOut = renderWith (midSide, signal, 2);
    const auto lrOut = renderWith (leftRight, signal, 2);

    EXPECT_NEAR (20.0 * std::log10 (rmsOf (msOut, true, settled) / sideIn), 0.0, 0.5);
    EXPECT_LT (20.0 * std::log10 (rmsOf (msOut, false, settled) / midIn), -10.0);
    EXPECT_LT (20.0 * std::log10 (rmsOf (lrOut, true, settled) / sideIn), -10.0);
}

TEST (EngineMidSide, AMonoBufferIgnoresIt)
{
    Settings leftRight;
    leftRight.stereoLink = false;
    auto midSide = leftRight;
    midSide.midSide = true;
    EXPECT_EQ (firstDifference (renderWith (midSide, programme (rate), 1), renderWith (leftRight, programme (rate), 1)), -1);
}

TEST (EngineMidSide, SwitchingItMidStreamMakesNoJump)
{
    // With a ratio of 1 the chain is linear and both forms give the same output up to rounding; a
    // switch that left the look-ahead delay and the crossovers holding the other form would
    // replay the old form's samples as the new one's (left-only input would jump onto the right).
    const auto leftOnly = [s = sine (rate, 1000.0, 0.5f)] (int channel, long index)
    { return channel == 0 ? s (0, index) : 0.0f; };

    Settings s;
    s.ratio = 1.0f;
    s.lookaheadMs = 10.0f;
    s.clip = false;

    Engine steady, switching;
    steady.prepare (rate, blockSize);
    switching.prepare (rate, blockSize);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    float largestDifference = 0.0f;
    for (int block = 0; block < defaultBlocks; ++block)
    {
        fill (a, leftOnly, (long) block * blockSize);
        fill (b, leftOnly, (long) block * blockSize);
        auto switched = s;
        switched.midSide = (block / 4) % 2 == 1;
        process (steady, a, s);
        process (switching, b, switched);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largestDifference = std::max (largestDifference, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_LT (largestDifference, 1.0e-5f);
}

TEST (EngineExternalKey, AKeyEqualToTheInputGivesTheOutputOfInternalDetection)
{
    const auto input = programme (rate);
    for (const bool midSide : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (midSide ? ", M/S" : ", L/R"));
            Settings internal;
            c.change (internal);
            internal.midSide = midSide;
            auto external = internal;
            external.externalKey = true;

            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE (channels);
                EXPECT_EQ (firstDifference (renderWith (external, input, channels, &input, channels), renderWith (internal, input, channels)), -1);
            }
        }
    }

    // A mono key with a stereo input: the same as a stereo input whose sides both carry it.
    const auto monoInput = [input] (int, long index)
    { return input (0, index); };
    Settings external;
    external.externalKey = true;
    EXPECT_EQ (firstDifference (renderWith (external, monoInput, 2, &input, 1), renderWith (Settings(), monoInput, 2)), -1);
}

TEST (EngineExternalKey, ALoudKeyReducesTheGainOnlyWhileItIsLoud)
{
    // A quiet steady tone; the key is silent except for a loud burst in the middle third, in the
    // same band as the tone.
    const auto tone = sine (rate, 500.0, 0.03f);
    const int length = blockSize * 96;
    const long burstStart = length / 3;
    const long burstEnd = 2 * burstStart;
    const Signal burst = [loud = sine (rate, 1000.0, 0.9f), burstStart, burstEnd] (int, long index)
    { return index >= burstStart && index < burstEnd ? loud (0, index) : 0.0f; };

    Settings s;
    s.externalKey = true;
    s.thresholdDb = -24.0f;
    s.ratio = 8.0f;
    s.makeupPercent = 0.0f;
    s.releaseMs = 20.0f;
    s.clip = false;

    for (const int keyChannels : { 1, 2 })
    {
        SCOPED_TRACE (keyChannels);
        juce::AudioBuffer<float> input (2, length);
        fill (input, tone, 0);
        const auto out = renderWith (s, tone, 2, &burst, keyChannels, nullptr, 96);
        const auto changeDb = [&] (long from, long to)
        { return 20.0 * std::log10 (rmsOfChannel (out, 0, (int) from, (int) to) / rmsOfChannel (input, 0, (int) from, (int) to)); };

        const long settle = 2400; // 50 ms
        EXPECT_NEAR (changeDb (settle, burstStart), 0.0, 0.3);
        EXPECT_LT (changeDb (burstStart + settle, burstEnd), -10.0);
        EXPECT_NEAR (changeDb (burstEnd + 2 * settle, length), 0.0, 0.3);
    }

    // Without the switch, or without key channels, the tone passes as with no key at all.
    auto off = s;
    off.externalKey = false;
    const auto plain = renderWith (off, tone, 2, nullptr, 0, nullptr, 96);
    EXPECT_EQ (firstDifference (renderWith (off, tone, 2, &burst, 2, nullptr, 96), plain), -1);
    EXPECT_EQ (firstDifference (renderWith (s, tone, 2, &burst, 0, nullptr, 96), plain), -1);
}

TEST (EngineExternalKey, TheKeyIsOnlyReadAndItsUnusableSamplesReadAsSilence)
{
    Engine engine;
    engine.prepare (rate, blockSize);
    Settings s;
    s.externalKey = true;

    juce::AudioBuffer<float> key (2, blockSize), cleanKey (2, blockSize);
    fill (key, programme (rate), 0);
    key.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    key.setSample (1, 20, std::numeric_limits<float>::infinity());
    cleanKey.makeCopyOf (key);
    cleanKey.setSample (0, 10, 0.0f);
    cleanKey.setSample (1, 20, 0.0f);
    juce::AudioBuffer<float> keyBefore;
    keyBefore.makeCopyOf (key);

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    fill (a, programme (rate, 7), 0);
    b.makeCopyOf (a);
    engine.process (a.getArrayOfWritePointers(), 2, blockSize, s, key.getArrayOfReadPointers(), 2);
    Engine clean;
    clean.prepare (rate, blockSize);
    clean.process (b.getArrayOfWritePointers(), 2, blockSize, s, cleanKey.getArrayOfReadPointers(), 2);

    EXPECT_TRUE (allFinite (a));
    EXPECT_EQ (firstDifference (a, b), -1);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (key.getReadPointer (ch), keyBefore.getReadPointer (ch), sizeof (float) * blockSize), 0);
}

TEST (EngineDelta, IsWhatTheProcessingChangesAndLeavesTheMetersAlone)
{
    const auto input = programme (rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings processed;
        c.change (processed);
        processed.wet = 1.0f;
        auto dry = processed;
        dry.wet = 0.0f;
        auto delta = processed;
        delta.delta = true;

        MeterValues processedMeters, deltaMeters;
        const auto wetRender = renderWith (processed, input, 2, nullptr, 0, &processedMeters);
        const auto dryRender = renderWith (dry, input, 2);
        const auto deltaRender = renderWith (delta, input, 2, nullptr, 0, &deltaMeters);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < deltaRender.getNumSamples(); ++i)
            {
                const float expected = wetRender.getSample (ch, i) - dryRender.getSample (ch, i);
                ASSERT_NEAR (deltaRender.getSample (ch, i), expected, 1.0e-6f * (1.0f + std::abs (wetRender.getSample (ch, i)))) << ch << " " << i;
            }

        for (size_t m = 0; m < 4; ++m)
        {
            EXPECT_EQ (deltaMeters.meters[m].levelDb.load(), processedMeters.meters[m].levelDb.load()) << m;
            EXPECT_EQ (deltaMeters.meters[m].peakDb.load(), processedMeters.meters[m].peakDb.load()) << m;
        }
        EXPECT_EQ (deltaMeters.gainChangeDb.load(), processedMeters.gainChangeDb.load());

        // The wet amount scales the difference; nothing of the dry signal comes through at 0.
        auto halfDelta = delta;
        halfDelta.wet = 0.5f;
        const auto half = renderWith (halfDelta, input, 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < half.getNumSamples(); ++i)
                ASSERT_EQ (half.getSample (ch, i), deltaRender.getSample (ch, i) * 0.5f) << ch << " " << i;

        auto silentDelta = delta;
        silentDelta.wet = 0.0f;
        EXPECT_EQ (peakOf (renderWith (silentDelta, input, 2)), 0.0f);
    }
}
