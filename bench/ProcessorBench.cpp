#include "dsp/Engine.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <random>

// Cost of the signal chain (DualBandDynamics::Engine::process, which is all of the plug-in's
// processBlock but one read of the parameters) in CPU ns per stereo frame at 48 kHz, block 512, on
// noise at about -12 dBFS, for the main configurations (among them wet, makeup and band focus
// changing every block, so that every block ramps them), and the same for a chain built from JUCE's own dsp modules doing
// comparable work. Each configuration also reports its cost relative to that reference chain
// ("x_reference": below 1 is faster).

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Noise at about -12 dBFS (uniform, RMS 0.251). With `asMidSide` the stereo noise is the mid and
    side of the signal instead (left = mid + side, right = mid - side), so that a chain in mid/side
    mode detects exactly the levels a left/right chain detects in the plain noise: the detector's
    cost depends on the levels it sees, and the comparison is of the mode, not of the levels. */
juce::AudioBuffer<float> noise (int channels, bool asMidSide = false)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> uniform (-0.4345f, 0.4345f);
    juce::AudioBuffer<float> buffer (channels, blockSize * 16);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, uniform (rng));

    if (asMidSide && channels == 2)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float mid = buffer.getSample (0, i);
            const float side = buffer.getSample (1, i);
            buffer.setSample (0, i, mid + side);
            buffer.setSample (1, i, mid - side);
        }
    return buffer;
}

/** CPU time of this thread in ns: the machine may be shared, and only our own time counts. */
double threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}

/** Runs `process` on consecutive blocks of the noise and returns CPU ns per frame. */
template <typename Process>
double timeBlocks (benchmark::State* state, int channels, Process&& process, int fixedIterations = 0, bool asMidSide = false)
{
    const auto source = noise (channels, asMidSide);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    int position = 0;
    const auto next = [&]
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % source.getNumSamples();
    };

    long iterations = 0;
    const double start = threadCpuNanoseconds();
    if (state != nullptr)
    {
        for (auto _ : *state)
        {
            next();
            process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++iterations;
        }
    }
    else
    {
        for (; iterations < fixedIterations; ++iterations)
        {
            next();
            process (buffer);
        }
    }
    return (threadCpuNanoseconds() - start) / (double) (iterations * blockSize);
}

//==============================================================================
/** Two Linkwitz-Riley splits (one feeding nothing but a sink, like a detector split), a
        compressor per band, 4x polyphase IIR oversampling around tanh, and a dry/wet mixer. */
struct JuceReferenceChain
{
    JuceReferenceChain()
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        for (auto* split : { &detectorSplit, &audioSplit })
        {
            split->prepare (spec);
            split->setCutoffFrequency (220.0f);
        }
        for (auto* compressor : { &lowCompressor, &highCompressor })
        {
            compressor->prepare (spec);
            compressor->setThreshold (-18.0f);
            compressor->setRatio (3.0f);
            compressor->setAttack (12.0f);
            compressor->setRelease (160.0f);
        }
        oversampling.initProcessing ((size_t) blockSize);
        mixer.prepare (spec);
        mixer.setWetLatency (oversampling.getLatencyInSamples());
        mixer.setWetMixProportion (1.0f);
        low.setSize (2, blockSize);
        high.setSize (2, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        mixer.pushDrySamples (block);

        float sink = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = buffer.getReadPointer (ch);
            auto* l = low.getWritePointer (ch);
            auto* h = high.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
            {
                float dl, dh;
                detectorSplit.processSample (ch, x[i], dl, dh);
                sink += dl * dl + dh * dh;
                audioSplit.processSample (ch, x[i], l[i], h[i]);
            }
        }
        benchmark::DoNotOptimize (sink);

        juce::dsp::AudioBlock<float> lowBlock (low), highBlock (high);
        lowCompressor.process (juce::dsp::ProcessContextReplacing<float> (lowBlock));
        highCompressor.process (juce::dsp::ProcessContextReplacing<float> (highBlock));
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                out[i] = (low.getSample (ch, i) + high.getSample (ch, i)) * 3.98f;
        }

        auto up = oversampling.processSamplesUp (block);
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            auto* s = up.getChannelPointer (ch);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                s[i] = std::tanh (s[i]);
        }
        oversampling.processSamplesDown (block);
        mixer.mixWetSamples (block);
    }

    juce::dsp::LinkwitzRileyFilter<float> detectorSplit, audioSplit;
    juce::dsp::Compressor<float> lowCompressor, highCompressor;
    juce::dsp::Oversampling<float> oversampling { 2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false };
    juce::dsp::DryWetMixer<float> mixer { 64 };
    juce::AudioBuffer<float> low, high;
};

double& referenceCost()
{
    static double nsPerFrame = 0.0;
    return nsPerFrame;
}

/** The reference chain's cost, measured here once if its own benchmark did not run first. */
double referenceNsPerFrame()
{
    if (referenceCost() <= 0.0)
    {
        JuceReferenceChain chain;
        timeBlocks (
            nullptr,
            2,
            [&chain] (auto& b)
            { chain.process (b); },
            200); // warm up
        referenceCost() = timeBlocks (
            nullptr,
            2,
            [&chain] (auto& b)
            { chain.process (b); },
            2000);
    }
    return referenceCost();
}

