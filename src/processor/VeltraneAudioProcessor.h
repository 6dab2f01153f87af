#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Engine.h"
#include "dsp/MeterValues.h"
#include "presets/VeltraneParameters.h"
#include "presets/VeltranePresetManager.h"

#include <array>
#include <atomic>

/**
    Veltrane's audio processor: the plug-in around the dual-band dynamics engine
    (DualBandDynamics::Engine), with its parameters, the preset manager and the editor.

    Buses: one input and one output of equal width, mono or stereo, and an optional input named
    "Sidechain" (mono or stereo, off by default) whose signal the detectors follow instead of the
    input while the External key switch is on (not in the standalone application, which has no key
    input). Latency: the look-ahead in samples, plus 5 while the
    soft clip is on. No MIDI, one unnamed program, no tail.

    The audio thread (prepareToPlay, processBlock, releaseResources) reads the parameters as atomic
    raw values once per block into the engine's Settings, reports a changed latency and lets the
    engine process the block; it allocates nothing and takes no lock of its own. The engine
    publishes the meter values (`meters`, `gainChangeDb`) for the editor to read.
*/
class VeltraneAudioProcessor : public juce::AudioProcessor
{
public:
    VeltraneAudioProcessor();
    ~VeltraneAudioProcessor() override;

    /** The processor constructed last on the calling thread and not destroyed since, or nullptr;
        the call forgets it. A plug-in entry point that leaves construction to the framework's
        wrapper finds the instance it got this way (take once before and once after the wrapper's
        instantiation).
    */
    static VeltraneAudioProcessor* takeConstructedOnThisThread() noexcept;

    /** The parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The index of the "Sidechain" input bus. */
    static constexpr int sidechainBus = 1;

    //==============================================================================
    /** Latency in samples for a look-ahead in ms and the soft clip switch, at a sample rate. */
    static int computeLatencySamples (float lookaheadMs, bool clipOn, double sampleRate) noexcept
    {
        return DualBandDynamics::Engine::computeLatencySamples (lookaheadMs, clipOn, sampleRate);
    }

    /** The engine's settings for the current parameter values, as processBlock reads them: one
        atomic load per parameter, a non-finite value read as the parameter's default. */
    DualBandDynamics::Settings readSettings() const noexcept;

    /** See DualBandDynamics::Engine::setAvxEnabled. */
    void setAvxEnabled (bool enabled) noexcept { engine.setAvxEnabled (enabled); }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameterTree;
    VeltranePresetManager presetManager;

    /** The published meter values, the read-only source of the window's meters. */
    const DualBandDynamics::MeterValues& getMeterValues() const noexcept { return engine.getMeterValues(); }

private:
    DualBandDynamics::Engine engine;

public:
    /** Meter values for "DRY", "LOW", "HIGH" and "WET", in that order (those of getMeterValues). */
    std::array<MeterBallistics, 4>& meters = engine.getMeterValues().meters;
    /** Band-weighted gain change of the last sample of the latest non-empty block, in dB. */
    std::atomic<float>& gainChangeDb = engine.getMeterValues().gainChangeDb;
    /** The extremes of that gain change since the window last took them (one reader: the window). */
    DualBandDynamics::GainChangeExtremes& gainChangeExtremes = engine.getMeterValues().gainChangeExtremes;

private:
    /** The main input and output, stereo, and the key input, off until a host turns it on. */
    static BusesProperties busesProperties();

    float readParameter (VeltraneParameters::Index index) const noexcept;
    void updateLatency (const DualBandDynamics::Settings& settings);

    std::array<std::atomic<float>*, VeltraneParameters::numParameters> rawParameters {};
    std::array<float, VeltraneParameters::numParameters> defaultValues {};

    int reportedLatency = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneAudioProcessor)
};
