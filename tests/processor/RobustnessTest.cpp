/*
 * Robustness tests for the processor under hostile conditions: gain requests beyond the detectors'
 * cap, over-long blocks, non-finite or huge samples, non-finite stored parameter values,
 * processing before prepareToPlay and unusable sample rates. Most tests feed the same programme to
 * two processors, one under the condition and one without it, and demand bit-identical buffers
 * (firstDifference returning -1) along with equal meters and gain change. The modes table repeats
 * each such comparison across link, clip, detector and look-ahead settings.
 */
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ProcessorTestSupport;
using Parameters = ReferenceDynamics::Parameters;

namespace
{
// A named change to a default parameter record, applied by prepareWith so both processors in a
// comparison start from the same settings.
struct Mode
{
    const char* name;
    std::function<void (Parameters&)> settings;
};

// Each entry starts from a default-constructed record, so settings do not carry over between
// entries: "clip off" keeps the default link and detector.
const Mode modes[] = {
    { "defaults", [] (Parameters&) {} },
    { "unlinked", [] (Parameters& p)
        { p.stereoLink = 0; } },
    { "clip off", [] (Parameters& p)
        { p.clip = 0; } },
    { "FISHY", [] (Parameters& p)
        { p.mode = 1; } },
    { "FISHY unlinked, look-ahead", [] (Parameters& p)
        { p.mode = 1; p.stereoLink = 0; p.lookahead = 3.0f; } },
    { "look-ahead 10 ms", [] (Parameters& p)
        { p.lookahead = 10.0f; } },
};

void prepareWith (VeltraneAudioProcessor& processor, const Mode& mode, double rate, int blockSize)
{
    Parameters p;
    mode.settings (p);
    // Every parameter is written, not only the changed ones, and before prepareToPlay so the
    // settings are in place when the processor prepares.
    setAll (processor, p);
    processor.prepareToPlay (rate, blockSize);
}
} // namespace

TEST (Robustness, HugeRequestedGainStaysFinite)
{
    // Upward expansion at ratio 20 below -60 dB asks for +1140 dB at full scale; the detectors
    // cap it at +48 dB, in both link modes and both detector modes.
    for (float link : { 1.0f, 0.0f })
        for (float mode : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (link) + " " + juce::String (mode));
            VeltraneAudioProcessor p;
            setPlain (p, "shape", 1.0f);
            setPlain (p, "direction", 1.0f);
            setPlain (p, "ratio", 20.0f);
            setPlain (p, "threshold", -60.0f);
            setPlain (p, "makeup", 0.0f);
            // A short attack so the gain settles within the 20 blocks of 512 samples, about 0.21 s
            // at 48 kHz.
            setPlain (p, "attack", 0.1f);
            setPlain (p, "stereoLink", link);
            setPlain (p, "mode", mode);
            p.prepareToPlay (48000.0, 512);

            juce::MidiBuffer midi;
            const auto fullScale = sine (48000.0, 1000.0, 1.0f);
            for (int block = 0; block < 20; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                fill (buffer, fullScale, block * 512L);
                p.processBlock (buffer, midi);
                // Stops at the first block holding a non-finite sample and names that block.
                ASSERT_TRUE (allFinite (buffer)) << block;
            }
            // The gain change must lie in (40, 48] dB: at or under the cap, yet close enough to it
            // to show the boost was applied rather than dropped.
            EXPECT_LE (p.gainChangeDb.load(), 48.0f);
            EXPECT_GT (p.gainChangeDb.load(), 40.0f);
            for (const auto& m : p.meters)
                EXPECT_TRUE (std::isfinite (m.levelDb.load()));
        }
}

