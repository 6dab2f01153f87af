#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTestSupport;
using DualBandDynamics::Engine;
using DualBandDynamics::Settings;
using Parameters = ReferenceDynamics::Parameters;

namespace
{
struct Mode
{
    const char* name;
    std::function<void (Parameters&)> settings;
};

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

Settings settingsOf (const Mode& mode)
{
    Parameters p;
    mode.settings (p);
    return EngineTestSupport::settingsOf (p);
}

/** An engine as a host would have it: settings fixed, prepared for a block size. */
struct Prepared
{
    Prepared (const Mode& mode, double rate, int blockSize)
        : settings (settingsOf (mode))
    {
        engine.prepare (rate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer) { EngineTestSupport::process (engine, buffer, settings); }
    const DualBandDynamics::MeterValues& meters() const { return engine.getMeterValues(); }

    Engine engine;
    Settings settings;
};
} // namespace

TEST (Robustness, HugeRequestedGainStaysFinite)
{
    // Upward expansion at ratio 20 below -60 dB asks for +1140 dB at full scale; the detectors
    // cap it at +48 dB, in both link modes and both detector modes.
    for (bool link : { true, false })
        for (bool fishy : { false, true })
        {
            SCOPED_TRACE (juce::String ((int) link) + " " + juce::String ((int) fishy));
            Engine engine;
            Settings s;
            s.expand = true;
            s.up = true;
            s.ratio = 20.0f;
            s.thresholdDb = -60.0f;
            s.makeupPercent = 0.0f;
            s.attackMs = 0.1f;
            s.stereoLink = link;
            s.fishy = fishy;
            engine.prepare (48000.0, 512);

            const auto fullScale = sine (48000.0, 1000.0, 1.0f);
            for (int block = 0; block < 20; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                fill (buffer, fullScale, block * 512L);
                process (engine, buffer, s);
                ASSERT_TRUE (allFinite (buffer)) << block;
            }
            const auto& meters = engine.getMeterValues();
            EXPECT_LE (meters.gainChangeDb.load(), 48.0f);
            EXPECT_GT (meters.gainChangeDb.load(), 40.0f);
            for (const auto& m : meters.meters)
                EXPECT_TRUE (std::isfinite (m.levelDb.load()));
        }
}

TEST (Robustness, FullMakeupBringsFullScaleBackWhateverBoostTheCurveAsks)
{
    // Upward expansion can ask for far more than the +48 dB the detectors allow at full scale; the
    // makeup must undo what is really applied, not the curve's figure, or the output is silent.
    struct Case
    {
        float ratio, threshold;
        bool stereoLink, fishy;
    };
    const Case cases[] = { { 20.0f, -60.0f, true, false }, { 20.0f, -60.0f, false, false }, { 4.0f, -40.0f, true, false }, { 20.0f, -60.0f, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ratio) + " " + juce::String (c.threshold) + " " + juce::String ((int) c.stereoLink) + " " + juce::String ((int) c.fishy));
        Engine engine;
        Settings s;
        s.expand = true;
        s.up = true;
        s.ratio = c.ratio;
        s.thresholdDb = c.threshold;
        s.makeupPercent = 100.0f;
        s.clip = false;
        s.stereoLink = c.stereoLink;
        s.fishy = c.fishy;
        engine.prepare (48000.0, 512);

        const auto fullScale = sine (48000.0, 1000.0, 1.0f);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 200; ++block)
        {
            fill (buffer, fullScale, block * 512L);
            process (engine, buffer, s);
        }
        const auto& meters = engine.getMeterValues().meters;
        ASSERT_TRUE (allFinite (buffer));
        EXPECT_NEAR (juce::Decibels::gainToDecibels (peakOf (buffer)), 0.0f, 1.0f);
        EXPECT_NEAR (meters[3].levelDb.load(), meters[0].levelDb.load(), 1.0f);
    }
}

