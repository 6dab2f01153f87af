#include "dsp/StereoSimdOversampler4x.h"

#include <benchmark/benchmark.h>

#include <random>

// The soft clip stage on its own: the processed and the dry pair through the 4x filters in one
// pass, as the processor runs it, in ns per stereo frame (block 512), including two block copies.

namespace
{
void oversamplerWithDry (benchmark::State& state, bool avx)
{
    constexpr int blockSize = 512;
    DualBandDynamics::StereoSimdOversampler4x processed, dry;
    for (auto* o : { &processed, &dry })
        o->prepare (DualBandDynamics::StereoSimdOversampler4x::clipDesign);
    processed.useAvx = avx && DSP::Simd::AvxSupport::isAvailable();

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> uniform (-1.5f, 1.5f);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize), dryBuffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, uniform (rng));

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        dryBuffer.makeCopyOf (source, true);
        processed.processWithDry (dry, buffer.getArrayOfWritePointers(), dryBuffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// With the AVX kernel where the processor has AVX, and on the SSE2 loop alone.
BENCHMARK_CAPTURE (oversamplerWithDry, avx, true);
BENCHMARK_CAPTURE (oversamplerWithDry, sse2, false);
