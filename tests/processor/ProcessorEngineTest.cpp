#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace ProcessorTestSupport;
using DualBandDynamics::Engine;
using Parameters = ReferenceDynamics::Parameters;

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Both meter records hold the same values, bit for bit. */
void expectSameMeters (const DualBandDynamics::MeterValues& a, const DualBandDynamics::MeterValues& b)
{
    for (size_t m = 0; m < a.meters.size(); ++m)
    {
        EXPECT_TRUE (sameBits (a.meters[m].levelDb.load(), b.meters[m].levelDb.load())) << "level " << m;
        EXPECT_TRUE (sameBits (a.meters[m].peakDb.load(), b.meters[m].peakDb.load())) << "peak " << m;
    }
    EXPECT_TRUE (sameBits (a.gainChangeDb.load(), b.gainChangeDb.load()));
}
} // namespace

TEST (ProcessorEngine, ProcessBlockIsTheEngineBitForBit)
{
    // The processor adds nothing to the signal chain: for the parameter values it holds, its blocks,
    // meters, gain change and latency are the engine's, with parameter changes between blocks,
    // over-long and odd-length blocks, mono and stereo.
    struct Step
    {
        int length;
        std::function<void (Parameters&)> change;
    };
    const Step steps[] = {
        { 256, [] (Parameters&) {} },
        { 256, [] (Parameters& p)
            { p.stereoLink = 0; p.lookahead = 2.5f; p.direction = 1; } },
        { 1000, [] (Parameters& p)
            { p.mode = 1; p.crossover = 812.5f; } },
        { 37, [] (Parameters& p)
            { p.clip = 0; p.bandFocus = -0.3f; p.wet = 0.6f; p.direction = 0; } },
        { 256, [] (Parameters& p)
            { p.shape = 1; p.ratio = 7.5f; p.threshold = -42.0f; p.knee = 0; } },
        { 513, [] (Parameters& p)
            { p.stereoLink = 1; p.clip = 1; p.makeup = 40; p.attack = 0.4f; p.release = 900; p.direction = 1; } },
        { 1, [] (Parameters& p)
            { p.mode = 0; } },
    };

    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels");
        VeltraneAudioProcessor processor;
        Engine engine;
        processor.prepareToPlay (44100.0, 256);
        engine.prepare (44100.0, 256);
        const auto signal = programme (44100.0, 9);

        Parameters p;
        long position = 0;
        juce::MidiBuffer midi;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (position);
            step.change (p);
            setAll (processor, p);
            // The values as the processor holds them (snapped to their intervals).
            const auto settings = settingsOf (rawValues (processor));

            juce::AudioBuffer<float> actual (channels, step.length), expected (channels, step.length);
            fill (actual, signal, position);
            fill (expected, signal, position);
            position += step.length;

            processor.processBlock (actual, midi);
            process (engine, expected, settings);
            ASSERT_EQ (firstDifference (actual, expected), -1);
            expectSameMeters (processor.getMeterValues(), engine.getMeterValues());
            EXPECT_EQ (processor.getLatencySamples(), Engine::latencySamples (settings, 44100.0));
        }
    }
}

TEST (ProcessorEngine, MetersAndGainChangeAreTheEnginesRecord)
{
    VeltraneAudioProcessor processor;
    EXPECT_EQ (&processor.meters, &processor.getMeterValues().meters);
    EXPECT_EQ (&processor.gainChangeDb, &processor.getMeterValues().gainChangeDb);

    // Before prepareToPlay the audio passes untouched, the meters are still published, and the
    // latency is that of the default settings (the soft clip's 5 samples).
    Engine engine;
    juce::AudioBuffer<float> actual (2, 512), expected (2, 512);
    fill (actual, sine (44100.0, 440.0, 0.5f), 0);
    fill (expected, sine (44100.0, 440.0, 0.5f), 0);
    const auto input = actual;
    juce::MidiBuffer midi;
    processor.processBlock (actual, midi);
    process (engine, expected, DualBandDynamics::Settings());
    EXPECT_EQ (firstDifference (actual, input), -1);
    EXPECT_EQ (firstDifference (actual, expected), -1);
    expectSameMeters (processor.getMeterValues(), engine.getMeterValues());
    EXPECT_EQ (processor.getLatencySamples(), 5);
}

