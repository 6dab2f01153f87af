#pragma once

#include "VeltraneParameterReference.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>

/**
    Checks one plug-in (one format of it) through JUCE's hosting classes, the way strict plug-in
    validators do:

    - instantiation and release, repeated, and two instances alive at once;
    - the bus layouts: mono and stereo, inputs as wide as outputs (VST3, where hosts choose them);
    - every parameter's name, range, default and automatability against the reference table;
    - noise, silence and very quiet noise at 44.1, 48, 96 and 192 kHz in blocks of 1, 64 and 512
      samples and in blocks larger than prepared: the output is always finite and never denormal;
    - random automation of every parameter while processing;
    - parameters set from several threads at once while another thread processes, then the
      instance deleted at once, repeatedly;
    - the reported latency, and its update after a look-ahead or soft clip change;
    - the state saved, restored into a fresh instance and saved again, byte for byte the same;
    - the editor opened and closed while another thread processes audio and automates parameters;
    - (VST3) what the edit controller tells a host directly: choices flagged as lists with their
      texts, switches as toggles, units on the value texts, and a value set between two steps of a
      choice or switch read back as the step;
    - the "Sidechain" input: (VST3) an auxiliary stereo input that a host finds inactive and can
      activate; in either format, with the bus on, a loud key turns a quiet input down while the
      External key switch is on, and a mono key works as well (VST3);
    - (VST3, with a presets folder given) every .vstpreset file in it: a well-formed VST3 preset file
      whose component state the component takes as its own (the state it gives back starts with it)
      and the controller takes too.

    Runs on the message thread (the main thread of VeltranePluginValidator); the editor check starts
    and joins one audio thread of its own. Each check prints one line; run() returns the failures.
*/
class VeltranePluginValidator
{
public:
    VeltranePluginValidator (juce::AudioPluginFormatManager& formatManager,
        const juce::PluginDescription& description,
        const VeltraneParameterReference& reference);

    /** Runs every check; returns the number of failed checks. */
    int run (bool withEditor);

    /** Runs the parameter thread check alone, a number of times (for reproducing a rare crash). */
    int runParameterThreads (int repeats);

    int passed = 0;
    int failed = 0;

    /** The folder of the VST3 factory presets to check; none: no preset check. */
    juce::File vst3PresetsFolder;

private:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

    void checkInstantiation();
    void checkLayouts();
    void checkParameters();
    void checkProcessing();
    void checkAutomation();
    void checkParameterThreads();
    void checkLatency();
    void checkState();
    void checkEditor();
    void checkVst3Controller();
    void checkVst3SidechainBus();
    void checkSidechainProcessing();
    void checkVst3Presets();

    /** The hosted parameter that stands for a reference parameter, matched by name. */
    juce::AudioProcessorParameter* findHosted (juce::AudioPluginInstance& instance,
        const VeltraneParameterReference::Parameter& parameter) const;

    /** Sets a hosted parameter to a plain value through the plug-in's own text conversion. */
    void setPlain (juce::AudioPluginInstance& instance, const juce::String& identifier, float value);

    /** Processes blocks of the given length; returns a description of the first bad output
        sample (not finite, or denormal), or an empty string. */
    juce::String processBlocks (juce::AudioPluginInstance& instance,
        int blockSize,
        int numBlocks,
        float amplitude,
        bool automate);

    /** Sets a random selection of parameters to random values, extremes included. */
    void automateRandomly (juce::AudioPluginInstance& instance, float probability);

    void pumpMessages (int milliseconds);
    void expect (bool condition, const juce::String& check, const juce::String& detail = {});

    juce::AudioPluginFormatManager& formatManager;
    juce::PluginDescription description;
    const VeltraneParameterReference& reference;
    juce::String prefix;
    std::mt19937 random { 20240611u };
    juce::AudioBuffer<float> scratch;
};
