#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessorTestSupport;

namespace
{
/** Runs `blocks` consecutive blocks of a signal through a processor; returns the whole output. */
juce::AudioBuffer<float> render (VeltraneAudioProcessor& processor, const Signal& signal, int channels, int blockSize, int blocks)
{
    juce::AudioBuffer<float> out (channels, blockSize * blocks);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        fill (block, signal, (long) b * blockSize);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return out;
}

double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (sum / (b.getNumSamples() - from));
}

Signal silence()
{
    return [] (int, long)
    { return 0.0f; };
}
} // namespace

TEST (DynamicsEngine, BallisticsCoefficients)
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

TEST (DynamicsEngine, LookAheadDelaysTheAudioPathBehindTheDetector)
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
        VeltraneAudioProcessor processor;
        setPlain (processor, "lookahead", k.ms);
        setPlain (processor, "clip", 0.0f);
        setPlain (processor, "wet", 0.0f);
        processor.prepareToPlay (k.rate, 1024);
        EXPECT_EQ (processor.getLatencySamples(), k.delay);

        const auto out = render (
            processor,
            [] (int, long i)
            { return i == 0 ? 1.0f : 0.0f; },
            2,
            1024,
            5);
        int first = -1;
        for (int i = 0; i < out.getNumSamples() && first < 0; ++i)
            if (out.getSample (0, i) != 0.0f)
                first = i;
        EXPECT_EQ (first, k.delay);
    }
}

TEST (DynamicsEngine, StereoLinkActsOnBothChannelsTogetherOrEachAlone)
{
    // Loud left, quiet right: linked, the right channel gets the left channel's reduction;
    // unlinked, the right channel comes out exactly as it would with a silent left channel.
    const auto loudLeft = [] (int ch, long i)
    { return (ch == 0 ? 0.9f : 0.01f) * (float) std::sin (0.05 * (double) i); };
    const auto quietRightOnly = [] (int ch, long i)
    { return ch == 0 ? 0.0f : 0.01f * (float) std::sin (0.05 * (double) i); };

    const auto run = [] (float link, const Signal& s)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "stereoLink", link);
        setPlain (p, "makeup", 0.0f);
        setPlain (p, "clip", 0.0f); // keep the chain linear after the gains
        p.prepareToPlay (48000.0, 512);
        return render (p, s, 2, 512, 20);
    };

    const auto linked = run (1.0f, loudLeft);
    const auto unlinked = run (0.0f, loudLeft), unlinkedQuiet = run (0.0f, quietRightOnly);

    // Linked: the same gains on both channels, so the right channel stays the scaled copy of the left.
    const int settled = 512 * 10;
    const float scale = 0.01f / 0.9f;
    for (int i = settled; i < linked.getNumSamples(); ++i)
        ASSERT_NEAR (linked.getSample (1, i), scale * linked.getSample (0, i), 1.0e-4f * std::abs (linked.getSample (0, i)) + 1.0e-7f) << i;
    EXPECT_LT (rmsDb (linked, 1, settled), rmsDb (unlinked, 1, settled) - 6.0);

    // Unlinked: the right channel knows nothing of the left one.
    for (int i = 0; i < unlinked.getNumSamples(); ++i)
        ASSERT_EQ (unlinked.getSample (1, i), unlinkedQuiet.getSample (1, i)) << i;
}

TEST (DynamicsEngine, SilenceInGivesSilenceOutInEveryMode)
{
    for (float link : { 0.0f, 1.0f })
        for (float clip : { 0.0f, 1.0f })
            for (float mode : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (juce::String (link) + " " + juce::String (clip) + " " + juce::String (mode));
                VeltraneAudioProcessor p;
                setPlain (p, "stereoLink", link);
                setPlain (p, "clip", clip);
                setPlain (p, "mode", mode);
                setPlain (p, "lookahead", 2.0f);
                p.prepareToPlay (44100.0, 256);
                const auto out = render (p, silence(), 2, 256, 8);
                EXPECT_EQ (peakOf (out), 0.0f);
                EXPECT_EQ (p.gainChangeDb.load(), 0.0f);
                for (const auto& m : p.meters)
                    EXPECT_EQ (m.levelDb.load(), -100.0f);
            }
}

TEST (DynamicsEngine, MakeupGainFollowsTheFullScaleGain)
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
        VeltraneAudioProcessor p;
        setPlain (p, "makeup", k.makeup);
        setPlain (p, "clip", 0.0f);
        p.prepareToPlay (48000.0, 480);
        const auto signal = sine (48000.0, 1000.0, 0.01f);
        const auto out = render (p, signal, 2, 480, 20);
        juce::AudioBuffer<float> in (2, out.getNumSamples());
        fill (in, signal, 0);
        EXPECT_NEAR (rmsDb (out, 0, 4800) - rmsDb (in, 0, 4800), k.expectedDb, 0.02);
    }
}

TEST (DynamicsEngine, DrySignalIsTheCrossoverSumNotTheRawInput)
{
    // With wet at 0 the dynamics settings do not matter at all ...
    const auto signal = programme (48000.0);
    const auto run = [&signal] (bool heavy, float clip)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "wet", 0.0f);
        setPlain (p, "clip", clip);
        if (heavy)
        {
            setPlain (p, "threshold", -50.0f);
            setPlain (p, "ratio", 20.0f);
            setPlain (p, "stereoLink", 0.0f);
            setPlain (p, "bandFocus", -1.0f);
        }
        p.prepareToPlay (48000.0, 512);
        return render (p, signal, 2, 512, 6);
    };
    for (float clip : { 0.0f, 1.0f })
        EXPECT_EQ (firstDifference (run (false, clip), run (true, clip)), -1);

    // ... and the result has the level of the input but not its waveform (the crossover shifts the phase).
    VeltraneAudioProcessor p;
    setPlain (p, "wet", 0.0f);
    setPlain (p, "clip", 0.0f);
    p.prepareToPlay (48000.0, 480);
    const auto tone = sine (48000.0, 220.0, 0.5f);
    const auto out = render (p, tone, 2, 480, 20);
    juce::AudioBuffer<float> in (2, out.getNumSamples());
    fill (in, tone, 0);
    EXPECT_NEAR (rmsDb (out, 0, 4800), rmsDb (in, 0, 4800), 0.01);
    EXPECT_GT (std::abs (out.getSample (0, 5000) - in.getSample (0, 5000)), 0.1f);
}