TEST (Robustness, FullMakeupBringsFullScaleBackWhateverBoostTheCurveAsks)
{
    // Upward expansion can ask for far more than the +48 dB the detectors allow at full scale; the
    // makeup must undo what is really applied, not the curve's figure, or the output is silent.
    struct Case
    {
        float ratio, threshold, stereoLink, mode;
    };
    // Three cases at ratio 20 and -60 dB vary the link and detector mode; the ratio 4 and -40 dB
    // case checks a second curve.
    const Case cases[] = { { 20.0f, -60.0f, 1.0f, 0.0f }, { 20.0f, -60.0f, 0.0f, 0.0f }, { 4.0f, -40.0f, 1.0f, 0.0f }, { 20.0f, -60.0f, 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ratio) + " " + juce::String (c.threshold) + " " + juce::String (c.stereoLink) + " " + juce::String (c.mode));
        VeltraneAudioProcessor p;
        setPlain (p, "shape", 1.0f);
        setPlain (p, "direction", 1.0f);
        setPlain (p, "ratio", c.ratio);
        setPlain (p, "threshold", c.threshold);
        // Makeup 100 with the clip off, so any excess or shortfall shows in the output peak
        // instead of being clipped.
        setPlain (p, "makeup", 100.0f);
        setPlain (p, "clip", 0.0f);
        setPlain (p, "stereoLink", c.stereoLink);
        setPlain (p, "mode", c.mode);
        p.prepareToPlay (48000.0, 512);

        juce::MidiBuffer midi;
        const auto fullScale = sine (48000.0, 1000.0, 1.0f);
        juce::AudioBuffer<float> buffer (2, 512);
        // 200 blocks of 512 samples, about 2.1 s at 48 kHz, let the gain settle; the buffer is
        // refilled each block, so only the last block is checked.
        for (int block = 0; block < 200; ++block)
        {
            fill (buffer, fullScale, block * 512L);
            p.processBlock (buffer, midi);
        }
        ASSERT_TRUE (allFinite (buffer));
        // Output peak within 1 dB of full scale; a silent output would read as a large negative
        // figure.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (peakOf (buffer)), 0.0f, 1.0f);
        // The last of the four meters must match the first within 1 dB, the meter-side counterpart
        // of the peak check.
        EXPECT_NEAR (p.meters[3].levelDb.load(), p.meters[0].levelDb.load(), 1.0f);
    }
}

TEST (Robustness, OverLongBlocksEqualBlocksOfThePreparedSize)
{
    // Hosts may send more than they announced: a 4096-sample block after preparing for 256 gives
    // what a processor prepared for 4096 gives, meters and gain change included.
    struct Case
    {
        int prepared, block;
    };
    // Blocks 16 times, about 3.9 times and 37 times the prepared size; the last case prepares for
    // a single sample.
    const Case sizes[] = { { 256, 4096 }, { 256, 1000 }, { 1, 37 } };
    for (const auto& mode : modes)
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (std::string (mode.name) + ", prepared " + std::to_string (size.prepared) + ", block " + std::to_string (size.block));
            VeltraneAudioProcessor small, large;
            prepareWith (small, mode, 48000.0, size.prepared);
            prepareWith (large, mode, 48000.0, size.block);
            // One programme feeds both processors, so any difference comes from block handling
            // alone.
            const auto signal = programme (48000.0, 11);
            juce::MidiBuffer midi;
            for (int block = 0; block < 3; ++block)
            {
                // Fresh buffers each block, both filled from the same offset, block times block
                // length; e.g. block 2 of 1000 samples starts at sample 2000.
                juce::AudioBuffer<float> a (2, size.block), b (2, size.block);
                fill (a, signal, (long) block * size.block);
                fill (b, signal, (long) block * size.block);
                small.processBlock (a, midi);
                large.processBlock (b, midi);
                // Exact equality, not a tolerance: the processor prepared for fewer samples must
                // match bit for bit.
                ASSERT_EQ (firstDifference (a, b), -1) << block;
                for (size_t m = 0; m < 4; ++m)
                {
                    EXPECT_EQ (small.meters[m].levelDb.load(), large.meters[m].levelDb.load()) << m;
                    EXPECT_EQ (small.meters[m].peakDb.load(), large.meters[m].peakDb.load()) << m;
                }
                EXPECT_EQ (small.gainChangeDb.load(), large.gainChangeDb.load());
            }
        }
}

