/*
 * Loads the reference table from an XML file into plain vectors, then answers lookups of a
 * parameter by identifier and of a latency by exact settings. load() replaces earlier contents
 * once the root element has been recognised; it leaves them untouched when the file cannot be
 * parsed or has another root.
 */
#include "VeltraneParameterReference.h"

juce::String VeltraneParameterReference::load (const juce::File& file)
{
    // parseXML gives null for a missing or malformed file.
    const auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->hasTagName ("VELTRANE_PARAMETERS"))
        return "cannot read the reference table " + file.getFullPathName();

    // The name is set and both vectors cleared before parsing, so a second load never appends to
    // the first.
    pluginName = xml->getStringAttribute ("name");
    parameters.clear();
    latencies.clear();

    for (auto* element : xml->getChildWithTagNameIterator ("PARAMETER"))
    {
        Parameter p;
        // A missing attribute gets JUCE's fallback of 0 or an empty string, not the struct's
        // initialiser: a PARAMETER without "end" has end 0, not 1. Only "automatable" names its
        // own default, true.
        p.index = element->getIntAttribute ("index");
        p.identifier = element->getStringAttribute ("id");
        p.name = element->getStringAttribute ("name");
        p.kind = element->getStringAttribute ("kind");
        p.label = element->getStringAttribute ("label");
        p.start = (float) element->getDoubleAttribute ("start");
        p.end = (float) element->getDoubleAttribute ("end");
        p.interval = (float) element->getDoubleAttribute ("interval");
        p.defaultValue = (float) element->getDoubleAttribute ("default");
        p.defaultNormalised = (float) element->getDoubleAttribute ("defaultNormalised");
        p.startText = element->getStringAttribute ("startText");
        p.endText = element->getStringAttribute ("endText");
        p.defaultText = element->getStringAttribute ("defaultText");
        p.automatable = element->getBoolAttribute ("automatable", true);
        parameters.push_back (p);
    }

    for (auto* element : xml->getChildWithTagNameIterator ("LATENCY"))
    {
        Latency l;
        l.sampleRate = element->getDoubleAttribute ("sampleRate");
        l.lookahead = (float) element->getDoubleAttribute ("lookahead");
        // Any non-zero integer counts as clip on.
        l.clip = element->getIntAttribute ("clip") != 0;
        l.samples = element->getIntAttribute ("samples");
        latencies.push_back (l);
    }

    // Only parameters are required; a table with no LATENCY rows loads, and then every latencyFor
    // query returns -1. On this error the vectors have already been replaced.
    if (parameters.empty())
        return "the reference table lists no parameters";
    return {};
}

const VeltraneParameterReference::Parameter* VeltraneParameterReference::find (const juce::String& identifier) const
{
    // Linear search; with duplicate identifiers the first wins. The pointer stays valid until the
    // next load rebuilds the vector.
    for (const auto& p : parameters)
        if (p.identifier == identifier)
            return &p;
    return nullptr;
}

int VeltraneParameterReference::latencyFor (double sampleRate, float lookahead, bool clip) const
{
    // The first row whose three settings all match: rate and look-ahead compared with
    // approximatelyEqual, clip exactly. For example latencyFor (48000, 10, true) returns the
    // samples of the row with rate 48000, look-ahead 10 and clip 1.
    for (const auto& l : latencies)
        if (juce::approximatelyEqual (l.sampleRate, sampleRate) && juce::approximatelyEqual (l.lookahead, lookahead)
            && l.clip == clip)
            return l.samples;
    return -1;
}
