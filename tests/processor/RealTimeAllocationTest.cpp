/*
 * Checks that the processor's processBlock makes no heap allocation on the calling thread.
 * Allocations are tallied by AllocationCounter scopes, which count only allocations made on their
 * own thread while they are open. The first test shows the counter sees allocations and ignores
 * other threads. The others run sequences of parameter changes, channel counts, block lengths and
 * a sidechain bus layout, and require a count of zero for every block.
 */
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
/** Listens to the processor as a host wrapper would, doing nothing with the news. */
struct QuietListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only notifications that report a latency change are counted; the main test compares this
    // tally with the latency changes its steps cause.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
    int latencyChanges = 0;
};

/** Allocations made by processBlock alone (parameters are set outside the counted scope). */
long allocationsOfBlock (VeltraneAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    // The MIDI buffer is built before the scope opens, so its construction stays out of the count
    // and only processBlock runs inside the scope.
    juce::MidiBuffer midi;
    AllocationCounter::Scope scope;
    processor.processBlock (buffer, midi);
    return scope.count();
}
} // namespace

// A make_unique vector of 1000 ints allocates at least twice (the vector object and its storage),
// malloc once and the AudioBuffer for its samples, hence the lower bound of four.
TEST (RealTimeAllocation, CounterSeesAllocationsOnThisThread)
{
    static void* volatile escape = nullptr; // keeps the compiler from dropping the allocations
    AllocationCounter::Scope scope;
    auto vector = std::make_unique<std::vector<int>> (1000);
    escape = vector->data();
    escape = std::malloc (64);
    std::free (escape);
    juce::AudioBuffer<float> buffer (2, 64);
    escape = buffer.getWritePointer (0);
    EXPECT_GE (scope.count(), 4);

    long other = 0;
    std::thread ([&other]
        { AllocationCounter::Scope inner; escape = std::malloc (8); std::free (escape); other = inner.count(); })
        .join();
    // Exactly one: the inner scope opens inside the new thread, so only the malloc in the lambda
    // is counted there.
    EXPECT_EQ (other, 1);
    EXPECT_LT (scope.count(), 8); // the other thread's allocations are not counted here
}

TEST (RealTimeAllocation, ProcessBlockNeverAllocatesInAnyMode)
{
    // Each step's change runs before its buffer is built and counted, so setPlain's own work, host
    // notification included, stays outside the counted scope.
    struct Step
    {
        const char* name;
        int channels;
        int samples;
        std::function<void (VeltraneAudioProcessor&)> change;
    };
    // The steps run in order on one processor, so settings accumulate: the FISHY linked step
    // inherits clip on from the fourth step and mode 1 from the fifth. Blocks of 4096 and 1000
    // exceed the prepared 256, and the 3-sample, empty and zero-channel blocks cover the edge
    // sizes.
    const Step steps[] = {
        { "defaults: linked, clip on", 2, 256, [] (VeltraneAudioProcessor&) {} },
        { "linked, clip off (latency change)", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "clip", 0.0f); } },
        { "unlinked, clip off", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "stereoLink", 0.0f); } },
        { "unlinked, clip on (latency change)", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "clip", 1.0f); } },
        { "FISHY unlinked", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "mode", 1.0f); } },
        { "FISHY linked", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "stereoLink", 1.0f); } },
        { "look-ahead 5 ms (latency change)", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "lookahead", 5.0f); } },
        { "look-ahead 20 ms (latency change)", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "lookahead", 20.0f); } },
        { "mono", 1, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "mode", 0.0f); } },
        { "mono unlinked", 1, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "stereoLink", 0.0f); } },
        { "wet, makeup and band focus ramp", 2, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "wet", 0.4f); setPlain (p, "makeup", 30.0f); setPlain (p, "bandFocus", 0.6f); } },
        { "over-long block", 2, 4096, [] (VeltraneAudioProcessor&) {} },
        { "over-long block ramping", 2, 4096, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "wet", 1.0f); setPlain (p, "makeup", 100.0f); setPlain (p, "bandFocus", 0.0f); } },
        { "over-long mono block, crossover moved", 1, 1000, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "crossover", 900.0f); } },
        { "short block", 2, 3, [] (VeltraneAudioProcessor&) {} },
        { "empty block", 2, 0, [] (VeltraneAudioProcessor&) {} },
        { "no channels", 0, 256, [] (VeltraneAudioProcessor& p)
            { setPlain (p, "lookahead", 0.0f); } },
    };

    // The whole sequence runs twice, each time on a fresh processor, the second time with a
    // listener attached so notifications have a recipient while blocks are counted.
    for (bool withListener : { false, true })
    {
        SCOPED_TRACE (withListener ? "with a listener" : "without listeners");
        VeltraneAudioProcessor processor;
        QuietListener listener;
        if (withListener)
            processor.addListener (&listener);
        processor.prepareToPlay (48000.0, 256);
        // One continuous signal is read at a running position, so successive blocks continue the
        // same programme whatever their length.
        const auto signal = programme (48000.0);

        long position = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.name);
            step.change (processor);
            juce::AudioBuffer<float> buffer (step.channels, step.samples);
            // A zero-channel buffer has nothing to fill, so fill is skipped for it.
            if (step.channels > 0)
                fill (buffer, signal, position);
            position += step.samples;
            EXPECT_EQ (allocationsOfBlock (processor, buffer), 0);
        }

        // The last step sets look-ahead back to 0 while the clip is still on from the fourth step,
        // leaving only the clip's 5 samples.
        EXPECT_EQ (processor.getLatencySamples(), 5);
        if (withListener)
        {
            EXPECT_EQ (listener.latencyChanges, 6); // the framework's notification ran, and allocated nothing
            processor.removeListener (&listener);
        }
    }
}

