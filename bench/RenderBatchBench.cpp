// The offline renderer's throughput in seconds of audio per second: one 30-second file, and a batch
// of eight such files with one and with two worker threads (each file rendered by its own
// processor, as veltrane-render --out-dir --jobs N does). Files are written to a temporary folder
// and read back from it, so the figures include decoding, encoding and the disk.

#include "VeltraneBatchRenderer.h"
#include "VeltraneRenderer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <sstream>

namespace
{
constexpr double secondsPerFile = 30.0;
constexpr int filesInBatch = 8;
constexpr double sampleRate = 48000.0;

/** A folder of eight 30-second stereo 24-bit WAV files of noise with bursts, removed at the end. */
struct BenchInputs
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("veltrane-render-bench-", "", false);
    juce::Array<juce::File> files;

    BenchInputs()
    {
        folder.createDirectory();
        const int frames = (int) (secondsPerFile * sampleRate);
        juce::AudioBuffer<float> audio (2, frames);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float burst = (i / 24000) % 3 == 0 ? 0.6f : 0.15f;
                audio.setSample (c, i, burst * (random.nextFloat() * 2.0f - 1.0f));
            }

        juce::WavAudioFormat wav;
        for (int n = 0; n < filesInBatch; ++n)
        {
            const auto file = folder.getChildFile ("in" + juce::String (n) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
            files.add (file);
        }
    }

    ~BenchInputs() { folder.deleteRecursively(); }
};

void renderSingleFile (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchInputs inputs;
    for (auto _ : state)
    {
        VeltraneRenderOptions options;
        options.parse ({ inputs.files[0].getFullPathName(), inputs.folder.getChildFile ("single-out.wav").getFullPathName() }, inputs.folder);
        VeltraneRenderer renderer (options);
        if (renderer.run().isNotEmpty())
            state.SkipWithError ("the render failed");
    }
    state.counters["audio_s_per_s"] = benchmark::Counter (secondsPerFile * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void renderBatch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchInputs inputs;
    juce::StringArray arguments { "--out-dir", inputs.folder.getChildFile ("out").getFullPathName(), "--overwrite", "--jobs", juce::String (state.range (0)) };
    for (const auto& file : inputs.files)
        arguments.add (file.getFullPathName());

    for (auto _ : state)
    {
        VeltraneRenderOptions options;
        options.parse (arguments, inputs.folder);
        std::ostringstream out, err;
        if (VeltraneBatchRenderer (options).run (out, err, false) != 0)
            state.SkipWithError (err.str().c_str());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter (secondsPerFile * filesInBatch * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (renderSingleFile)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (renderBatch)->ArgName ("jobs")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
