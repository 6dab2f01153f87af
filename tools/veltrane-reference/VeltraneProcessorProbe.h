#pragma once

#include "processor/VeltraneAudioProcessor.h"

/**
    Drives one VeltraneAudioProcessor without an audio device, the way a host does (parameter
    settings through the parameter objects, prepareToPlay, processBlock), to read what the processor
    declares: its parameters, its latency for given settings, its state block.

    Used by the command-line tool veltrane-reference on its main thread (a message manager must exist
    for the processor's parameter tree). Not thread-safe.
*/
class VeltraneProcessorProbe
{
public:
    VeltraneProcessorProbe();

    /** Processes the whole buffer in place, at the rate, in blocks of blockSize samples. */
    void process (juce::AudioBuffer<float>& audio, double sampleRate, int blockSize);

    /** Sets a parameter to a plain value in its own unit (choices as index, switches as 0 or 1).
        Returns false, changing nothing, when no parameter has this identifier. */
    bool setParameter (const juce::String& identifier, float plainValue);

    /** Applies "identifier=value" settings; returns the first one that fails, or an empty string. */
    juce::String applySettings (const juce::StringArray& settings);

    /** The parameters as the processor declares them: identifier, name, kind, range, default, unit
        label and the processor's own texts, plus the latency for the current settings at a few rates. */
    std::unique_ptr<juce::XmlElement> describe();

    /** The latency the processor reports after one block at this rate with the current settings. */
    int latencyAt (double sampleRate);

    /** The processor's state block for the current settings. */
    juce::MemoryBlock getState();

    VeltraneAudioProcessor processor;
};
