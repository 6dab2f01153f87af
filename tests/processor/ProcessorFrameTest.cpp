/*
 * Tests what the processor tells a host and how it behaves around the audio calls. This covers its
 * name, MIDI flags and the one program, the main and sidechain buses with the layouts they accept,
 * and the standalone build that has no key input. It also covers latency from look-ahead plus soft
 * clip and when a change of it is reported, empty blocks, processing after releaseResources, and
 * the static hand-off of the processor most recently constructed on the calling thread. Each test
 * builds its own processor, sets plain parameter values through the parameter objects, and
 * processes cleared or generated buffers.
 */
#include "processor/VeltraneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// ASSERT_NE in a void helper only returns from this helper; the calling test goes on running after
// a missing id.
void setPlain (VeltraneAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Processes one block of silence; a channel or sample count of zero exercises the empty-block
// paths.
void runBlock (VeltraneAudioProcessor& p, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Builds the two input buses in the processor's order, main then key, with one output; the key
// defaults to disabled.
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in,
    const juce::AudioChannelSet& out,
    const juce::AudioChannelSet& key = juce::AudioChannelSet::disabled())
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.inputBuses.add (key);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (ProcessorFrame, AnswersTheHostsQuestions)
{
    VeltraneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Veltrane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    // A request for any other program is ignored; the single program stays current.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The key input: off until a host turns it on, stereo when it does without asking for a layout.
    const auto* key = processor.getBus (true, VeltraneAudioProcessor::sidechainBus);
    EXPECT_EQ (key->getName(), "Sidechain");
    EXPECT_FALSE (key->isEnabledByDefault());
    EXPECT_FALSE (key->isEnabled());
    EXPECT_EQ (key->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // Two input channels with the key disabled, four once enableAllBuses turns it on in its
    // default stereo layout.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_TRUE (processor.enableAllBuses());
    EXPECT_EQ (key->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 4);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorFrame, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // The main buses: mono to mono or stereo to stereo, with the key off, mono or stereo; a key of
    // another width is refused, and no key makes another main layout acceptable.
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in;
        S out;
        bool accepted;
    };
    const Case cases[] = {
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::mono(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::createLCR(), S::createLCR(), false },
        { S::quadraphonic(), S::quadraphonic(), false },
        { S::disabled(), S::disabled(), false },
    };
    const S keys[] = { S::disabled(), S::mono(), S::stereo() };
    const S refusedKeys[] = { S::createLCR(), S::quadraphonic(), S::discreteChannels (3) };

    VeltraneAudioProcessor processor;
    for (const auto& c : cases)
    {
        for (const auto& key : keys)
        {
            SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription() + ", key " + key.getDescription()).toStdString());
            EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.in, c.out, key)), c.accepted);
        }
        for (const auto& key : refusedKeys)
        {
            SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription() + ", key " + key.getDescription()).toStdString());
            EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (c.in, c.out, key)));
        }
    }

    // A host sets a mono main bus with a stereo key, and back.
    ASSERT_TRUE (processor.setBusesLayout (layout (S::mono(), S::mono(), S::stereo())));
    // One main channel plus a stereo key gives three input channels, while the output stays mono.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 3);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    ASSERT_TRUE (processor.setBusesLayout (layout (S::stereo(), S::stereo())));
    // Setting a layout with a disabled key switches off a key that was on.
    EXPECT_FALSE (processor.getBus (true, VeltraneAudioProcessor::sidechainBus)->isEnabled());
}

TEST (ProcessorFrame, TheStandaloneApplicationHasNoKeyInputAndTakesMonoDevices)
{
    // The standalone wrapper's audio player offers layouts of one input and one output bus (the
    // device's channels, mono for a mono device) and keeps the default stereo one when the
    // processor refuses them all: a key input there would refuse every one of them.
    using S = juce::AudioChannelSet;
    // The wrapper type is read when the processor is constructed, so it is swapped only around
    // this constructor and restored at once, and later processors are built as plug-ins.
    const auto loadedAs = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    VeltraneAudioProcessor standalone;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = loadedAs;

    EXPECT_EQ (standalone.getBusCount (true), 1);
    // With only one input bus, asking for the sidechain index returns null rather than a bus.
    EXPECT_EQ (standalone.getBus (true, VeltraneAudioProcessor::sidechainBus), nullptr);
    for (const auto& set : { S::mono(), S::stereo() })
    {
        juce::AudioProcessor::BusesLayout playerLayout;
        playerLayout.inputBuses.add (set);
        playerLayout.outputBuses.add (set);
        EXPECT_TRUE (standalone.checkBusesLayoutSupported (playerLayout)) << set.getDescription();
    }

    // With External key on it processes as a plug-in with the key input off does.
    VeltraneAudioProcessor plugin;
    EXPECT_EQ (plugin.getBusCount (true), 2);
    juce::MidiBuffer midi;
    for (auto* p : { &standalone, &plugin })
    {
        setPlain (*p, "externalKey", 1.0f);
        setPlain (*p, "threshold", -40.0f);
        // Both get the same settings and rate, so a key-on standalone must match a plug-in whose
        // key bus is off.
        p->prepareToPlay (48000.0, 256);
    }
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        // Each channel gets a different frequency, so a swapped or duplicated channel would show
        // up in the comparison.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                a.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * 256 + i) * (float) (c + 1)));
        b.makeCopyOf (a);
        standalone.processBlock (a, midi);
        plugin.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), 256 * sizeof (float)), 0) << block;
    }
}

