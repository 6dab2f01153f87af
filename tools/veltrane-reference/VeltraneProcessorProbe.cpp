/*
 * Drives the processor the way a host would. Settings go in as plain values converted to the
 * parameter's 0-to-1 range, and latency is read after preparing and running one block of silence.
 * describe builds an XML tree of every ranged parameter plus a latency grid, changing lookahead
 * and clip for it and putting them back afterwards. The constructor sets a stereo, 44.1 kHz,
 * 512-sample layout, and process replaces it on each call.
 */
#include "VeltraneProcessorProbe.h"

VeltraneProcessorProbe::VeltraneProcessorProbe()
{
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);
}

bool VeltraneProcessorProbe::setParameter (const juce::String& identifier, float plainValue)
{
    auto* parameter = processor.parameterTree.getParameter (identifier);
    if (parameter == nullptr)
        return false;

    // setValueNotifyingHost lets listeners see the change, as with a host's automation; the later
    // raw-value reads in describe depend on this.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}

juce::String VeltraneProcessorProbe::applySettings (const juce::StringArray& settings)
{
    for (const auto& setting : settings)
    {
        const auto identifier = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false).trim();
        // The setting fails when it has no '=', when its value is empty or when its identifier is
        // unknown. Text that is not a number reads as 0. For example, "lookahead=2.5" applies,
        // while "lookahead=" is returned. Settings before the failing one stay applied.
        if (! setting.contains ("=") || value.isEmpty() || ! setParameter (identifier, value.getFloatValue()))
            return setting;
    }
    return {};
}

std::unique_ptr<juce::XmlElement> VeltraneProcessorProbe::describe()
{
    auto root = std::make_unique<juce::XmlElement> ("VELTRANE_PARAMETERS");
    root->setAttribute ("name", processor.getName());

    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        // Non-ranged parameters are skipped, but index still counts them, so it stays the position
        // in getParameters.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        if (ranged == nullptr)
            continue;

        auto* element = root->createNewChildElement ("PARAMETER");
        const auto& range = ranged->getNormalisableRange();
        // Bool and choice parameters are also ranged, so they are tested first; everything else is
        // reported as float.
        const auto kind = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr     ? "bool"
                          : dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr ? "choice"
                                                                                          : "float";
        element->setAttribute ("index", index);
        element->setAttribute ("id", ranged->getParameterID());
        element->setAttribute ("name", ranged->getName (1024));
        element->setAttribute ("kind", kind);
        element->setAttribute ("label", ranged->getLabel());
        element->setAttribute ("start", range.start);
        element->setAttribute ("end", range.end);
        element->setAttribute ("interval", range.interval);
        // default is in the plain unit, and defaultNormalised is the 0-to-1 value. The text
        // attributes are the processor's own wording at 0, at 1 and at the default.
        element->setAttribute ("default", ranged->convertFrom0to1 (ranged->getDefaultValue()));
        element->setAttribute ("defaultNormalised", ranged->getDefaultValue());
        element->setAttribute ("startText", ranged->getText (0.0f, 1024));
        element->setAttribute ("endText", ranged->getText (1.0f, 1024));
        element->setAttribute ("defaultText", ranged->getText (ranged->getDefaultValue(), 1024));
        element->setAttribute ("automatable", ranged->isAutomatable() ? 1 : 0);
    }

    // Latency for a few look-ahead and soft clip settings; the parameters are put back afterwards.
    const auto lookaheadBefore = processor.parameterTree.getRawParameterValue ("lookahead")->load();
    // Raw values are plain values, so setParameter can restore them unchanged after the grid.
    const auto clipBefore = processor.parameterTree.getRawParameterValue ("clip")->load();
    // 4 lookahead values, times 2 clip states, times 4 rates, gives 32 LATENCY elements.
    for (const float lookahead : { 0.0f, 2.5f, 10.0f, 20.0f })
    {
        for (const float clip : { 0.0f, 1.0f })
        {
            setParameter ("lookahead", lookahead);
            setParameter ("clip", clip);
            for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                auto* element = root->createNewChildElement ("LATENCY");
                element->setAttribute ("sampleRate", rate);
                element->setAttribute ("lookahead", lookahead);
                element->setAttribute ("clip", (int) clip);
                element->setAttribute ("samples", latencyAt (rate));
            }
        }
    }
    setParameter ("lookahead", lookaheadBefore);
    setParameter ("clip", clipBefore);
    return root;
}

int VeltraneProcessorProbe::latencyAt (double sampleRate)
{
    // One 64-sample block of stereo silence is run at the rate. Resources are then released and
    // the latency the processor set during prepare or processing is read.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    process (silence, sampleRate, 64);
    processor.releaseResources();
    return processor.getLatencySamples();
}

void VeltraneProcessorProbe::process (juce::AudioBuffer<float>& audio, double sampleRate, int blockSize)
{
    // The channel count is clamped to 1 or 2, so a wider buffer has only its first two channels
    // processed.
    const int channels = juce::jlimit (1, 2, audio.getNumChannels());
    processor.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    // The last block may be shorter: 100 samples at blockSize 64 run as 64, then 36. Each block
    // buffer refers into audio's own memory, so processing happens in place.
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (block, midi);
    }
}

juce::MemoryBlock VeltraneProcessorProbe::getState()
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
