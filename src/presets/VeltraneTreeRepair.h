#pragma once

#include "presets/VeltraneXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Builds the parameter tree that replaces the live one from a document read from a state block or
    a preset file.

    The framework assigns each parameter the `value` of the child whose `id` matches it, converting
    whatever text it finds: "nan" would reach the audio thread as NaN. The tree built here has the
    live tree's type and, for each parameter, exactly one "PARAM" child with only an
    `id` and a `value`: the child of the document that the framework would bind (the last one whose
    first `id` matches, whatever its type), in document order, followed by a new child for each
    parameter the document lacks. Its `value` (the first one) is kept when it is a finite number
    inside the parameter's range (as text when it is a number as the framework writes one, as its
    number when other text follows, as in "7.5junk"); a missing or non-numeric or non-finite value becomes the
    parameter's default, a finite value outside the range the nearest end of the range. Nothing
    else of the document is kept (no other attributes, children or text, and not the preset name
    attribute, which belongs to the state block only), so what a hostile file carries is never
    re-saved. Takes time in proportion to the size of the document.

    Message thread (the tree is not shared yet).
*/
class VeltraneTreeRepair
{
public:
    /** The root attribute that carries the current preset name in a state block. */
    static constexpr const char* currentPresetAttribute = VeltraneXmlReader::presetNameAttribute;

    /** The repaired parameter tree for a document, for the parameters of the given parameter tree. */
    static juce::ValueTree fromXml (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& parameters);

    /** The tree to write to a state block or a preset file: a copy of a live state without the
        children of the parameters added after the first fifteen (see VeltraneParameters) whose
        values are their defaults. A state with those at their defaults is then written exactly as
        it was before they existed, and reads back the same (fromXml adds what a document lacks at
        its default). */
    static juce::ValueTree forStoring (const juce::ValueTree& liveState);
};