TEST (DynamicsEngine, BandFocusSelectsTheBandsAndTheirGainOnTheMeter)
{
    // A loud low tone is compressed in the low band; the high band stays near 0 dB gain.
    const auto low = sine (48000.0, 60.0, 0.9f);
    const auto gainMeter = [&low] (float focus)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "crossover", 1000.0f);
        setPlain (p, "bandFocus", focus);
        p.prepareToPlay (48000.0, 512);
        render (p, low, 2, 512, 40);
        return p.gainChangeDb.load();
    };
    const float lowOnly = gainMeter (-1.0f), both = gainMeter (0.0f), highOnly = gainMeter (1.0f);
    EXPECT_LT (lowOnly, -6.0f);
    EXPECT_GT (highOnly, -0.5f);
    EXPECT_NEAR (both, 0.5f * (lowOnly + highOnly), 1.0e-3f);

    // Only the chosen band is heard: a high tone vanishes with the focus on the low band.
    const auto high = sine (48000.0, 8000.0, 0.1f);
    const auto level = [&high] (float focus)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "crossover", 200.0f);
        setPlain (p, "bandFocus", focus);
        setPlain (p, "clip", 0.0f);
        p.prepareToPlay (48000.0, 512);
        return rmsDb (render (p, high, 2, 512, 20), 0, 5120);
    };
    EXPECT_LT (level (-1.0f), level (1.0f) - 60.0);
    EXPECT_NEAR (level (0.0f), level (1.0f), 0.01);
}

TEST (DynamicsEngine, DryMeterHoldsThePeakThenFalls)
{
    VeltraneAudioProcessor p;
    p.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 480);
    fill (block, sine (48000.0, 1000.0, 1.0f), 0);
    p.processBlock (block, midi);
    EXPECT_NEAR (p.meters[0].peakDb.load(), 0.0f, 0.01f);

    // 10 ms blocks of silence: the peak stays for one second ...
    int block10ms = 0;
    for (; block10ms < 99; ++block10ms)
    {
        block.clear();
        p.processBlock (block, midi);
        ASSERT_NEAR (p.meters[0].peakDb.load(), 0.0f, 0.01f) << block10ms;
    }
    // ... then falls by 30 dB per second, never below the level, which bottoms out at -100 dB.
    for (int i = 0; i < 102; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
        ASSERT_GE (p.meters[0].peakDb.load(), p.meters[0].levelDb.load());
    }
    EXPECT_NEAR (p.meters[0].peakDb.load(), -30.0f, 0.7f);
    for (int i = 0; i < 500; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
    }
    EXPECT_NEAR (p.meters[0].levelDb.load(), -100.0f, 1.0e-3f);
    EXPECT_NEAR (p.meters[0].peakDb.load(), -100.0f, 1.0e-3f);
}

TEST (DynamicsEngine, MonoBufferUsesChannelZeroOnly)
{
    const auto signal = programme (48000.0, 3);
    const auto run = [&signal] (float link)
    {
        VeltraneAudioProcessor p;
        setPlain (p, "stereoLink", link);
        p.prepareToPlay (48000.0, 256);
        render (p, signal, 1, 256, 30);
        return p.gainChangeDb.load();
    };
    // Linked and unlinked give the same gain, but for the approximations.
    EXPECT_NEAR (run (1.0f), run (0.0f), 0.05f);

    // A two-channel buffer run as mono by a host that sends one channel only: the second channel
    // of the processor's own dry buffer is not involved, and a mono block measures channel 0 alone.
    VeltraneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> mono (1, 256);
    fill (mono, sine (48000.0, 1000.0, 0.5f), 0);
    juce::MidiBuffer midi;
    p.processBlock (mono, midi);
    EXPECT_NEAR (p.meters[0].peakDb.load(), 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_TRUE (allFinite (mono));
}

TEST (DynamicsEngine, SoftClipSwitchedOffAndOnStartsFromSilence)
{
    // Processor A clips, stops clipping for a block, clips again; processor B clips only from the
    // third block on. Everything else is the same, so from the third block on both must agree.
    const auto signal = programme (48000.0, 5);
    VeltraneAudioProcessor a, b;
    setPlain (b, "clip", 0.0f);
    a.prepareToPlay (48000.0, 256);
    b.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        if (block == 1)
            setPlain (a, "clip", 0.0f);
        if (block == 2)
        {
            setPlain (a, "clip", 1.0f);
            setPlain (b, "clip", 1.0f);
        }
        juce::AudioBuffer<float> x (2, 256), y (2, 256);
        fill (x, signal, block * 256L);
        fill (y, signal, block * 256L);
        a.processBlock (x, midi);
        b.processBlock (y, midi);
        if (block >= 1)
        {
            EXPECT_EQ (firstDifference (x, y), -1) << block;
        }
        EXPECT_EQ (a.getLatencySamples(), block == 1 ? 0 : 5);
    }
}
