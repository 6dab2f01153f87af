#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace ProcessorTestSupport
{
void setPlain (VeltraneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setAll (VeltraneAudioProcessor& processor, const ReferenceDynamics::Parameters& p)
{
    setPlain (processor, "crossover", p.crossover);
    setPlain (processor, "bandFocus", p.bandFocus);
    setPlain (processor, "threshold", p.threshold);
    setPlain (processor, "direction", p.direction);
    setPlain (processor, "mode", p.mode);
    setPlain (processor, "ratio", p.ratio);
    setPlain (processor, "knee", p.knee);
    setPlain (processor, "makeup", p.makeup);
    setPlain (processor, "attack", p.attack);
    setPlain (processor, "release", p.release);
    setPlain (processor, "lookahead", p.lookahead);
    setPlain (processor, "wet", p.wet);
    setPlain (processor, "shape", p.shape);
    setPlain (processor, "stereoLink", p.stereoLink);
    setPlain (processor, "clip", p.clip);
}

ReferenceDynamics::Parameters rawValues (VeltraneAudioProcessor& processor)
{
    const auto raw = [&processor] (const char* id)
    { return processor.parameterTree.getRawParameterValue (id)->load(); };
    ReferenceDynamics::Parameters p;
    p.crossover = raw ("crossover");
    p.bandFocus = raw ("bandFocus");
    p.threshold = raw ("threshold");
    p.direction = raw ("direction");
    p.mode = raw ("mode");
    p.ratio = raw ("ratio");
    p.knee = raw ("knee");
    p.makeup = raw ("makeup");
    p.attack = raw ("attack");
    p.release = raw ("release");
    p.lookahead = raw ("lookahead");
    p.wet = raw ("wet");
    p.shape = raw ("shape");
    p.stereoLink = raw ("stereoLink");
    p.clip = raw ("clip");
    return p;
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
        return level * (0.7f * (*noise)[((size_t) index * 2 + (size_t) channel) % n] + tone);
    };
}

Signal sine (double sampleRate, double frequency, float amplitude)
{
    return [=] (int, long index)
    {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) index / sampleRate);
    };
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int* channel)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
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
} // namespace ProcessorTestSupport
