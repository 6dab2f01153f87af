/*
 * Tests the engine through its public calls: prepare, then blocks of process through the support
 * helpers, then the static latency and smoothing functions and the atomic meter values. Each test
 * builds its own engines and settings, changes only the settings under study, and either compares
 * two renders sample by sample or compares measured levels in dB with expected values. Tests that
 * need a settled detector skip the first blocks before measuring. The last test wraps each process
 * call in an allocation counter scope, so it also exercises odd block sizes and channel counts.
 */
#include "dsp/EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EngineTestSupport;
using DualBandDynamics::Engine;
using DualBandDynamics::Settings;

namespace
{

// Mean power in dB from sample `from` to the end: 10·log10 of the mean square equals 20·log10 of
// the RMS, so a sine of amplitude 0.5 (mean square 0.125) reads about -9.03 dB. `from` must stay
// below the sample count or the division is by zero.
double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (sum / (b.getNumSamples() - from));
}

// A signal that is zero on every channel and index, for the silence test.
Signal silence()
{
    return [] (int, long)
    { return 0.0f; };
}
} // namespace

TEST (Engine, BallisticsCoefficients)
{
    struct Case
    {
        float ms;
        double rate;
        float expected;
    };
    const Case cases[] = {
        { 0.1f, 48000.0, 0.8119f }, // exp (-1 / 4.8)
        { 5.0f, 48000.0, 0.9958f }, // exp (-1 / 240)
        { 0.01f, 48000.0, 0.8119f }, // below 0.1 ms counts as 0.1 ms
        { 12.0f, 44100.0, std::exp (-1.0f / 529.2f) },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (DualBandDynamics::Engine::computeSmoothingCoefficient (k.ms, k.rate), k.expected, 1.0e-4f) << k.ms;
}

// The expected delay is ms·rate/1000 samples (5 ms at 48 kHz is 240; 20 ms at 192 kHz is 3840),
// but 20 ms at 384 kHz would be 7680 and the case expects 4095, so the delay is capped there. With
// wet at 0 and clip off only the dry path is heard, and that path is delayed as well.
TEST (Engine, LookAheadDelaysTheAudioPathBehindTheDetector)
{
    struct Case
    {
        double rate;
        float ms;
        int delay;
    };
    const Case cases[] = { { 48000.0, 0.0f, 0 }, { 48000.0, 5.0f, 240 }, { 192000.0, 20.0f, 3840 }, { 384000.0, 20.0f, 4095 } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.rate);
        Engine engine;
        Settings settings;
        settings.lookaheadMs = k.ms;
        settings.clip = false;
        settings.wet = 0.0f;
        engine.prepare (k.rate, 1024);
        EXPECT_EQ (Engine::latencySamples (settings, k.rate), k.delay);

        // Five blocks of 1024 give 5120 samples, enough to catch an impulse delayed by the largest
        // case, 4095.
        const auto out = render (
            engine,
            settings,
            [] (int, long i)
            { return i == 0 ? 1.0f : 0.0f; },
            2,
            1024,
            5);
        // Stays -1 if no sample of the render is non-zero, which fails every case.
        int first = -1;
        for (int i = 0; i < out.getNumSamples() && first < 0; ++i)
            if (out.getSample (0, i) != 0.0f)
                first = i;
        EXPECT_EQ (first, k.delay);
    }
}

