/*
 * Drives a DualBandDynamics::Engine from deterministic signals and checks what comes out. A Signal
 * maps a channel and an absolute sample index to a value, so fill can write any window of it. That
 * lets render feed consecutive blocks that join without a seam while the engine keeps its state
 * between calls. settingsOf turns a ReferenceDynamics parameter record into engine Settings, so
 * the same parameters can drive both. firstDifference, peakOf and allFinite compare or check the
 * rendered buffers.
 */
#include "dsp/EngineTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace EngineTestSupport
{
// Continuous values are copied unchanged; each switch or choice becomes true only above 0.5, so
// 1.0 gives true while 0.0 or exactly 0.5 gives false.
DualBandDynamics::Settings settingsOf (const ReferenceDynamics::Parameters& p)
{
    DualBandDynamics::Settings s;
    s.crossoverHz = p.crossover;
    s.bandFocus = p.bandFocus;
    s.thresholdDb = p.threshold;
    s.up = p.direction > 0.5f;
    s.fishy = p.mode > 0.5f;
    s.ratio = p.ratio;
    s.kneeDb = p.knee;
    s.makeupPercent = p.makeup;
    s.attackMs = p.attack;
    s.releaseMs = p.release;
    s.lookaheadMs = p.lookahead;
    s.wet = p.wet;
    s.expand = p.shape > 0.5f;
    s.stereoLink = p.stereoLink > 0.5f;
    s.clip = p.clip > 0.5f;
    s.midSide = p.stereoMode > 0.5f;
    s.externalKey = p.externalKey > 0.5f;
    s.delta = p.delta > 0.5f;
    return s;
}

void process (DualBandDynamics::Engine& engine, juce::AudioBuffer<float>& buffer, const DualBandDynamics::Settings& settings)
{
    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), settings);
}

juce::AudioBuffer<float> render (DualBandDynamics::Engine& engine, const DualBandDynamics::Settings& settings, const Signal& signal, int channels, int blockSize, int blocks)
{
    juce::AudioBuffer<float> out (channels, blockSize * blocks);
    // Each block gets a fresh buffer filled from absolute index b * blockSize, computed in long so
    // the product cannot overflow int, and is copied into place after processing; the engine's
    // state carries over from block to block.
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        fill (block, signal, (long) b * blockSize);
        process (engine, block, settings);
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return out;
}

void fill (juce::AudioBuffer<float>& buffer, const Signal& signal, long start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, signal (ch, start + i));
}

Signal programme (double sampleRate, unsigned seed)
{
    // Precomputed noise, long enough for any test, so that the signal is a pure function of the index.
    auto noise = std::make_shared<std::vector<float>> (1 << 17);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (auto& v : *noise)
        v = uniform (rng);

    return [noise, sampleRate] (int channel, long index)
    {
        const double t = (double) index / sampleRate;
        // Level sweeps between -60 and +6 dB with a period of 40 ms, different per channel.
        const double envelopeDb = -27.0 + 33.0 * std::sin (2.0 * juce::MathConstants<double>::pi * (25.0 + 7.0 * channel) * t);
        const float level = (float) std::pow (10.0, envelopeDb / 20.0);
        const float tone = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (90.0 + 40.0 * channel) * t);
        const auto n = noise->size();
        // Channels read interleaved table slots (2 · index + channel), so the two channels get
        // different noise; the 1 << 17 entry table repeats every 65536 indices.
        return level * (0.7f * (*noise)[((size_t) index * 2 + (size_t) channel) % n] + tone);
    };
}

Signal sine (double sampleRate, double frequency, float amplitude)
{
    // The channel argument is ignored, so every channel carries the same sine; the phase comes
    // from the absolute index, so separately rendered blocks join without a jump.
    return [=] (int, long index)
    {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) index / sampleRate);
    };
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int* channel)
{
    // Buffers of different shape count as differing at sample 0, and channel is left unwritten.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    // Samples form the outer loop, so the result is the earliest differing index, reported with
    // the lowest differing channel there; memcmp makes NaNs with equal bits match and -0 differ
    // from +0.
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
            {
                if (channel != nullptr)
                    *channel = ch;
                return i;
            }
    return -1;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int from)
{
    // Starting at zero means an empty buffer, or a from at or past the end, gives 0; std::max
    // keeps peak when the sample is NaN, so NaNs never raise the result.
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = from; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
    return peak;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace EngineTestSupport
