#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    An on/off parameter whose value always reads back as exactly 0 or 1.

    The framework's Boolean parameter keeps whatever normalised value a host or caller sets (0.804
    reads back as 0.804) while it acts, and the state stores, the value rounded (on from 0.5). A
    host that compares values after a state restore then sees a difference where there is none.
    This one reads back the value it acts on; everything else (identifier, name, default, texts,
    the value listeners are told of) is the framework's. Reading it stays lock-free.
*/
class VeltraneSwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    /** 1 when the switch is on, else 0. */
    float getValue() const override;
};