TEST (Engine, StereoLinkActsOnBothChannelsTogetherOrEachAlone)
{
    // Loud left, quiet right: linked, the right channel gets the left channel's reduction;
    // unlinked, the right channel comes out exactly as it would with a silent left channel.
    const auto loudLeft = [] (int ch, long i)
    { return (ch == 0 ? 0.9f : 0.01f) * (float) std::sin (0.05 * (double) i); };
    const auto quietRightOnly = [] (int ch, long i)
    { return ch == 0 ? 0.0f : 0.01f * (float) std::sin (0.05 * (double) i); };

    const auto run = [] (bool link, const Signal& s)
    {
        Engine engine;
        Settings settings;
        settings.stereoLink = link;
        settings.makeupPercent = 0.0f;
        settings.clip = false; // keep the chain linear after the gains
        engine.prepare (48000.0, 512);
        return render (engine, settings, s, 2, 512, 20);
    };

    const auto linked = run (true, loudLeft);
    const auto unlinked = run (false, loudLeft), unlinkedQuiet = run (false, quietRightOnly);

    // Linked: the same gains on both channels, so the right channel stays the scaled copy of the left.
    const int settled = 512 * 10;
    // The right input is the left input times 0.01/0.9. Linked, both channels get identical gains,
    // so after the first ten blocks the outputs keep this ratio. The absolute 1e-7 term covers
    // samples near zero crossings, where the relative bound alone would be too tight.
    const float scale = 0.01f / 0.9f;
    for (int i = settled; i < linked.getNumSamples(); ++i)
        ASSERT_NEAR (linked.getSample (1, i), scale * linked.getSample (0, i), 1.0e-4f * std::abs (linked.getSample (0, i)) + 1.0e-7f) << i;
    // The linked right channel takes the loud left channel's reduction, so it must come out at
    // least 6 dB below the unlinked right channel.
    EXPECT_LT (rmsDb (linked, 1, settled), rmsDb (unlinked, 1, settled) - 6.0);

    // Unlinked: the right channel knows nothing of the left one.
    for (int i = 0; i < unlinked.getNumSamples(); ++i)
        ASSERT_EQ (unlinked.getSample (1, i), unlinkedQuiet.getSample (1, i)) << i;
}

// All eight combinations of link, clip and FISHY, with look-ahead on. Silence must give exactly
// zero output, zero gain change and every meter at its -100 dB floor.
TEST (Engine, SilenceInGivesSilenceOutInEveryMode)
{
    for (bool link : { false, true })
        for (bool clip : { false, true })
            for (bool fishy : { false, true })
            {
                SCOPED_TRACE (juce::String ((int) link) + " " + juce::String ((int) clip) + " " + juce::String ((int) fishy));
                Engine engine;
                Settings settings;
                settings.stereoLink = link;
                settings.clip = clip;
                settings.fishy = fishy;
                settings.lookaheadMs = 2.0f;
                engine.prepare (44100.0, 256);
                const auto out = render (engine, settings, silence(), 2, 256, 8);
                EXPECT_EQ (peakOf (out), 0.0f);
                EXPECT_EQ (engine.getMeterValues().gainChangeDb.load(), 0.0f);
                for (const auto& m : engine.getMeterValues().meters)
                    EXPECT_EQ (m.levelDb.load(), -100.0f);
            }
}

// A 0.01 amplitude tone sits far below the knee, so only the makeup changes its level. The cases
// show 50 % giving 6 dB and 100 % giving 12 dB. The first 4800 samples (100 ms) are skipped before
// measuring.
TEST (Engine, MakeupGainFollowsTheFullScaleGain)
{
    struct Case
    {
        float makeup, expectedDb;
    };
    // A tone far below the knee is not compressed, so only the makeup changes its level.
    const Case cases[] = { { 0.0f, 0.0f }, { 50.0f, 6.0f }, { 100.0f, 12.0f } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.makeup);
        Engine engine;
        Settings settings;
        settings.makeupPercent = k.makeup;
        settings.clip = false;
        engine.prepare (48000.0, 480);
        const auto signal = sine (48000.0, 1000.0, 0.01f);
        const auto out = render (engine, settings, signal, 2, 480, 20);
        juce::AudioBuffer<float> in (2, out.getNumSamples());
        fill (in, signal, 0);
        EXPECT_NEAR (rmsDb (out, 0, 4800) - rmsDb (in, 0, 4800), k.expectedDb, 0.02);
    }
}

