#pragma once

#include "processor/ReferenceDynamics.h"
#include "processor/VeltraneAudioProcessor.h"

#include <functional>
#include <string>

/** Small helpers shared by the processor tests: setting parameters as a host would, reading back
    the raw values the audio thread sees, and deterministic test signals. */
namespace ProcessorTestSupport
{
/** Sets a parameter to a plain value through its parameter object (so it clamps and snaps). */
void setPlain (VeltraneAudioProcessor& processor, const char* id, float value);

/** Sets all fifteen parameters from a parameter record. */
void setAll (VeltraneAudioProcessor& processor, const ReferenceDynamics::Parameters& parameters);

/** The raw values the processor's audio thread reads, as a parameter record. */
ReferenceDynamics::Parameters rawValues (VeltraneAudioProcessor& processor);

/** A signal generator: sample value for channel and absolute sample index. */
using Signal = std::function<float (int channel, long index)>;

/** Fills a buffer from a signal, starting at an absolute sample index. */
void fill (juce::AudioBuffer<float>& buffer, const Signal& signal, long start);

/** Noise with a slow level envelope (-60 dBFS to about +6 dBFS) and a low sine, different on
        each channel: it drives every detector through attack, release and both sides of the knee. */
Signal programme (double sampleRate, unsigned seed = 1);

/** A sine of the given frequency and peak amplitude on both channels. */
Signal sine (double sampleRate, double frequency, float amplitude);

/** Index of the first sample that differs in any channel between two buffers, or -1; NaNs
        compare by bit pattern. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int* channel = nullptr);

/** Largest magnitude over all channels of a buffer, from sample `from` on. */
float peakOf (const juce::AudioBuffer<float>& buffer, int from = 0);

/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace ProcessorTestSupport