TEST (ProcessorEngine, NonFiniteParameterValuesReadAsTheirDefaults)
{
    // A hostile state block can store NaN in a parameter's raw value through the framework.
    const auto signal = programme (44100.0, 4);

    VeltraneAudioProcessor clean;
    clean.prepareToPlay (44100.0, 300);
    std::vector<juce::AudioBuffer<float>> expected;
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> b (2, 300);
        fill (b, signal, block * 300L);
        clean.processBlock (b, midi);
        expected.push_back (b);
    }

    for (const char* id : parameterIds)
        for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (std::string (id) + " = " + std::to_string (value));
            VeltraneAudioProcessor p;
            p.parameterTree.getRawParameterValue (id)->store (value);
            p.prepareToPlay (44100.0, 300);
            EXPECT_EQ (p.getLatencySamples(), 5);
            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> b (2, 300);
                fill (b, signal, block * 300L);
                p.processBlock (b, midi);
                ASSERT_EQ (firstDifference (b, expected[(size_t) block]), -1) << block;
            }
        }
}

TEST (ProcessorEngine, TheFirstBlockAfterPrepareToPlayOrReleaseResourcesDoesNotRamp)
{
    // Wet, makeup and band focus change while the processor is stopped: the next block starts at
    // the new values, as a processor that never had the old ones does.
    Parameters before, after;
    before.wet = 0.1f;
    before.makeup = 0;
    before.bandFocus = 0.8f;
    after.bandFocus = -0.5f;
    const auto signal = programme (48000.0, 3);

    VeltraneAudioProcessor fresh;
    setAll (fresh, after);
    fresh.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> expected (2, 256);
    fill (expected, signal, 1024);
    juce::MidiBuffer midi;
    fresh.processBlock (expected, midi);

    for (const auto* stop : { "releaseResources", "prepareToPlay", "releaseResources, prepareToPlay" })
    {
        SCOPED_TRACE (stop);
        VeltraneAudioProcessor processor;
        setAll (processor, before);
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        for (long position = 0; position < 1024; position += 256)
        {
            fill (buffer, signal, position);
            processor.processBlock (buffer, midi);
        }

        const juce::String steps (stop);
        if (steps.startsWith ("releaseResources"))
            processor.releaseResources();
        if (steps.endsWith ("prepareToPlay"))
            processor.prepareToPlay (48000.0, 256);

        setAll (processor, after);
        fill (buffer, signal, 1024);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (firstDifference (buffer, expected), -1);
    }
}

namespace
{
juce::AudioProcessor::BusesLayout layoutWithKey (int mainChannels, int keyChannels)
{
    const auto set = [] (int channels)
    {
        return channels == 0   ? juce::AudioChannelSet::disabled()
               : channels == 1 ? juce::AudioChannelSet::mono()
                               : juce::AudioChannelSet::stereo();
    };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (mainChannels));
    layout.inputBuses.add (set (keyChannels));
    layout.outputBuses.add (set (mainChannels));
    return layout;
}

/** A loud noise key, different per channel, unlike the programme it keys. */
Signal keySignal()
{
    return [] (int channel, long index)
    {
        const auto x = (unsigned) (index * 2654435761u + (unsigned) channel * 40503u);
        return (float) ((x >> 8) % 2001u) / 1000.0f - 1.0f;
    };
}
} // namespace