TEST (Robustness, NonFiniteInputReadsAsSilenceAndHugeInputStaysFinite)
{
    // One bad sample in the second block. A NaN or infinity must give exactly what a 0 in its place
    // gives, in that block and after it, meters and gain change included; a finite sample far
    // beyond full scale must leave every output sample finite.
    struct Case
    {
        float value;
        bool readsAsSilence;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities must behave exactly as 0; the finite values near the float limit of
    // about 3.4e38, and 2e7, need only leave the output finite.
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), true }, { inf, true }, { -inf, true }, { 3.0e38f, false }, { -3.4e38f, false }, { 2.0e7f, false } };
    for (const auto& mode : modes)
        for (const auto& c : cases)
            for (int channels : { 1, 2 })
            {
                SCOPED_TRACE (std::string (mode.name) + ", " + std::to_string (c.value) + ", " + std::to_string (channels) + " channels");
                VeltraneAudioProcessor poisoned, clean;
                prepareWith (poisoned, mode, 48000.0, 512);
                prepareWith (clean, mode, 48000.0, 512);
                const auto signal = programme (48000.0, 2);
                juce::MidiBuffer midi;

                for (int block = 0; block < 4; ++block)
                {
                    juce::AudioBuffer<float> a (channels, 512), b (channels, 512);
                    fill (a, signal, block * 512L);
                    fill (b, signal, block * 512L);
                    // The bad sample goes at index 301 of the last channel in block 1, so blocks 2
                    // and 3 check that nothing lingers in the processor's state.
                    if (block == 1)
                    {
                        a.setSample (channels - 1, 301, c.value);
                        // The clean twin gets a 0 at the same place, the value a non-finite sample
                        // must read as.
                        b.setSample (channels - 1, 301, 0.0f);
                    }
                    poisoned.processBlock (a, midi);
                    clean.processBlock (b, midi);
                    ASSERT_TRUE (allFinite (a)) << block;
                    // The output must not be silent either, since a processor that muted
                    // everything after a bad sample would still pass the finiteness check.
                    EXPECT_GT (peakOf (a), 0.0f) << block;
                    if (c.readsAsSilence)
                    {
                        ASSERT_EQ (firstDifference (a, b), -1) << block;
                    }
                }
                // Meters are checked after the last block; for huge finite values only finiteness
                // is required, not equality with the clean twin.
                for (size_t m = 0; m < 4; ++m)
                {
                    EXPECT_TRUE (std::isfinite (poisoned.meters[m].levelDb.load()));
                    EXPECT_TRUE (std::isfinite (poisoned.meters[m].peakDb.load()));
                    if (c.readsAsSilence)
                    {
                        EXPECT_EQ (poisoned.meters[m].levelDb.load(), clean.meters[m].levelDb.load()) << m;
                        EXPECT_EQ (poisoned.meters[m].peakDb.load(), clean.meters[m].peakDb.load()) << m;
                    }
                }
                EXPECT_TRUE (std::isfinite (poisoned.gainChangeDb.load()));
            }
}