// With wet at 0, heavy threshold, ratio, link and focus settings must leave the output identical
// bit for bit to the defaults, with the clipper either off or on.
TEST (Engine, DrySignalIsTheCrossoverSumNotTheRawInput)
{
    // With wet at 0 the dynamics settings do not matter at all ...
    const auto signal = programme (48000.0);
    const auto run = [&signal] (bool heavy, bool clip)
    {
        Engine engine;
        Settings settings;
        settings.wet = 0.0f;
        settings.clip = clip;
        if (heavy)
        {
            settings.thresholdDb = -50.0f;
            settings.ratio = 20.0f;
            settings.stereoLink = false;
            settings.bandFocus = -1.0f;
        }
        engine.prepare (48000.0, 512);
        return render (engine, settings, signal, 2, 512, 6);
    };
    for (bool clip : { false, true })
        EXPECT_EQ (firstDifference (run (false, clip), run (true, clip)), -1);

    // ... and the result has the level of the input but not its waveform (the crossover shifts the phase).
    Engine engine;
    Settings settings;
    settings.wet = 0.0f;
    settings.clip = false;
    engine.prepare (48000.0, 480);
    const auto tone = sine (48000.0, 220.0, 0.5f);
    const auto out = render (engine, settings, tone, 2, 480, 20);
    juce::AudioBuffer<float> in (2, out.getNumSamples());
    fill (in, tone, 0);
    EXPECT_NEAR (rmsDb (out, 0, 4800), rmsDb (in, 0, 4800), 0.01);
    // The RMS levels agree within 0.01 dB, yet a single sample differs by more than 0.1. This
    // shows the crossover's phase shift rather than a level change.
    EXPECT_GT (std::abs (out.getSample (0, 5000) - in.getSample (0, 5000)), 0.1f);
}

// A 60 Hz tone at 1 kHz crossover lands almost wholly in the low band. The gain meter at focus 0
// must read the mean of its readings at -1 and +1.
TEST (Engine, BandFocusSelectsTheBandsAndTheirGainOnTheMeter)
{
    // A loud low tone is compressed in the low band; the high band stays near 0 dB gain.
    const auto low = sine (48000.0, 60.0, 0.9f);
    const auto gainMeter = [&low] (float focus)
    {
        Engine engine;
        Settings settings;
        settings.crossoverHz = 1000.0f;
        settings.bandFocus = focus;
        engine.prepare (48000.0, 512);
        render (engine, settings, low, 2, 512, 40);
        return engine.getMeterValues().gainChangeDb.load();
    };
    const float lowOnly = gainMeter (-1.0f), both = gainMeter (0.0f), highOnly = gainMeter (1.0f);
    EXPECT_LT (lowOnly, -6.0f);
    EXPECT_GT (highOnly, -0.5f);
    EXPECT_NEAR (both, 0.5f * (lowOnly + highOnly), 1.0e-3f);

    // Only the chosen band is heard: a high tone vanishes with the focus on the low band.
    const auto high = sine (48000.0, 8000.0, 0.1f);
    const auto level = [&high] (float focus)
    {
        Engine engine;
        Settings settings;
        settings.crossoverHz = 200.0f;
        settings.bandFocus = focus;
        settings.clip = false;
        engine.prepare (48000.0, 512);
        return rmsDb (render (engine, settings, high, 2, 512, 20), 0, 5120);
    };
    // An 8 kHz tone with a 200 Hz crossover sits in the high band, so focus -1 must bring it at
    // least 60 dB below focus 1. Focus 0 matches focus 1 within 0.01 dB, so at 0 the high band is
    // heard in full.
    EXPECT_LT (level (-1.0f), level (1.0f) - 60.0);
    EXPECT_NEAR (level (0.0f), level (1.0f), 0.01);
}