TEST (ProcessorEngine, TheSidechainBusIsTheEnginesKeyAndNeverTheSignal)
{
    // The buffer carries the main channels first and the key's after them: only the key bus's
    // channels reach the engine as its key, the main bus's alone as the signal (a mono signal with a
    // stereo key must not take the key's left channel for its right), and the key's channels are
    // left as they were. With External key off, a connected key changes nothing.
    const auto signal = programme (48000.0, 5);
    const auto key = keySignal();

    for (bool externalKey : { true, false })
        for (int mainChannels : { 1, 2 })
            for (int keyChannels : { 1, 2 })
            {
                SCOPED_TRACE ("main " + std::to_string (mainChannels) + ", key " + std::to_string (keyChannels)
                              + (externalKey ? ", external key on" : ", external key off"));
                VeltraneAudioProcessor processor;
                ASSERT_TRUE (processor.setBusesLayout (layoutWithKey (mainChannels, keyChannels)));
                setPlain (processor, "externalKey", externalKey ? 1.0f : 0.0f);
                setPlain (processor, "threshold", -40.0f);
                processor.prepareToPlay (48000.0, 256);

                Engine engine;
                engine.prepare (48000.0, 256);
                const auto settings = processor.readSettings();
                ASSERT_EQ (settings.externalKey, externalKey);

                Engine withoutKey;
                withoutKey.prepare (48000.0, 256);

                juce::MidiBuffer midi;
                for (long position = 0; position < 256 * 6; position += 256)
                {
                    SCOPED_TRACE (position);
                    juce::AudioBuffer<float> buffer (mainChannels + keyChannels, 256);
                    juce::AudioBuffer<float> main (mainChannels, 256), keyOnly (keyChannels, 256);
                    fill (main, signal, position);
                    fill (keyOnly, key, position);
                    for (int c = 0; c < mainChannels; ++c)
                        buffer.copyFrom (c, 0, main, c, 0, 256);
                    for (int c = 0; c < keyChannels; ++c)
                        buffer.copyFrom (mainChannels + c, 0, keyOnly, c, 0, 256);

                    processor.processBlock (buffer, midi);

                    auto expected = main;
                    engine.process (expected.getArrayOfWritePointers(), mainChannels, 256, settings, keyOnly.getArrayOfReadPointers(), keyChannels);
                    auto internal = main;
                    withoutKey.process (internal.getArrayOfWritePointers(), mainChannels, 256, settings);

                    juce::AudioBuffer<float> output (buffer.getArrayOfWritePointers(), mainChannels, 256);
                    juce::AudioBuffer<float> keyAfter (buffer.getArrayOfWritePointers() + mainChannels, keyChannels, 256);
                    ASSERT_EQ (firstDifference (output, expected), -1);
                    if (! externalKey)
                    {
                        ASSERT_EQ (firstDifference (output, internal), -1);
                    }
                    ASSERT_EQ (firstDifference (keyAfter, keyOnly), -1) << "the key was written to";
                }
            }
}

TEST (ProcessorEngine, WithoutAKeyBusTheBufferIsTheSignalAsBefore)
{
    // The key bus off (as every host has it unless told otherwise): External key on or off, the
    // buffer's channels are the signal, processed by the engine without a key.
    const auto signal = programme (44100.0, 6);
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        VeltraneAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutWithKey (channels, 0)));
        setPlain (processor, "externalKey", 1.0f);
        processor.prepareToPlay (44100.0, 512);
        Engine engine;
        engine.prepare (44100.0, 512);
        const auto settings = processor.readSettings();

        juce::MidiBuffer midi;
        for (long position = 0; position < 512 * 4; position += 512)
        {
            juce::AudioBuffer<float> actual (channels, 512), expected (channels, 512);
            fill (actual, signal, position);
            fill (expected, signal, position);
            processor.processBlock (actual, midi);
            engine.process (expected.getArrayOfWritePointers(), channels, 512, settings, nullptr, 0);
            ASSERT_EQ (firstDifference (actual, expected), -1);
        }
    }
}
