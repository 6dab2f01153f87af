#pragma once

#include "dsp/Engine.h"
#include "dsp/ReferenceDynamics.h"

#include <functional>

/** Small helpers shared by the engine's tests (and the processor's): deterministic test signals,
    buffer comparisons, and driving an engine with buffers. */
namespace EngineTestSupport
{
/** The engine's settings for a parameter record (raw values, choices and switches on above 0.5). */
DualBandDynamics::Settings settingsOf (const ReferenceDynamics::Parameters& parameters);

/** Processes a whole buffer (its first two channels) in one call. */
void process (DualBandDynamics::Engine& engine, juce::AudioBuffer<float>& buffer, const DualBandDynamics::Settings& settings);

/** A signal generator: sample value for channel and absolute sample index. */
using Signal = std::function<float (int channel, long index)>;

/** Runs `blocks` consecutive blocks of a signal through an engine; returns the whole output. */
juce::AudioBuffer<float> render (DualBandDynamics::Engine& engine, const DualBandDynamics::Settings& settings, const Signal& signal, int channels, int blockSize, int blocks);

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
} // namespace EngineTestSupport