TEST (Engine, DryMeterHoldsThePeakThenFalls)
{
    Engine engine;
    const Settings settings;
    // Held by reference, so each read after a process call sees the meter's current atomic value.
    const auto& dryMeter = engine.getMeterValues().meters[0];
    engine.prepare (48000.0, 480);
    juce::AudioBuffer<float> block (2, 480);
    fill (block, sine (48000.0, 1000.0, 1.0f), 0);
    process (engine, block, settings);
    // A full-scale sine (amplitude 1) peaks at 0 dB.
    EXPECT_NEAR (dryMeter.peakDb.load(), 0.0f, 0.01f);

    // 10 ms blocks of silence: the peak stays for one second ...
    int block10ms = 0;
    // The loaded block plus 99 silent 10 ms blocks make one second of hold.
    for (; block10ms < 99; ++block10ms)
    {
        block.clear();
        process (engine, block, settings);
        ASSERT_NEAR (dryMeter.peakDb.load(), 0.0f, 0.01f) << block10ms;
    }
    // ... then falls by 30 dB per second, never below the level, which bottoms out at -100 dB.
    for (int i = 0; i < 102; ++i)
    {
        block.clear();
        process (engine, block, settings);
        ASSERT_GE (dryMeter.peakDb.load(), dryMeter.levelDb.load());
    }
    // About 1.02 s of fall at 30 dB per second lands near -30 dB; the 0.7 dB tolerance covers
    // where the hold ends within a block.
    EXPECT_NEAR (dryMeter.peakDb.load(), -30.0f, 0.7f);
    // Another five seconds of silence, far longer than a fall from -30 dB to the floor needs.
    for (int i = 0; i < 500; ++i)
    {
        block.clear();
        process (engine, block, settings);
    }
    EXPECT_NEAR (dryMeter.levelDb.load(), -100.0f, 1.0e-3f);
    EXPECT_NEAR (dryMeter.peakDb.load(), -100.0f, 1.0e-3f);
}

