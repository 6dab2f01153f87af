#include "presets/VeltranePresetManager.h"

VeltranePresetManager::VeltranePresetManager (juce::AudioProcessorValueTreeState& state)
    : parameterTree (state)
{
}
