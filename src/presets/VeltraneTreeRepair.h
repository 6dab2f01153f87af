#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Puts a parameter tree read from a state block or a preset file in order before it replaces the
    live parameter tree.

    The framework assigns each parameter the `value` of the child whose `id` matches it, converting
    whatever text it finds: "nan" would reach the audio thread as NaN. After repair, for each of the
    fifteen parameters exactly one child carries its `id` (the last of several, the one the
    framework would bind; a missing one is added as a "PARAM" child), and its `value` is a finite
    number inside the parameter's range: a missing or non-numeric or non-finite value becomes the
    parameter's default, a finite value outside the range the nearest end of the range. Values
    inside the range are kept as they are. Duplicate attributes keep their first occurrence (the
    one the framework reads), and the root attribute `veltraneCurrentPreset`, which belongs to the
    state block only, is removed. Everything else in the tree is kept.

    Message thread (the tree is not shared yet).
*/
class VeltraneTreeRepair
{
public:
    /** The root attribute that carries the current preset name in a state block. */
    static constexpr const char* currentPresetAttribute = "veltraneCurrentPreset";

    /** Repairs tree in place for the parameters of the given parameter tree. */
    static void repair (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
};
