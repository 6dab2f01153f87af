#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/AvxSupport.h"
#include "dsp/BandGainState.h"
#include "dsp/CrossoverCoefficients.h"
#include "dsp/CrossoverFilter.h"
#include "dsp/GainComputer.h"
#include "dsp/StereoSimdOversampler4x.h"
#include "dsp/VectorGainState.h"
#include "presets/VeltranePresetManager.h"
#include "dsp/MeterValues.h"

#include <array>
#include <atomic>

/**
    Veltrane's audio processor: the fifteen parameters, the preset manager and the per-block signal
    chain of the dual-band dynamics processor.

    Buses: one input and one output of equal width, mono or stereo. Latency: the look-ahead in
    samples, plus 5 while the soft clip is on. No MIDI, one unnamed program, no tail.

    Per block: read the parameters, split into two bands (a detector crossover on the input, an
    audio-path crossover on the look-ahead-delayed input), detect and smooth one gain per band (or
    per band and channel), recombine with band weights and automatic makeup, soft-clip at 4x,
    blend with the delay-aligned dry signal, measure and publish the meters.

    The audio thread (prepareToPlay, processBlock, releaseResources) reads the parameters as atomic
    raw values once per block, allocates nothing and takes no lock of its own; it publishes the meter
    values in `meters` and `gainChangeDb` with atomic exchanges for the editor to read. A block
    longer than the size given to prepareToPlay is processed in pieces of that size; a block with
    non-finite samples cannot leave non-finite values in the state behind.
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

    /** Per-sample smoothing factor of the gain for an attack or release time in ms (at least 0.1). */
    static float computeSmoothingCoefficient (float timeMs, double sampleRate) noexcept;

    /** Lets the signal chain use its AVX code where this processor has AVX (the default), or keeps
        it on the SSE2 code. Both give the same output bit for bit; tests and benchmarks compare
        them. Call it while no block is being processed. */
    void setAvxEnabled (bool enabled) noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameterTree;
    VeltranePresetManager presetManager;

    /** The published meter values, the read-only source of the window's meters. */
    const DualBandDynamics::MeterValues& getMeterValues() const noexcept { return meterValues; }

private:
    DualBandDynamics::MeterValues meterValues;

public:
    /** Meter values for "DRY", "LOW", "HIGH" and "WET", in that order (those of getMeterValues). */
    std::array<MeterBallistics, 4>& meters = meterValues.meters;
    /** Band-weighted gain change of the last sample of the latest non-empty block, in dB. */
    std::atomic<float>& gainChangeDb = meterValues.gainChangeDb;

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

    /** The parameter values of one block, read once, non-finite values replaced by defaults. */
    struct BlockParameters
    {
        std::array<float, numParameters> values {};
        float operator[] (ParameterIndex index) const noexcept { return values[(size_t) index]; }
        bool isOn (ParameterIndex index) const noexcept { return values[(size_t) index] > 0.5f; }
    };

    /** Values derived once per block before the sample loop. */
    struct BlockSetUp
    {
        DualBandDynamics::GainComputer curve;
        float lowWeight = 1.0f;
        float highWeight = 1.0f;
        float makeupGain = 1.0f;
        float wet = 1.0f;
        int lookAheadSamples = 0;
        bool linked = true;
        bool fishy = false;
        bool clip = true;
    };

    /** Running measurements of one host block: peaks and sums of squares per meter index. */
    struct BlockMeasurements
    {
        std::array<float, 4> peak {};
        std::array<float, 4> sumOfSquares {};
    };

    BlockParameters readParameters() const noexcept;
    float readParameter (ParameterIndex index) const noexcept;
    void updateLatency (float lookaheadMs, bool clipOn, double sampleRate);
    void resetDynamics() noexcept;
    BlockSetUp setUpBlock (const BlockParameters& parameters) noexcept;
    void processChunk (const BlockSetUp& setUp, float* const* channels, int numChannels, int numSamples, BlockMeasurements& measurements) noexcept;
    /** Bounds the input in place (non-finite samples read as 0) and measures it. */
    void readInput (float* const* channels, int numChannels, int numSamples, BlockMeasurements& measurements) noexcept;
    void runSampleLoop (const BlockSetUp& setUp, float* const* channels, bool stereo, int numSamples, BlockMeasurements& measurements) noexcept;
    template <bool linked, bool stereo, bool measureCorrection>
    void runSamples (const BlockSetUp& setUp, float* const* channels, int begin, int end, BlockMeasurements& measurements) noexcept;
    /** runSamples for the unlinked detectors without the correction measurement, in passes. */
    template <bool stereo>
    void runUnlinkedInPasses (const BlockSetUp& setUp, float* const* channels, int begin, int end, BlockMeasurements& measurements) noexcept;
    float internalGainChange (const BlockSetUp& setUp) const noexcept;
    void clearNonFiniteState() noexcept;
    void publishMeters (int numSamples) noexcept;

    /** The largest input magnitude processed as it is (+120 dBFS): far beyond any real signal, and
            low enough that no gain, filter or level sum can overflow. */
    static constexpr float maximumInputLevel = 1.0e6f;

    static constexpr int delayLength = 4096;
    static constexpr int delayMask = delayLength - 1;

    std::array<std::atomic<float>*, numParameters> rawParameters {};
    std::array<float, numParameters> defaultValues {};

    double audioPathSampleRate = 44100.0;
    double detectorSampleRate = 44100.0;
    double dynamicsSampleRate = 44100.0;

    // The two crossovers share one vector filter: the detector crossover's state in lanes 0 and 1
    // (left, right of the input), the audio-path crossover's in lanes 2 and 3 (of the delayed input).
    DualBandDynamics::CrossoverCoefficients audioPathCrossover;
    DualBandDynamics::CrossoverCoefficients detectorCrossover;
    DualBandDynamics::CrossoverFilter crossoverFilter;

    std::array<float, delayLength> delayLeft {};
    std::array<float, delayLength> delayRight {};
    int delayWriteIndex = 0;

    juce::AudioBuffer<float> dryBuffer;

    DualBandDynamics::BandGainState lowGain;
    DualBandDynamics::BandGainState highGain;
    DualBandDynamics::VectorGainState vectorGain;

    DualBandDynamics::StereoSimdOversampler4x clipOversampler;
    DualBandDynamics::StereoSimdOversampler4x dryOversampler;

    bool clipWasActive = false;
    bool useAvx = DSP::Simd::AvxSupport::isAvailable(); ///< the unlinked passes on AVX (see setAvxEnabled)

    BlockMeasurements measured; ///< peaks and sums of the latest block with samples and channels
    std::array<float, 4> rms {}; ///< RMS per meter index of that block
    float gainChange = 0.0f; ///< band-weighted gain change of the latest sample, dB

    int reportedLatency = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneAudioProcessor)
};
