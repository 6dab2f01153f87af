#include "processor/VeltraneAudioProcessor.h"

#include "editor/VeltraneAudioProcessorEditor.h"
#include "presets/VeltraneParameters.h"
#include "presets/VeltraneStateBlock.h"
#include "processor/VeltraneSwitchParameter.h"
#include "update/UpdateChecker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace
{
/** Processors alive in this process (plug-in instances, or the standalone's one). */
std::atomic<int> liveProcessors { 0 };

/** See VeltraneAudioProcessor::takeConstructedOnThisThread. */
thread_local VeltraneAudioProcessor* constructedOnThisThread = nullptr;

/** The framework parameter for one description of the table. */
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const VeltraneParameters::Description& d)
{
    const juce::ParameterID id { d.identifier, 0 };

    switch (d.kind)
    {
        case VeltraneParameters::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, d.name, juce::StringArray { d.choices[0], d.choices[1] }, (int) d.defaultValue);
        case VeltraneParameters::Kind::toggle:
            return std::make_unique<VeltraneSwitchParameter> (id, d.name, d.defaultValue > 0.5f);
        case VeltraneParameters::Kind::continuous:
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (id,
        d.name,
        juce::NormalisableRange<float> (d.start, d.end, d.interval, d.skew),
        d.defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (d.unit));
}

} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VeltraneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& description : VeltraneParameters::all)
        layout.add (makeParameter (description));

    return layout;
}

//==============================================================================
juce::AudioProcessor::BusesProperties VeltraneAudioProcessor::busesProperties()
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // The standalone application has no key input. Its audio player asks the processor about
    // layouts of one input and one output bus only, which a processor with a second input refuses
    // whatever they are, so a mono audio device would get the stereo layout instead of the mono one.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        return buses;

    return buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

VeltraneAudioProcessor::VeltraneAudioProcessor()
    : AudioProcessor (busesProperties())
    , parameterTree (*this, nullptr, juce::Identifier ("Veltrane"), createParameterLayout())
    , presetManager (parameterTree)
{
    ++liveProcessors;

    // The raw values are kept in host order, the order of the parameter table.
    for (size_t i = 0; i < rawParameters.size(); ++i)
    {
        rawParameters[i] = parameterTree.getRawParameterValue (VeltraneParameters::all[i].identifier);
        jassert (rawParameters[i] != nullptr);

        // Nothing has been restored yet, so every raw value is still its parameter's default.
        defaultValues[i] = rawParameters[i]->load();
    }

    constructedOnThisThread = this;

    // The parameter tree copies parameter values into its value tree on a timer of its own, 2 to 50
    // times a second, each tick a message posted to the message thread from the framework's timer
    // thread. Every reader of the tree here takes it with copyState, which copies the values first,
    // so the timer does nothing useful; and a message still queued when a VST3 host deletes the last
    // instance from one of its own messages crashes the framework's VST3 host run loop (see the
    // README's known host issues). Stopping it leaves the plug-in's message queue quiet while idle.
    // (The timer is a private base of the tree: only this kind of cast reaches it.)
    ((juce::Timer&) parameterTree).stopTimer();
}

VeltraneAudioProcessor::~VeltraneAudioProcessor()
{
    if (constructedOnThisThread == this)
        constructedOnThisThread = nullptr;

    // With the last processor gone a host may unload the plug-in or exit: an update check of one of
    // its editors must not still be running inside the networking library then.
    if (--liveProcessors == 0)
        UpdateChecker::cancelRunningChecks (2000);
}

VeltraneAudioProcessor* VeltraneAudioProcessor::takeConstructedOnThisThread() noexcept
{
    return std::exchange (constructedOnThisThread, nullptr);
}

//==============================================================================
float VeltraneAudioProcessor::readParameter (VeltraneParameters::Index index) const noexcept
{
    // A raw value can only be non-finite through a hostile state block or host; it would poison
    // every filter and gain it reaches, so it reads as the parameter's default.
    const float value = rawParameters[(size_t) index]->load();
    return std::isfinite (value) ? value : defaultValues[(size_t) index];
}

