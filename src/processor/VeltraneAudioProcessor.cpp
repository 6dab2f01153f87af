#include "processor/VeltraneAudioProcessor.h"

#include "presets/VeltraneStateBlock.h"

#include <cmath>

namespace
{
    juce::ParameterID plainId (const char* identifier)
    {
        return juce::ParameterID { identifier, 0 };
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* identifier,
        const char* name,
        float start,
        float end,
        float interval,
        float skew,
        float defaultValue,
        const char* unit)
    {
        return std::make_unique<juce::AudioParameterFloat> (plainId (identifier),
            name,
            juce::NormalisableRange<float> (start, end, interval, skew),
            defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (unit));
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* identifier,
        const char* name,
        const char* first,
        const char* second)
    {
        return std::make_unique<juce::AudioParameterChoice> (plainId (identifier),
            name,
            juce::StringArray { first, second },
            0);
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const char* identifier, const char* name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (plainId (identifier), name, defaultValue);
    }

    constexpr const char* parameterOrder[] = {
        "crossover", "bandFocus", "threshold", "direction", "mode", "ratio", "knee", "makeup",
        "attack", "release", "lookahead", "wet", "shape", "stereoLink", "clip"
    };
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VeltraneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("crossover", "Crossover", 20.0f, 2000.0f, 0.01f, 0.35f, 220.0f, "Hz"),
        makeFloat ("bandFocus", "Low / High", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, ""),
        makeFloat ("threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f, "dB"),
        makeChoice ("direction", "Direction", "DOWN", "UP"),
        makeChoice ("mode", "Mode", "NORMAL", "FISHY"),
        makeFloat ("ratio", "Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 3.0f, ":1"),
        makeFloat ("knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, "dB"),
        makeFloat ("makeup", "Makeup", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%"),
        makeFloat ("attack", "Attack", 0.1f, 200.0f, 0.1f, 0.35f, 12.0f, "ms"),
        makeFloat ("release", "Release", 5.0f, 2000.0f, 1.0f, 0.35f, 160.0f, "ms"),
        makeFloat ("lookahead", "Look ahead", 0.0f, 20.0f, 0.1f, 1.0f, 0.0f, "ms"),
        makeFloat ("wet", "Wet / Dry", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, ""),
        makeChoice ("shape", "Dynamics shape", "COMPRESS", "EXPAND"),
        makeBool ("stereoLink", "Stereo link", true),
        makeBool ("clip", "Soft clip", true));

    return layout;
}

//==============================================================================
VeltraneAudioProcessor::VeltraneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterTree (*this, nullptr, juce::Identifier ("Veltrane"), createParameterLayout())
    , presetManager (parameterTree)
{
    for (int i = 0; i < numParameters; ++i)
    {
        rawParameters[(size_t) i] = parameterTree.getRawParameterValue (parameterOrder[i]);
        jassert (rawParameters[(size_t) i] != nullptr);
    }
}

VeltraneAudioProcessor::~VeltraneAudioProcessor() = default;

//==============================================================================
int VeltraneAudioProcessor::computeLookAheadSamples (float lookaheadMs, double sampleRate) noexcept
{
    const float seconds = juce::jlimit (0.0f, 20.0f, lookaheadMs) * 0.001f;
    const float samples = seconds * (float) sampleRate;
    // std::nearbyint rounds half-way cases to even in the default rounding mode.
    const float rounded = std::nearbyint (samples);
    if (! (rounded > 0.0f))
        return 0;
    return rounded >= 4095.0f ? 4095 : (int) rounded;
}

int VeltraneAudioProcessor::computeLatencySamples (float lookaheadMs, bool clipOn, double sampleRate) noexcept
{
    return computeLookAheadSamples (lookaheadMs, sampleRate) + (clipOn ? 5 : 0);
}

void VeltraneAudioProcessor::updateLatency (float lookaheadMs, bool clipOn, double sampleRate)
{
    const int latency = computeLatencySamples (lookaheadMs, clipOn, sampleRate);
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        setLatencySamples (latency);
    }
}

//==============================================================================
void VeltraneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    audioPathSampleRate = sampleRate;
    detectorSampleRate = sampleRate;
    dynamicsSampleRate = sampleRate;

    dryBuffer.setSize (2, juce::jmax (1, samplesPerBlock), false, false, true);
    dryBuffer.clear();

    clipWasActive = false;

    updateLatency (rawParameters[lookaheadIndex]->load(), rawParameters[clipIndex]->load() > 0.5f, sampleRate);
}

void VeltraneAudioProcessor::releaseResources()
{
    dryBuffer.clear();
    clipWasActive = false;
}

bool VeltraneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (layouts.getMainInputChannelSet() != output)
        return false;
    if (output == juce::AudioChannelSet::mono())
        return true;
    return output == juce::AudioChannelSet::stereo();
}

void VeltraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (buffer, midi);
    juce::ScopedNoDenormals noDenormals;

    // One read of every parameter per block, in host order; nothing is smoothed.
    std::array<float, numParameters> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawParameters[i]->load();

    updateLatency (values[lookaheadIndex], values[clipIndex] > 0.5f, dynamicsSampleRate);

    // The signal passes through unchanged for now.
}

//==============================================================================
juce::AudioProcessorEditor* VeltraneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VeltraneAudioProcessor::hasEditor() const { return true; }
const juce::String VeltraneAudioProcessor::getName() const { return "Veltrane"; }
bool VeltraneAudioProcessor::acceptsMidi() const { return false; }
bool VeltraneAudioProcessor::producesMidi() const { return false; }
bool VeltraneAudioProcessor::isMidiEffect() const { return false; }
double VeltraneAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int VeltraneAudioProcessor::getNumPrograms() { return 1; }
int VeltraneAudioProcessor::getCurrentProgram() { return 0; }
void VeltraneAudioProcessor::setCurrentProgram (int) {}
const juce::String VeltraneAudioProcessor::getProgramName (int) { return {}; }
void VeltraneAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void VeltraneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    VeltraneStateBlock::write (presetManager, destData);
}

void VeltraneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    VeltraneStateBlock::restore (presetManager, data, sizeInBytes);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeltraneAudioProcessor();
}