TEST (ProcessorFrame, LatencyIsLookAheadPlusFiveWithSoftClip)
{
    struct Case
    {
        double rate;
        float lookahead;
        bool clip;
        int expected;
    };
    // 10 ms at 48 kHz is 480 samples, plus 5 for the soft clip, giving 485. At 384 kHz, 20 ms
    // would be 7680 samples, but 4095 is expected, so the look-ahead part is capped.
    const Case cases[] = {
        { 44100.0, 0.0f, true, 5 },
        { 44100.0, 0.0f, false, 0 },
        { 48000.0, 10.0f, true, 485 },
        { 48000.0, 10.0f, false, 480 },
        { 192000.0, 20.0f, false, 3840 },
        { 384000.0, 20.0f, false, 4095 },
        { 384000.0, 20.0f, true, 4100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.lookahead) + " ms, clip " + juce::String ((int) c.clip));
        VeltraneAudioProcessor processor;
        setPlain (processor, "lookahead", c.lookahead);
        setPlain (processor, "clip", c.clip ? 1.0f : 0.0f);
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.expected);
        // The static calculation must agree with what prepareToPlay reports.
        EXPECT_EQ (VeltraneAudioProcessor::computeLatencySamples (c.lookahead, c.clip, c.rate), c.expected);
    }
}

TEST (ProcessorFrame, LookAheadSamplesRoundHalfToEvenAndClamp)
{
    // 0.1 ms at 25 kHz is 2.5 samples in single precision: ties go to the even neighbour.
    EXPECT_EQ (DualBandDynamics::Engine::computeLookAheadSamples (0.1f, 25000.0), 2);
    // 0.1 ms at 35 kHz is 3.5 samples, and the tie goes to 4, the even neighbour.
    EXPECT_EQ (DualBandDynamics::Engine::computeLookAheadSamples (0.1f, 35000.0), 4);
    // Negative or NaN times give no look-ahead. 50 ms at 48 kHz would be 2400 samples but is
    // expected to clamp to 960, the value for 20 ms.
    EXPECT_EQ (DualBandDynamics::Engine::computeLookAheadSamples (-3.0f, 48000.0), 0);
    EXPECT_EQ (DualBandDynamics::Engine::computeLookAheadSamples (50.0f, 48000.0), 960);
    EXPECT_EQ (DualBandDynamics::Engine::computeLookAheadSamples (std::nanf (""), 48000.0), 0);
}

TEST (ProcessorFrame, LatencyChangeTakesEffectAtTheNextBlock)
{
    VeltraneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.getLatencySamples(), 5);

    setPlain (processor, "lookahead", 10.0f);
    // Changing a parameter alone does not change the reported latency; it is updated only when a
    // block is processed.
    EXPECT_EQ (processor.getLatencySamples(), 5); // not before the next block
    runBlock (processor, 2, 256);
    EXPECT_EQ (processor.getLatencySamples(), 485);

    setPlain (processor, "clip", 0.0f);
    // A zero-length block still updates the latency, here 480 once the 5 samples of soft clip are
    // off.
    runBlock (processor, 2, 0); // an empty block still reports
    EXPECT_EQ (processor.getLatencySamples(), 480);
}

TEST (ProcessorFrame, EmptyBlocksLeaveBuffersAndMetersAlone)
{
    VeltraneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> noSamples (2, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

    // Both shapes of empty buffer must leave the meters at their initial -100 dB and the gain
    // change at 0.
    processor.processBlock (noSamples, midi);
    processor.processBlock (noChannels, midi);

    EXPECT_EQ (midi.getNumEvents(), 1); // MIDI passes on unchanged
    for (const auto& m : processor.meters)
    {
        EXPECT_EQ (m.levelDb.load(), -100.0f);
        EXPECT_EQ (m.peakDb.load(), -100.0f);
    }
    EXPECT_EQ (processor.gainChangeDb.load(), 0.0f);
}

TEST (ProcessorFrame, ProcessesAfterReleaseWithoutNewPrepare)
{
    VeltraneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 128);
    runBlock (processor, 2, 128);
    processor.releaseResources();

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    // After releaseResources, with no new prepareToPlay, silence must still come out as exact
    // silence.
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
}

TEST (ProcessorFrame, AnEntryPointFindsTheProcessorConstructedOnItsThread)
{
    // Clears any processor left recorded by earlier tests on this thread.
    VeltraneAudioProcessor::takeConstructedOnThisThread(); // whatever an earlier test left

    auto first = std::make_unique<VeltraneAudioProcessor>();
    auto second = std::make_unique<VeltraneAudioProcessor>();
    // Only the most recent construction on the thread is returned, so second, not first.
    EXPECT_EQ (VeltraneAudioProcessor::takeConstructedOnThisThread(), second.get());
    EXPECT_EQ (VeltraneAudioProcessor::takeConstructedOnThisThread(), nullptr) << "taking forgets it";

    // One constructed and destroyed again is never handed out.
    auto third = std::make_unique<VeltraneAudioProcessor>();
    // Destroying a processor clears its record, so a dangling pointer is never handed out.
    third.reset();
    EXPECT_EQ (VeltraneAudioProcessor::takeConstructedOnThisThread(), nullptr);

    // One constructed on another thread is that thread's.
    std::unique_ptr<VeltraneAudioProcessor> elsewhere;
    VeltraneAudioProcessor* takenThere = nullptr;
    // The constructor records the processor for its own thread, and the take in the same thread
    // finds it.
    std::thread other ([&]
        {
            elsewhere = std::make_unique<VeltraneAudioProcessor>();
            takenThere = VeltraneAudioProcessor::takeConstructedOnThisThread(); });
    other.join();
    EXPECT_EQ (takenThere, elsewhere.get());
    // The other thread's construction leaves this thread's record empty.
    EXPECT_EQ (VeltraneAudioProcessor::takeConstructedOnThisThread(), nullptr);
}
