/*
 * Runs scenarios through the vectorised engine and through the scalar ReferenceDynamics model side
 * by side, and requires the same output bits, meter values and gain change after every block. Both
 * sides get the same input samples and the same key samples. A Scenario gives the sample rate, the
 * channel count, the starting parameters and a list of Blocks. Each Block has a length and an
 * optional change applied before it, so settings carry over from one block to the next.
 * runAndCompare prepares both sides, then walks the blocks in order over one shared position in
 * the test signals. Each test runs its whole table twice, once allowing AVX and once held to SSE2.
 */
#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace EngineTestSupport;
using Parameters = ReferenceDynamics::Parameters;

namespace
{
/** One block of a scenario: its length and the parameter changes applied before it. */
struct Block
{
    // Samples in this block; the longest block of a scenario sets the size the reference is
    // prepared for.
    int length;
    // May be empty. Otherwise it edits the running Parameters, so what it sets stays in force for
    // every later block of the scenario.
    std::function<void (Parameters&)> change;
};

struct Scenario
{
    const char* name;
    double sampleRate;
    int channels;
    // Applied once to default Parameters before the first block; block changes then build on the
    // result.
    std::function<void (Parameters&)> settings;
    std::vector<Block> blocks;
    // Zero prepares the engine for the longest block. The over-long scenarios set it lower, so the
    // engine receives blocks longer than its prepared size, while the reference is still prepared
    // for the longest block.
    int engineBlockSize = 0; ///< the engine's prepared block size, when smaller than the longest block
    // With zero, the reference gets a null key and the engine is told zero key channels, though a
    // one-channel key buffer is still built and filled.
    int keyChannels = 0; ///< channels of a key signal (a programme of its own) given with every block
};

// Compares bit patterns rather than values, so 0.0f and -0.0f count as different and a NaN matches
// only a NaN with the same bits, which == would never match.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Runs the scenario through the engine and through the scalar model and compares every output
        sample, every published meter value and the gain change, bit for bit. With `avx` false the
        engine keeps to its SSE2 code even where the processor has AVX. */
void runAndCompare (const Scenario& s, bool avx)
{
    // Names the scenario and the instruction set in every failure message, since each table runs
    // twice.
    SCOPED_TRACE (std::string (s.name) + (avx ? " (AVX where available)" : " (SSE2)"));
    DualBandDynamics::Engine engine;
    engine.setAvxEnabled (avx);
    ReferenceDynamics reference;

    Parameters p;
    s.settings (p);

    int maxBlock = 0;
    for (const auto& b : s.blocks)
        maxBlock = std::max (maxBlock, b.length);
    // The reference is always prepared for the longest block; only the engine may get a smaller
    // size.
    engine.prepare (s.sampleRate, s.engineBlockSize > 0 ? s.engineBlockSize : maxBlock);
    reference.prepare (s.sampleRate, maxBlock);

    // Both sides read the same programme, and the key reads its own programme, so the detectors
    // see a signal that differs from the audio.
    const auto signal = programme (s.sampleRate);
    const auto keySignal = programme (s.sampleRate, 5);
    // Held by reference and read after every block, so each check sees the values the engine
    // published for that block.
    const auto& meters = engine.getMeterValues();
    // One position for both signals, advanced by each block's length, so consecutive blocks
    // continue the signal without a jump or overlap.
    long position = 0;
    for (size_t k = 0; k < s.blocks.size(); ++k)
    {
        SCOPED_TRACE ("block " + std::to_string (k));
        const auto& block = s.blocks[k];
        // Applied before the block is filled and processed, so both sides get the new settings for
        // this whole block.
        if (block.change)
            block.change (p);

        juce::AudioBuffer<float> actual (s.channels, block.length), expected (s.channels, block.length);
        fill (actual, signal, position);
        fill (expected, signal, position);
        // Built with at least one channel even when the scenario has no key, and filled from the
        // same position as the audio.
        juce::AudioBuffer<float> key (std::max (1, s.keyChannels), block.length);
        fill (key, keySignal, position);
        position += block.length;

        // Gets its own copy of the input; the reference processes the second, identical copy on
        // the next line.
        engine.process (actual.getArrayOfWritePointers(), actual.getNumChannels(), block.length, settingsOf (p), key.getArrayOfReadPointers(), s.keyChannels);
        reference.process (p, expected, s.keyChannels > 0 ? &key : nullptr);

        int channel = 0;
        // -1 means every sample matched. The std::max in the message keeps the sample index valid,
        // and ASSERT ends this run at the first mismatch instead of comparing meters from a
        // diverged state.
        const int at = firstDifference (actual, expected, &channel);
        ASSERT_EQ (at, -1) << "channel " << channel << ": " << actual.getSample (channel, std::max (at, 0))
                           << " vs " << expected.getSample (channel, std::max (at, 0));
        // Each of the four level and peak meters must match bit for bit after every block, not
        // only at the end.
        for (size_t m = 0; m < 4; ++m)
        {
            EXPECT_TRUE (sameBits (meters.meters[m].levelDb.load(), reference.levelDb[m])) << "level " << m;
            EXPECT_TRUE (sameBits (meters.meters[m].peakDb.load(), reference.peakDb[m])) << "peak " << m;
        }
        EXPECT_TRUE (sameBits (meters.gainChangeDb.load(), reference.gainChangeDb))
            << meters.gainChangeDb.load() << " vs " << reference.gainChangeDb;
    }
}

// count blocks of one length with no parameter changes, so only the scenario's starting settings
// apply.
std::vector<Block> steadyBlocks (int count, int length)
{
    return std::vector<Block> ((size_t) count, Block { length, {} });
}

// Leaves every parameter at its default.
const auto keep = [] (Parameters&) {};
} // namespace

