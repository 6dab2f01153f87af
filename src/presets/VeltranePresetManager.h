#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Keeps the name of the current preset for the processor's parameter tree.

    Built by the processor right after its parameter tree, and used on the message thread only.
*/
class VeltranePresetManager
{
public:
    explicit VeltranePresetManager (juce::AudioProcessorValueTreeState& state);

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::String currentPresetName { "Default" };
};
