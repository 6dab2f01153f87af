#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The parameters and latencies as the processor declares them, read from the XML table that
    "veltrane-reference describe" writes. The validator compares what a host sees against it.

    Plain data, filled once on the main thread and only read afterwards.
*/
class VeltraneParameterReference
{
public:
    struct Parameter
    {
        int index = 0;
        juce::String identifier, name, kind, label;
        float start = 0.0f, end = 1.0f, interval = 0.0f, defaultValue = 0.0f, defaultNormalised = 0.0f;
        juce::String startText, endText, defaultText;
        bool automatable = true;

        bool isFloat() const { return kind == "float"; }
    };

    struct Latency
    {
        double sampleRate = 0.0;
        float lookahead = 0.0f;
        bool clip = false;
        int samples = 0;
    };

    /** Reads the table; returns an error message, or an empty string on success. */
    juce::String load (const juce::File& file);

    const Parameter* find (const juce::String& identifier) const;

    /** The declared latency for these settings, or -1 when the table has no such row. */
    int latencyFor (double sampleRate, float lookahead, bool clip) const;

    juce::String pluginName;
    std::vector<Parameter> parameters;
    std::vector<Latency> latencies;
};