TEST (Engine, MonoBufferUsesChannelZeroOnly)
{
    const auto signal = programme (48000.0, 3);
    const auto run = [&signal] (bool link)
    {
        Engine engine;
        Settings settings;
        settings.stereoLink = link;
        engine.prepare (48000.0, 256);
        render (engine, settings, signal, 1, 256, 30);
        return engine.getMeterValues().gainChangeDb.load();
    };
    // Linked and unlinked give the same gain, but for the approximations.
    EXPECT_NEAR (run (true), run (false), 0.05f);

    // A two-channel buffer run as mono by a host that sends one channel only: the second channel
    // of the engine's own dry buffer is not involved, and a mono block measures channel 0 alone.
    Engine engine;
    engine.prepare (48000.0, 256);
    juce::AudioBuffer<float> mono (1, 256);
    fill (mono, sine (48000.0, 1000.0, 0.5f), 0);
    process (engine, mono, Settings());
    // A 0.5 amplitude sine peaks at 20·log10(0.5), about -6.02 dB, measured from channel 0 of the
    // one-channel buffer.
    EXPECT_NEAR (engine.getMeterValues().meters[0].peakDb.load(), 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_TRUE (allFinite (mono));
}

TEST (Engine, SoftClipSwitchedOffAndOnStartsFromSilence)
{
    // Engine A clips, stops clipping for a block, clips again; engine B clips only from the third
    // block on. Everything else is the same, so from the third block on both must agree.
    const auto signal = programme (48000.0, 5);
    Engine a, b;
    Settings settingsA, settingsB;
    settingsB.clip = false;
    a.prepare (48000.0, 256);
    b.prepare (48000.0, 256);
    // In block 1 both engines run without clip; from block 2 on both clip. Equal outputs from
    // block 1 on mean that re-enabling the clipper on A starts from the same state as B's first
    // use.
    for (int block = 0; block < 6; ++block)
    {
        if (block == 1)
            settingsA.clip = false;
        if (block == 2)
            settingsA.clip = settingsB.clip = true;
        juce::AudioBuffer<float> x (2, 256), y (2, 256);
        fill (x, signal, block * 256L);
        fill (y, signal, block * 256L);
        process (a, x, settingsA);
        process (b, y, settingsB);
        if (block >= 1)
        {
            EXPECT_EQ (firstDifference (x, y), -1) << block;
        }
        // The clipper adds 5 samples of latency at 48 kHz, and none in the one block where A has
        // it switched off.
        EXPECT_EQ (Engine::latencySamples (settingsA, 48000.0), block == 1 ? 0 : 5);
    }
}

TEST (Engine, ProcessNeverAllocatesInAnyMode)
{
    struct Step
    {
        const char* name;
        int channels;
        int samples;
        std::function<void (Settings&)> change;
    };
    // The changes accumulate in one Settings object, so each step keeps the earlier steps' values;
    // for example, "unlinked, clip on" is still unlinked. The list also covers blocks longer than
    // the 256 prepared (1000 and 4096), tiny and empty blocks, and zero channels.
    const Step steps[] = {
        { "defaults: linked, clip on", 2, 256, [] (Settings&) {} },
        { "linked, clip off", 2, 256, [] (Settings& s)
            { s.clip = false; } },
        { "unlinked, clip off", 2, 256, [] (Settings& s)
            { s.stereoLink = false; } },
        { "unlinked, clip on", 2, 256, [] (Settings& s)
            { s.clip = true; } },
        { "FISHY unlinked", 2, 256, [] (Settings& s)
            { s.fishy = true; } },
        { "FISHY linked", 2, 256, [] (Settings& s)
            { s.stereoLink = true; } },
        { "look-ahead 20 ms", 2, 256, [] (Settings& s)
            { s.lookaheadMs = 20.0f; } },
        { "mono", 1, 256, [] (Settings& s)
            { s.fishy = false; } },
        { "mono unlinked", 1, 256, [] (Settings& s)
            { s.stereoLink = false; } },
        { "wet, makeup and band focus ramp, unlinked", 2, 256, [] (Settings& s)
            { s.wet = 0.3f; s.makeupPercent = 20.0f; s.bandFocus = 0.5f; } },
        { "weights ramp, unlinked FISHY", 2, 256, [] (Settings& s)
            { s.bandFocus = -0.5f; s.fishy = true; } },
        { "wet ramps, linked", 2, 256, [] (Settings& s)
            { s.wet = 0.8f; s.stereoLink = true; s.fishy = false; } },
        { "makeup ramps, mono", 1, 256, [] (Settings& s)
            { s.makeupPercent = 70.0f; } },
        { "over-long block", 2, 4096, [] (Settings&) {} },
        { "over-long block ramping", 2, 4096, [] (Settings& s)
            { s.wet = 1.0f; s.makeupPercent = 100.0f; s.bandFocus = 0.0f; } },
        { "over-long mono block, crossover moved", 1, 1000, [] (Settings& s)
            { s.crossoverHz = 900.0f; } },
        { "short block", 2, 3, [] (Settings&) {} },
        { "empty block", 2, 0, [] (Settings&) {} },
        { "no channels", 0, 256, [] (Settings&) {} },
    };

    for (bool avx : { true, false })
    {
        SCOPED_TRACE (avx ? "AVX where available" : "SSE2");
        Engine engine;
        // The whole sequence runs once with AVX requested and once without, on a fresh engine each
        // time.
        engine.setAvxEnabled (avx);
        engine.prepare (48000.0, 256);
        Settings settings;
        const auto signal = programme (48000.0);
        long position = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.name);
            step.change (settings);
            juce::AudioBuffer<float> buffer (step.channels, step.samples);
            // With no channels there is nothing to fill. The position still advances so later
            // steps continue the signal.
            if (step.channels > 0)
                fill (buffer, signal, position);
            position += step.samples;

            // The scope is opened after the buffer is built, so only allocations made inside
            // process are counted.
            AllocationCounter::Scope scope;
            engine.process (buffer.getArrayOfWritePointers(), step.channels, step.samples, settings);
            EXPECT_EQ (scope.count(), 0);
        }
    }
}