void report (benchmark::State& state, double nsPerFrame, bool isReference)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = nsPerFrame;
    if (! isReference)
        state.counters["x_reference"] = nsPerFrame / referenceNsPerFrame();
}

void juceReferenceChain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ScopedNoDenormals noDenormals;
    JuceReferenceChain chain;
    const double cost = timeBlocks (&state, 2, [&chain] (auto& b)
        { chain.process (b); });
    referenceCost() = cost;
    report (state, cost, true);
}

using DualBandDynamics::Engine;
using DualBandDynamics::Settings;

void veltrane (benchmark::State& state, int channels, std::function<void (Settings&, Engine&)> configure)
{
    Engine engine;
    Settings settings;
    configure (settings, engine);
    engine.prepare (sampleRate, blockSize);
    const double cost = timeBlocks (
        &state,
        channels,
        [&] (auto& b)
        { engine.process (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(), settings); },
        0,
        settings.midSide);
    report (state, cost, false);
}

/** As veltrane(), with the detectors following a key signal of its own (noise of a different
    seed), stereo or mono. */
void veltraneWithKey (benchmark::State& state, bool linked, int keyChannels)
{
    Engine engine;
    Settings settings;
    settings.stereoLink = linked;
    settings.externalKey = true;
    engine.prepare (sampleRate, blockSize);

    std::mt19937 rng (2);
    std::uniform_real_distribution<float> uniform (-0.4345f, 0.4345f);
    juce::AudioBuffer<float> key (keyChannels, blockSize);
    for (int ch = 0; ch < keyChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            key.setSample (ch, i, uniform (rng));

    const double cost = timeBlocks (&state, 2, [&] (auto& b)
        { engine.process (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(), settings, key.getArrayOfReadPointers(), keyChannels); });
    report (state, cost, false);
}

/** As veltrane(), with wet, makeup and band focus changed before every block (each block ramps
    all three), between two sets of values. */
void veltraneRamping (benchmark::State& state, bool linked)
{
    Engine engine;
    Settings settings;
    settings.stereoLink = linked;
    engine.prepare (sampleRate, blockSize);
    long block = 0;
    const double cost = timeBlocks (&state, 2, [&] (auto& b)
        {
            const bool odd = (block++ & 1) != 0;
            settings.wet = odd ? 0.6f : 1.0f;
            settings.makeupPercent = odd ? 40.0f : 100.0f;
            settings.bandFocus = odd ? 0.3f : -0.2f;
            engine.process (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(), settings); });
    report (state, cost, false);
}
} // namespace

BENCHMARK (juceReferenceChain);
BENCHMARK_CAPTURE (veltrane, linkedClipOn, 2, [] (Settings&, Engine&) {});
BENCHMARK_CAPTURE (veltrane, linkedClipOff, 2, [] (Settings& s, Engine&)
    { s.clip = false; });
BENCHMARK_CAPTURE (veltrane, unlinkedClipOn, 2, [] (Settings& s, Engine&)
    { s.stereoLink = false; });
BENCHMARK_CAPTURE (veltrane, unlinkedClipOff, 2, [] (Settings& s, Engine&)
    { s.stereoLink = false; s.clip = false; });
BENCHMARK_CAPTURE (veltrane, lookAhead5ms, 2, [] (Settings& s, Engine&)
    { s.lookaheadMs = 5.0f; });
BENCHMARK_CAPTURE (veltrane, fishyLinked, 2, [] (Settings& s, Engine&)
    { s.fishy = true; });
BENCHMARK_CAPTURE (veltrane, fishyUnlinked, 2, [] (Settings& s, Engine&)
    { s.fishy = true; s.stereoLink = false; });
BENCHMARK_CAPTURE (veltrane, mono, 1, [] (Settings&, Engine&) {});
// Mid/side, an external key and delta listening, beside the same configurations in left/right.
BENCHMARK_CAPTURE (veltrane, linkedClipOnMidSide, 2, [] (Settings& s, Engine&)
    { s.midSide = true; });
BENCHMARK_CAPTURE (veltrane, unlinkedClipOnMidSide, 2, [] (Settings& s, Engine&)
    { s.stereoLink = false; s.midSide = true; });
BENCHMARK_CAPTURE (veltraneWithKey, linkedClipOnStereoKey, true, 2);
BENCHMARK_CAPTURE (veltraneWithKey, unlinkedClipOnStereoKey, false, 2);
BENCHMARK_CAPTURE (veltraneWithKey, linkedClipOnMonoKey, true, 1);
BENCHMARK_CAPTURE (veltrane, linkedClipOnDelta, 2, [] (Settings& s, Engine&)
    { s.delta = true; });
// Wet, makeup and band focus moving every block: the ramps at work.
BENCHMARK_CAPTURE (veltraneRamping, linkedClipOnRamping, true);
BENCHMARK_CAPTURE (veltraneRamping, unlinkedClipOnRamping, false);
// The same on the SSE2 code alone, as on a processor without AVX.
BENCHMARK_CAPTURE (veltrane, linkedClipOnSse2, 2, [] (Settings&, Engine& e)
    { e.setAvxEnabled (false); });
BENCHMARK_CAPTURE (veltrane, unlinkedClipOnSse2, 2, [] (Settings& s, Engine& e)
    { s.stereoLink = false; e.setAvxEnabled (false); });
