#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/VeltranePresetManager.h"
#include "processor/MeterBallistics.h"

#include <array>
#include <atomic>

/**
    Veltrane's audio processor: the fifteen parameters, the preset manager and the per-block signal
    chain of the dual-band dynamics processor.

    Buses: one input and one output of equal width, mono or stereo. Latency: the look-ahead in
    samples, plus 5 while the soft clip is on. No MIDI, one unnamed program, no tail.

    The audio thread (prepareToPlay, processBlock, releaseResources) reads the parameters as atomic
    raw values once per block, allocates nothing and takes no lock of its own; it publishes the meter
    values in `meters` and `gainChangeDb` with atomic exchanges for the editor to read.
*/
class VeltraneAudioProcessor : public juce::AudioProcessor
{
public:
    VeltraneAudioProcessor();
    ~VeltraneAudioProcessor() override;

    /** The fifteen parameters in host order. */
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

    //==============================================================================
    /** Latency in samples for a look-ahead in ms and the soft clip switch, at a sample rate. */
    static int computeLatencySamples (float lookaheadMs, bool clipOn, double sampleRate) noexcept;

    /** Look-ahead delay in samples: lookahead (ms) clamped to 0..20, at the given rate, 0..4095. */
    static int computeLookAheadSamples (float lookaheadMs, double sampleRate) noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameterTree;
    VeltranePresetManager presetManager;

    /** Meter values for "DRY", "LOW", "HIGH" and "WET", in that order. */
    std::array<MeterBallistics, 4> meters;
    /** Band-weighted gain change of the last sample of the latest non-empty block, in dB. */
    std::atomic<float> gainChangeDb { 0.0f };

private:
    /** Indices of the raw parameter values, in host order. */
    enum ParameterIndex
    {
        crossoverIndex,
        bandFocusIndex,
        thresholdIndex,
        directionIndex,
        modeIndex,
        ratioIndex,
        kneeIndex,
        makeupIndex,
        attackIndex,
        releaseIndex,
        lookaheadIndex,
        wetIndex,
        shapeIndex,
        stereoLinkIndex,
        clipIndex,
        numParameters
    };

    void updateLatency (float lookaheadMs, bool clipOn, double sampleRate);

    std::array<std::atomic<float>*, numParameters> rawParameters {};

    double audioPathSampleRate = 44100.0;
    double detectorSampleRate = 44100.0;
    double dynamicsSampleRate = 44100.0;

    juce::AudioBuffer<float> dryBuffer;

    bool clipWasActive = false;
    int reportedLatency = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneAudioProcessor)
};