DualBandDynamics::Settings VeltraneAudioProcessor::readSettings() const noexcept
{
    // One read of every parameter, in host order; nothing is smoothed. Choices and switches are
    // on above 0.5.
    using P = VeltraneParameters;
    float v[P::numParameters];
    for (int i = 0; i < P::numParameters; ++i)
        v[i] = readParameter ((P::Index) i);

    DualBandDynamics::Settings s;
    s.crossoverHz = v[P::crossover];
    s.bandFocus = v[P::bandFocus];
    s.thresholdDb = v[P::threshold];
    s.up = v[P::direction] > 0.5f;
    s.fishy = v[P::mode] > 0.5f;
    s.ratio = v[P::ratio];
    s.kneeDb = v[P::knee];
    s.makeupPercent = v[P::makeup];
    s.attackMs = v[P::attack];
    s.releaseMs = v[P::release];
    s.lookaheadMs = v[P::lookahead];
    s.wet = v[P::wet];
    s.expand = v[P::shape] > 0.5f;
    s.stereoLink = v[P::stereoLink] > 0.5f;
    s.clip = v[P::clip] > 0.5f;
    s.midSide = v[P::stereoMode] > 0.5f;
    s.externalKey = v[P::externalKey] > 0.5f;
    s.delta = v[P::delta] > 0.5f;
    return s;
}

void VeltraneAudioProcessor::updateLatency (const DualBandDynamics::Settings& settings)
{
    const int latency = DualBandDynamics::Engine::latencySamples (settings, engine.getSampleRate());
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        setLatencySamples (latency);
    }
}

//==============================================================================
void VeltraneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    updateLatency (readSettings());
}

void VeltraneAudioProcessor::releaseResources()
{
    engine.reset();
}

bool VeltraneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // The key: off, or one or two channels whatever the main buses carry.
    if (layouts.inputBuses.size() > 1)
    {
        const auto key = layouts.getChannelSet (true, 1);
        if (! key.isDisabled() && ! isMonoOrStereo (key))
            return false;
    }

    const auto& output = layouts.getMainOutputChannelSet();
    return layouts.getMainInputChannelSet() == output && isMonoOrStereo (output);
}

void VeltraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    const auto settings = readSettings();
    updateLatency (settings);

    // The buffer holds the main input's channels first (they become the output's), then the key's.
    // Without a key every channel the buffer has, up to two, is the signal, as it always was.
    const int bufferChannels = buffer.getNumChannels();
    const auto* keyBus = getBus (true, sidechainBus);
    const int keyBusChannels = keyBus != nullptr && keyBus->isEnabled() ? keyBus->getNumberOfChannels() : 0;
    const int mainChannels = keyBusChannels > 0 ? std::min (bufferChannels, getMainBusNumInputChannels()) : bufferChannels;

    // The key's channels are only read, and are no output channels: no wrapper hands them to the host.
    const float* keyChannels[2] {};
    int numKeyChannels = 0;
    if (keyBusChannels > 0)
    {
        const int firstKeyChannel = getChannelIndexInProcessBlockBuffer (true, sidechainBus, 0);
        numKeyChannels = juce::jlimit (0, 2, std::min (keyBusChannels, bufferChannels - firstKeyChannel));
        for (int i = 0; i < numKeyChannels; ++i)
            keyChannels[i] = buffer.getReadPointer (firstKeyChannel + i);
    }

    engine.process (buffer.getArrayOfWritePointers(),
        std::min (mainChannels, 2),
        buffer.getNumSamples(),
        settings,
        keyChannels,
        numKeyChannels);
}

//==============================================================================
juce::AudioProcessorEditor* VeltraneAudioProcessor::createEditor()
{
    return new VeltraneAudioProcessorEditor (*this);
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