// Steady settings for the main combinations of link, clip, mode, look-ahead, channel count, curve
// shape and crossover, then uneven block lengths, then settings switched between blocks while the
// state carries on.
TEST (SignalChainReference, EveryModeMatchesTheScalarChainBitForBit)
{
    const Scenario scenarios[] = {
        { "defaults: linked, clip on", 48000.0, 2, keep, steadyBlocks (6, 256) },
        { "linked, clip off", 48000.0, 2, [] (Parameters& p)
            { p.clip = 0; },
            steadyBlocks (6, 256) },
        { "unlinked, clip on", 48000.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; },
            steadyBlocks (6, 256) },
        { "unlinked, clip off", 44100.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; p.clip = 0; },
            steadyBlocks (6, 256) },
        { "FISHY linked", 48000.0, 2, [] (Parameters& p)
            { p.mode = 1; p.attack = 1; p.release = 40; },
            steadyBlocks (6, 256) },
        { "FISHY unlinked", 48000.0, 2, [] (Parameters& p)
            { p.mode = 1; p.stereoLink = 0; p.attack = 1; },
            steadyBlocks (6, 256) },
        { "FISHY with look-ahead", 48000.0, 2, [] (Parameters& p)
            { p.mode = 1; p.lookahead = 3; p.stereoLink = 0; },
            steadyBlocks (6, 256) },
        { "look-ahead 5 ms", 48000.0, 2, [] (Parameters& p)
            { p.lookahead = 5; },
            steadyBlocks (6, 256) },
        { "mono linked", 48000.0, 1, keep, steadyBlocks (6, 256) },
        { "mono unlinked FISHY", 48000.0, 1, [] (Parameters& p)
            { p.stereoLink = 0; p.mode = 1; p.lookahead = 1; },
            steadyBlocks (6, 256) },
        { "compress up, soft knee", 96000.0, 2, [] (Parameters& p)
            { p.direction = 1; p.threshold = -30; p.ratio = 4; p.knee = 12; },
            steadyBlocks (5, 300) },
        { "expand down, hard knee", 48000.0, 2, [] (Parameters& p)
            { p.shape = 1; p.threshold = -40; p.ratio = 2; p.knee = 0; p.stereoLink = 0; },
            steadyBlocks (5, 300) },
        { "expand up at the +48 dB cap", 48000.0, 2, [] (Parameters& p)
            { p.shape = 1; p.direction = 1; p.ratio = 20; p.threshold = -60; p.makeup = 0; p.attack = 0.1f; },
            steadyBlocks (4, 256) },
        { "expand up at the cap, unlinked FISHY", 48000.0, 2, [] (Parameters& p)
            { p.shape = 1; p.direction = 1; p.ratio = 20; p.threshold = -60; p.makeup = 0; p.stereoLink = 0; p.mode = 1; },
            steadyBlocks (4, 256) },
        { "band focus, wet, makeup, crossover", 48000.0, 2, [] (Parameters& p)
            { p.bandFocus = -0.4f; p.wet = 0.35f; p.makeup = 60; p.crossover = 1234.5f; },
            steadyBlocks (5, 256) },
        { "high band only, unlinked", 48000.0, 2, [] (Parameters& p)
            { p.bandFocus = 1; p.stereoLink = 0; p.crossover = 20; },
            steadyBlocks (5, 256) },
        { "uneven block lengths", 44100.0, 2, keep, { { 512, {} }, { 1, {} }, { 17, {} }, { 511, {} }, { 2, {} } } },
        { "uneven block lengths, unlinked", 44100.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; },
            { { 512, {} }, { 1, {} }, { 2, {} }, { 3, {} }, { 63, {} }, { 64, {} }, { 65, {} }, { 130, {} }, { 511, {} } } },
        { "uneven block lengths, unlinked mono with look-ahead", 48000.0, 1, [] (Parameters& p)
            { p.stereoLink = 0; p.lookahead = 2; },
            { { 300, {} }, { 5, {} }, { 129, {} }, { 1, {} }, { 200, {} } } },
        { "parameter changes between blocks", 48000.0, 2, keep, { { 256, {} }, { 256, [] (Parameters& p)
                                                                                   { p.clip = 0; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.clip = 1; p.mode = 1; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.stereoLink = 0; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.mode = 0; p.lookahead = 4; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.stereoLink = 1; p.mode = 1; p.crossover = 800; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.lookahead = 0.5f; p.attack = 150; p.release = 5; p.clip = 0; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.mode = 0; p.stereoLink = 0; p.clip = 1; } },
                                                                    { 256, [] (Parameters& p)
                                                                        { p.mode = 1; } } } },
    };

    // The first pass uses AVX only where the processor has it, as the trace text says; the second
    // keeps to SSE2. Each scenario starts again from fresh objects.
    for (bool avx : { true, false })
        for (const auto& s : scenarios)
            runAndCompare (s, avx);
}