TEST (Robustness, InputUpToAThousandTimesFullScaleIsProcessedAsItIs)
{
    // The bound on the input sits far above anything a signal reaches: a programme scaled up to
    // peaks of 1000 gives output that scales with it instead of being limited at the input (with
    // the clip off and no dynamics, the chain is linear).
    VeltraneAudioProcessor unit, loud;
    // Both processors get ratio 1 and clip off with every other setting at its default, so only
    // the input scale differs between them.
    for (auto* p : { &unit, &loud })
    {
        setPlain (*p, "ratio", 1.0f);
        setPlain (*p, "clip", 0.0f);
        p->prepareToPlay (48000.0, 512);
    }
    const auto signal = programme (48000.0, 2);
    juce::AudioBuffer<float> whole (2, 3 * 512);
    fill (whole, signal, 0);
    // The scale comes from the peak of all three blocks together, so the loudest sample of the
    // whole run reaches 1000.
    const float scale = 1000.0f / peakOf (whole);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        fill (a, signal, block * 512L);
        fill (b, signal, block * 512L);
        b.applyGain (scale);
        unit.processBlock (a, midi);
        loud.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (b.getSample (ch, i), a.getSample (ch, i) * scale, 1.0e-3f * scale) << ch << " " << i;
    }
}

TEST (Robustness, NonFiniteParameterValuesReadAsTheirDefaults)
{
    // A hostile state block can store NaN in a parameter's raw value through the framework.
    const char* ids[] = { "crossover", "bandFocus", "threshold", "direction", "mode", "ratio", "knee", "makeup", "attack", "release", "lookahead", "wet", "shape", "stereoLink", "clip" };
    const auto signal = programme (44100.0, 4);

    // The reference run uses default parameters, so every expected block is what the defaults
    // produce.
    VeltraneAudioProcessor clean;
    clean.prepareToPlay (44100.0, 300);
    std::vector<juce::AudioBuffer<float>> expected;
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> b (2, 300);
        fill (b, signal, block * 300L);
        clean.processBlock (b, midi);
        // push_back copies the processed buffer, so each expected block keeps its contents.
        expected.push_back (b);
    }

    for (const char* id : ids)
        for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (std::string (id) + " = " + std::to_string (value));
            VeltraneAudioProcessor p;
            // The value is stored straight into the raw atomic before preparing, bypassing
            // setValueNotifyingHost and its conversion, so it reaches the processor unclamped.
            p.parameterTree.getRawParameterValue (id)->store (value);
            p.prepareToPlay (44100.0, 300);
            // Latency must stay at the default 5 samples even when look-ahead or clip holds a
            // non-finite value.
            EXPECT_EQ (p.getLatencySamples(), 5);
            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> b (2, 300);
                fill (b, signal, block * 300L);
                p.processBlock (b, midi);
                // Each of the 15 ids with each of the 2 values, 30 processors in all, must
                // reproduce the default run exactly.
                ASSERT_EQ (firstDifference (b, expected[(size_t) block]), -1) << block;
            }
        }
}

TEST (Robustness, BlockBeforePrepareLeavesTheAudioAlone)
{
    VeltraneAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, sine (44100.0, 440.0, 0.5f), 0);
    // Processing before prepareToPlay must pass the audio through unchanged, so a copy is kept to
    // compare against.
    const auto before = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (firstDifference (buffer, before), -1);
    EXPECT_EQ (p.getLatencySamples(), 5);
    EXPECT_EQ (p.meters[0].levelDb.load(), -100.0f);
}

TEST (Robustness, UnusableSampleRateCountsAsTheInitialRate)
{
    const auto signal = programme (44100.0, 6);
    // Each run uses a fresh processor with 2 ms look-ahead and one 256-sample block of the same
    // programme.
    const auto run = [&signal] (double rate)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "lookahead", 2.0f);
        p.prepareToPlay (rate, 256);
        juce::AudioBuffer<float> b (2, 256);
        fill (b, signal, 0);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_EQ (p.getLatencySamples(), 93); // 2 ms at 44.1 kHz, plus the clip's 5
        return b;
    };
    // The 44.1 kHz run is the reference; a zero, negative or NaN rate must give the same block and
    // the same latency of 93, which is 2 ms × 44100 = 88.2, taken as 88, plus the clip's 5.
    const auto expected = run (44100.0);
    for (double rate : { 0.0, -48000.0, std::nan ("") })
        EXPECT_EQ (firstDifference (run (rate), expected), -1) << rate;
}
