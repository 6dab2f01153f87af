#include "processor/VeltraneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    /** Stereo noise at about -12 dBFS. */
    void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> uniform (-0.4345f, 0.4345f); // RMS 0.251 = -12 dBFS
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, uniform (rng));
    }

    void processBlockDefaults (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VeltraneAudioProcessor processor;
        constexpr int blockSize = 512;
        processor.prepareToPlay (48000.0, blockSize);

        std::mt19937 rng (1);
        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
        fillNoise (source, rng);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["ns_per_frame"] = state.counters["ns_per_frame"] * 1.0e9;
    }
} // namespace

BENCHMARK (processBlockDefaults);