// Mid/side processing, an external key with one or two channels, and the delta output, both alone
// and switched between blocks.
TEST (SignalChainReference, MidSideKeyAndDeltaMatchTheScalarChainBitForBit)
{
    const auto midSide = [] (Parameters& p)
    { p.stereoMode = 1; };
    // Builds a stereo scenario with the key on, a threshold of -30 and the given number of key
    // channels. Callers then rename it and may replace its settings or blocks.
    const auto withKey = [] (int channels)
    {
        Scenario s { "", 48000.0, 2, [] (Parameters& p)
            { p.externalKey = 1; p.threshold = -30; },
            steadyBlocks (6, 256) };
        s.keyChannels = channels;
        return s;
    };
    auto stereoKey = withKey (2);
    stereoKey.name = "stereo key";
    auto monoKey = withKey (1);
    monoKey.name = "mono key, unlinked";
    // Replaces the settings outright, so this scenario keeps the default threshold of -18 rather
    // than -30.
    monoKey.settings = [] (Parameters& p)
    { p.externalKey = 1; p.stereoLink = 0; };
    auto stereoKeyMonoInput = withKey (2);
    stereoKeyMonoInput.name = "stereo key on a mono input";
    // A two-channel key drives a one-channel input.
    stereoKeyMonoInput.channels = 1;
    auto keyMidSide = withKey (2);
    keyMidSide.name = "stereo key, M/S, FISHY unlinked with look-ahead";
    keyMidSide.settings = [] (Parameters& p)
    { p.externalKey = 1; p.stereoMode = 1; p.mode = 1; p.stereoLink = 0; p.lookahead = 2; };
    auto keySwitched = withKey (2);
    keySwitched.name = "key, form and delta switched between blocks";
    // The key starts off here and is switched on by the second block's change.
    keySwitched.settings = [] (Parameters& p)
    { p.lookahead = 4; p.wet = 0.7f; };
    // The 300-sample block is the longest, so both sides are prepared for 300. The 200-sample
    // block turns delta on while wet moves from 0.7 to 0.4 within one block.
    keySwitched.blocks = { { 256, {} },
        { 256, [] (Parameters& p)
            { p.externalKey = 1; } },
        { 256, [] (Parameters& p)
            { p.stereoMode = 1; } },
        { 200, [] (Parameters& p)
            { p.delta = 1; p.wet = 0.4f; } },
        { 300, [] (Parameters& p)
            { p.stereoMode = 0; p.stereoLink = 0; } },
        { 256, [] (Parameters& p)
            { p.externalKey = 0; p.stereoMode = 1; } },
        { 256, [] (Parameters& p)
            { p.delta = 0; p.clip = 0; } },
        { 256, [] (Parameters& p)
            { p.stereoMode = 0; } } };

    const Scenario scenarios[] = {
        { "M/S linked", 48000.0, 2, midSide, steadyBlocks (6, 256) },
        { "M/S unlinked, clip off", 44100.0, 2, [] (Parameters& p)
            { p.stereoMode = 1; p.stereoLink = 0; p.clip = 0; },
            steadyBlocks (6, 256) },
        { "M/S FISHY linked with look-ahead", 48000.0, 2, [] (Parameters& p)
            { p.stereoMode = 1; p.mode = 1; p.lookahead = 3; },
            steadyBlocks (6, 256) },
        { "M/S on a mono input", 48000.0, 1, midSide, steadyBlocks (4, 256) },
        { "delta, linked", 48000.0, 2, [] (Parameters& p)
            { p.delta = 1; },
            steadyBlocks (5, 256) },
        { "delta, unlinked, partly wet, ramping", 48000.0, 2, [] (Parameters& p)
            { p.delta = 1; p.stereoLink = 0; p.wet = 0.6f; },
            { { 256, {} }, { 256, [] (Parameters& p)
                               { p.wet = 0.1f; p.makeup = 30; } },
                { 100, {} },
                { 257, [] (Parameters& p)
                    { p.bandFocus = 0.5f; } } } },
        stereoKey,
        monoKey,
        stereoKeyMonoInput,
        keyMidSide,
        keySwitched,
    };

    // Same double run as the first test: AVX where available, then SSE2.
    for (bool avx : { true, false })
        for (const auto& s : scenarios)
            runAndCompare (s, avx);
}