TEST (Robustness, OverLongBlocksEqualBlocksOfThePreparedSize)
{
    // Hosts may send more than they announced: a 4096-sample block after preparing for 256 gives
    // what an engine prepared for 4096 gives, meters and gain change included.
    struct Case
    {
        int prepared, block;
    };
    const Case sizes[] = { { 256, 4096 }, { 256, 1000 }, { 1, 37 } };
    for (const auto& mode : modes)
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (std::string (mode.name) + ", prepared " + std::to_string (size.prepared) + ", block " + std::to_string (size.block));
            Prepared small (mode, 48000.0, size.prepared), large (mode, 48000.0, size.block);
            const auto signal = programme (48000.0, 11);
            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> a (2, size.block), b (2, size.block);
                fill (a, signal, (long) block * size.block);
                fill (b, signal, (long) block * size.block);
                small.process (a);
                large.process (b);
                ASSERT_EQ (firstDifference (a, b), -1) << block;
                for (size_t m = 0; m < 4; ++m)
                {
                    EXPECT_EQ (small.meters().meters[m].levelDb.load(), large.meters().meters[m].levelDb.load()) << m;
                    EXPECT_EQ (small.meters().meters[m].peakDb.load(), large.meters().meters[m].peakDb.load()) << m;
                }
                EXPECT_EQ (small.meters().gainChangeDb.load(), large.meters().gainChangeDb.load());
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
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), true }, { inf, true }, { -inf, true }, { 3.0e38f, false }, { -3.4e38f, false }, { 2.0e7f, false } };
    for (const auto& mode : modes)
        for (const auto& c : cases)
            for (int channels : { 1, 2 })
            {
                SCOPED_TRACE (std::string (mode.name) + ", " + std::to_string (c.value) + ", " + std::to_string (channels) + " channels");
                Prepared poisoned (mode, 48000.0, 512), clean (mode, 48000.0, 512);
                const auto signal = programme (48000.0, 2);

                for (int block = 0; block < 4; ++block)
                {
                    juce::AudioBuffer<float> a (channels, 512), b (channels, 512);
                    fill (a, signal, block * 512L);
                    fill (b, signal, block * 512L);
                    if (block == 1)
                    {
                        a.setSample (channels - 1, 301, c.value);
                        b.setSample (channels - 1, 301, 0.0f);
                    }
                    poisoned.process (a);
                    clean.process (b);
                    ASSERT_TRUE (allFinite (a)) << block;
                    EXPECT_GT (peakOf (a), 0.0f) << block;
                    if (c.readsAsSilence)
                    {
                        ASSERT_EQ (firstDifference (a, b), -1) << block;
                    }
                }
                for (size_t m = 0; m < 4; ++m)
                {
                    const auto& meter = poisoned.meters().meters[m];
                    EXPECT_TRUE (std::isfinite (meter.levelDb.load()));
                    EXPECT_TRUE (std::isfinite (meter.peakDb.load()));
                    if (c.readsAsSilence)
                    {
                        EXPECT_EQ (meter.levelDb.load(), clean.meters().meters[m].levelDb.load()) << m;
                        EXPECT_EQ (meter.peakDb.load(), clean.meters().meters[m].peakDb.load()) << m;
                    }
                }
                EXPECT_TRUE (std::isfinite (poisoned.meters().gainChangeDb.load()));
            }
}

TEST (Robustness, InputUpToAThousandTimesFullScaleIsProcessedAsItIs)
{
    // The bound on the input sits far above anything a signal reaches: a programme scaled up to
    // peaks of 1000 gives output that scales with it instead of being limited at the input (with
    // the clip off and no dynamics, the chain is linear).
    Engine unit, loud;
    Settings s;
    s.ratio = 1.0f;
    s.clip = false;
    unit.prepare (48000.0, 512);
    loud.prepare (48000.0, 512);
    const auto signal = programme (48000.0, 2);
    juce::AudioBuffer<float> whole (2, 3 * 512);
    fill (whole, signal, 0);
    const float scale = 1000.0f / peakOf (whole);
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        fill (a, signal, block * 512L);
        fill (b, signal, block * 512L);
        b.applyGain (scale);
        process (unit, a, s);
        process (loud, b, s);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (b.getSample (ch, i), a.getSample (ch, i) * scale, 1.0e-3f * scale) << ch << " " << i;
    }
}

TEST (Robustness, BlockBeforePrepareLeavesTheAudioAlone)
{
    Engine engine;
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, sine (44100.0, 440.0, 0.5f), 0);
    const auto before = buffer;
    process (engine, buffer, Settings());
    EXPECT_EQ (firstDifference (buffer, before), -1);
    EXPECT_EQ (engine.getMeterValues().meters[0].levelDb.load(), -100.0f);
}

TEST (Robustness, UnusableSampleRateCountsAsTheInitialRate)
{
    const auto signal = programme (44100.0, 6);
    const auto run = [&signal] (double rate)
    {
        Engine engine;
        Settings s;
        s.lookaheadMs = 2.0f;
        engine.prepare (rate, 256);
        juce::AudioBuffer<float> b (2, 256);
        fill (b, signal, 0);
        process (engine, b, s);
        EXPECT_EQ (engine.getSampleRate(), 44100.0);
        EXPECT_EQ (Engine::latencySamples (s, engine.getSampleRate()), 93); // 2 ms at 44.1 kHz, plus the clip's 5
        return b;
    };
    const auto expected = run (44100.0);
    for (double rate : { 0.0, -48000.0, std::nan ("") })
        EXPECT_EQ (firstDifference (run (rate), expected), -1) << rate;
}

TEST (Robustness, ABlockWithAValueThatIsNotANumberLeavesNothingToRampFrom)
{
    // The processor never passes such a value, but the engine's own callers might: the block after
    // it must be finite again, not a ramp that starts from NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<const char*, std::function<void (Settings&)>> cases[] = {
        { "wet", [nan] (Settings& s)
            { s.wet = nan; } },
        { "makeup", [nan] (Settings& s)
            { s.makeupPercent = nan; } },
        { "band focus", [nan] (Settings& s)
            { s.bandFocus = nan; } },
    };

    for (const auto& [name, spoil] : cases)
    {
        SCOPED_TRACE (name);
        Engine engine;
        engine.prepare (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        auto settings = Settings();
        settings.wet = 0.5f;

        for (int block = 0; block < 3; ++block)
        {
            fill (buffer, sine (48000.0, 440.0, 0.5f), block * 256);
            auto blockSettings = settings;
            if (block == 1)
                spoil (blockSettings);
            process (engine, buffer, blockSettings);
            if (block == 1)
                continue;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << ", sample " << i;
        }
    }
}