TEST (RealTimeAllocation, ProcessBlockNeverAllocatesWithTheSidechainBus)
{
    // The key bus on, mono or stereo, under a mono or stereo signal, with every newer setting on
    // (M/S, External key, Delta): the key is taken from the buffer without allocating, in blocks
    // of the prepared size, over-long and ramping ones.
    const auto set = [] (int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    const auto signal = programme (48000.0);

    // Four layouts: main and key each mono or stereo; the output always matches the main input.
    for (int mainChannels : { 1, 2 })
        for (int keyChannels : { 1, 2 })
        {
            SCOPED_TRACE ("main " + std::to_string (mainChannels) + ", key " + std::to_string (keyChannels));
            VeltraneAudioProcessor processor;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set (mainChannels));
            layout.inputBuses.add (set (keyChannels));
            layout.outputBuses.add (set (mainChannels));
            // The test stops if a layout is refused, since the blocks below are sized for main
            // plus key channels together.
            ASSERT_TRUE (processor.setBusesLayout (layout));
            // These are set before prepareToPlay, so M/S, external key and Delta are already on
            // when the processor prepares.
            for (const char* id : { "stereoMode", "externalKey", "delta" })
                setPlain (processor, id, 1.0f);
            processor.prepareToPlay (48000.0, 256);

            // One buffer carries the main and key channels together, e.g. 2 + 1 = 3 channels for a
            // stereo main with a mono key.
            const int channels = mainChannels + keyChannels;
            long position = 0;
            // Block lengths: the prepared size, an over-long 4096 block, a 3-sample block, then
            // the prepared size again.
            for (const int samples : { 256, 256, 4096, 3, 256 })
            {
                SCOPED_TRACE (samples);
                setPlain (processor, "wet", samples == 4096 ? 0.3f : 0.8f); // the blend ramps
                // Only the 3-sample block runs unlinked, so the link switches off and back on
                // around it.
                setPlain (processor, "stereoLink", samples == 3 ? 0.0f : 1.0f);
                juce::AudioBuffer<float> buffer (channels, samples);
                fill (buffer, signal, position);
                position += samples;
                EXPECT_EQ (allocationsOfBlock (processor, buffer), 0);
            }
        }
}