// Jumps in wet, makeup and band focus, which both sides ramp over the block from the previous
// block's values, including blocks longer than the engine's prepared size.
TEST (SignalChainReference, RampedParameterChangesMatchTheScalarChainBitForBit)
{
    // Returns a change that sets all three ramped parameters at once, capturing the values by
    // copy.
    const auto wetMakeupFocus = [] (float wet, float makeup, float focus)
    {
        return [=] (Parameters& p)
        {
            p.wet = wet;
            p.makeup = makeup;
            p.bandFocus = focus;
        };
    };
    // Eight blocks that alternate jumps with blocks that keep the reached values. A band focus of
    // 1.5 lies outside the editor's -1 to 1 range, and both sides get the raw value.
    const auto jumps = [&] (int length)
    {
        return std::vector<Block> { { length, {} },
            { length, wetMakeupFocus (0.2f, 40.0f, -0.7f) },
            { length, {} },
            { length, wetMakeupFocus (0.9f, 100.0f, 0.6f) },
            { length, [] (Parameters& p)
                { p.wet = 0.3f; } },
            { length, [] (Parameters& p)
                { p.bandFocus = 1.5f; } },
            { length, [] (Parameters& p)
                { p.makeup = 0.0f; p.threshold = -30.0f; } },
            { length, wetMakeupFocus (1.0f, 100.0f, 0.0f) } };
    };
    // With the model's ramp, previous + (new - previous) × (i + 1) / n, a 1000-sample block taking
    // wet from 1.0 to 0.2 gives 1 - 0.8 × 500 / 1000 = 0.6 at sample 499. A 1-sample block reaches
    // its new value at once, since (0 + 1) / 1 = 1.
    const Scenario scenarios[] = {
        { "linked, clip on", 48000.0, 2, keep, jumps (256) },
        { "linked FISHY, clip off", 48000.0, 2, [] (Parameters& p)
            { p.mode = 1; p.clip = 0; },
            jumps (256) },
        { "unlinked, clip on", 48000.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; },
            jumps (256) },
        { "unlinked FISHY", 44100.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; p.mode = 1; },
            jumps (256) },
        { "mono linked", 48000.0, 1, keep, jumps (256) },
        { "mono unlinked with look-ahead", 48000.0, 1, [] (Parameters& p)
            { p.stereoLink = 0; p.lookahead = 2; },
            jumps (256) },
        { "uneven block lengths", 48000.0, 2, [] (Parameters& p)
            { p.stereoLink = 0; },
            { { 100, {} }, { 1, wetMakeupFocus (0.0f, 0.0f, -1.0f) }, { 3, wetMakeupFocus (0.5f, 50.0f, 0.5f) }, { 7, {} }, { 130, wetMakeupFocus (1.0f, 100.0f, 0.0f) } } },
        { "over-long host blocks ramp over the whole block", 48000.0, 2, keep, jumps (1000), 256 },
        { "over-long host blocks, unlinked mono", 48000.0, 1, [] (Parameters& p)
            { p.stereoLink = 0; },
            jumps (700),
            128 },
    };

    for (bool avx : { true, false })
        for (const auto& s : scenarios)
            runAndCompare (s, avx);
}
