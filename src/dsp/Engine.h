#pragma once

#include "dsp/BandGainState.h"
#include "dsp/CrossoverCoefficients.h"
#include "dsp/CrossoverFilter.h"
#include "dsp/GainComputer.h"
#include "dsp/MeterValues.h"
#include "dsp/Settings.h"
#include "dsp/StereoSimdOversampler4x.h"
#include "dsp/VectorGainState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace DualBandDynamics
{
/**
    The signal chain of the dual-band dynamics processor, for one mono or stereo signal.

    Per block: split into two bands (a detector crossover on the input, an audio-path crossover on
    the look-ahead-delayed input), detect and smooth one gain per band (or per band and channel),
    recombine with band weights and automatic makeup, soft-clip at 4x, blend with the
    delay-aligned dry signal, then measure and publish the meters.

    prepare() allocates; reset() and process() run on the audio thread and neither allocate nor
    lock. process() publishes the meter values (getMeterValues) with atomic exchanges for other
    threads to read. A block longer than the size given to prepare() is processed in pieces of that
    size; before the first prepare() the audio passes untouched. Input samples are bounded in place
    before they reach any state, and a block cannot leave non-finite values in the state behind.

    In "M/S" a stereo block is processed as mid and side: each input frame (L, R), once the input
    meter has measured it, becomes M = (L + R) × 0.5, S = (L - R) × 0.5 for the detectors, the
    delay line and both crossovers; the processed and the dry sums are turned back into
    L = M + S, R = M - S before the soft clip, the output meter and the blend. The band meters
    measure what the detectors see. With an external key the detector crossover takes the key
    (bounded and, in "M/S", turned into mid and side like the input) instead of the input;
    everything else still runs on the input. In delta mode the blend writes (processed - dry) ×
    wet: what the processing adds to or removes from the delay-aligned dry signal.

    The wet amount, the makeup gain and the two band weights ramp: when a block's value differs
    from the one the previous block used, sample i of the n-sample block (the whole block given to
    process(), over all its pieces) uses prev + (new - prev) × (i + 1) / n, worked out in double
    and rounded to float, so the last sample has the new value exactly. Unchanged values stay
    constants, computed exactly as without ramps. The first block after prepare() or reset() takes
    its values without a ramp.
*/
class Engine
{
public:
    Engine();

    /** Sets the sample rate (a rate that is not a positive finite number reads as 44100 Hz) and
        the largest block process() takes in one piece; clears all state. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the delay line, the filters, the gains and the oversamplers; the rate, block size and
        meters stay. */
    void reset() noexcept;

    /** Processes numSamples samples of one (mono) or two (left, right) channels in place; more
        channels than two are not touched, as are the channels of a block before prepare(). */
    void process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept;

    /** The same with a key signal of numKeyChannels channels (0 for none; a mono key serves both
        sides, a third channel is ignored) of numSamples samples each, which the detectors follow
        instead of the input while settings.externalKey is on. The key is only read. */
    void process (float* const* channels,
        int numChannels,
        int numSamples,
        const Settings& settings,
        const float* const* keyChannels,
        int numKeyChannels) noexcept;

    /** The published meter values. */
    const MeterValues& getMeterValues() const noexcept { return meterValues; }
    /** The same record, writable: for a plug-in that hands it on to a window that tests can set. */
    MeterValues& getMeterValues() noexcept { return meterValues; }

    /** The rate given to prepare() (44100 Hz before). */
    double getSampleRate() const noexcept { return sampleRate; }

    /** Lets the chain use its AVX code where this processor has AVX (the default), or keeps it on
        the SSE2 code. Both give the same output bit for bit; tests and benchmarks compare them.
        Call it while no block is being processed. */
    void setAvxEnabled (bool enabled) noexcept;

    /** Latency in samples of the given settings at a sample rate: the look-ahead, plus 5 while the
        soft clip is on. */
    static int latencySamples (const Settings& settings, double sampleRate) noexcept;

    /** Latency in samples for a look-ahead in ms and the soft clip switch, at a sample rate. */
    static int computeLatencySamples (float lookaheadMs, bool clipOn, double sampleRate) noexcept;

    /** Look-ahead delay in samples: lookahead (ms) clamped to 0..20, at the given rate, 0..4095. */
    static int computeLookAheadSamples (float lookaheadMs, double sampleRate) noexcept;

    /** Per-sample smoothing factor of the gain for an attack or release time in ms (at least 0.1). */
    static float computeSmoothingCoefficient (float timeMs, double sampleRate) noexcept;

private:
    /** Values derived once per block before the sample loop. */
    struct BlockSetUp
    {
        GainComputer curve;
        float lowWeight = 1.0f;
        float highWeight = 1.0f;
        float makeupGain = 1.0f;
        float wet = 1.0f;
        int lookAheadSamples = 0;
        bool linked = true;
        bool fishy = false;
        bool clip = true;
        bool midSide = false;
        bool delta = false;
    };

    /** What a block ramps: the band weights and makeup (in the sample loop), the wet amount (in the
        blend), from the previous block's values; `position` and `length` place a piece of the block
        in the whole block. */
    struct Ramps
    {
        bool gains = false;
        bool wet = false;
        float lowWeight = 1.0f;
        float highWeight = 1.0f;
        float makeupGain = 1.0f;
        float wetAmount = 1.0f;
        int position = 0;
        int length = 0;
    };

    /** Running measurements of one block: peaks and sums of squares per meter index. */
    struct BlockMeasurements
    {
        std::array<float, 4> peak {};
        std::array<float, 4> sumOfSquares {};
    };

    /** The delay line and the crossover filter on local copies for one run of samples. */
    template <bool stereo>
    struct BandSplitRun;

    BlockSetUp setUpBlock (const Settings& settings) noexcept;
    /** The ramps from the previous block's values to this block's; remembers this block's. */
    Ramps setUpRamps (const BlockSetUp& setUp, int numSamples) noexcept;
    /** Fills the per-sample ramp values of a piece of numSamples samples. */
    void fillRamps (const BlockSetUp& setUp, const Ramps& ramps, int numSamples) noexcept;
    /** A piece of a block; `key` has numKeyChannels channels (0 for detection from the input). */
    void processChunk (const BlockSetUp& setUp, const Ramps& ramps, float* const* channels, int numChannels, const float* const* key, int numKeyChannels, int numSamples, BlockMeasurements& measurements) noexcept;
    /** Bounds the input in place (non-finite samples read as 0) and measures it. */
    void readInput (float* const* channels, int numChannels, int numSamples, BlockMeasurements& measurements) noexcept;
    /** The key as the detectors take it, into keyBuffer: bounded like the input, a mono key on
        both sides, a stereo key's mid for a mono input, in mid/side form for a mid/side block. */
    void readKey (const float* const* key, int numKeyChannels, bool stereo, bool midSide, int numSamples) noexcept;
    /** Brings the delay line and the crossovers' state into mid/side form or back when the block's
        form differs from the one they hold. */
    void switchStereoForm (bool midSide) noexcept;
    /** `detector` is what the detector crossover takes: the channels themselves, or the key. */
    void runSampleLoop (const BlockSetUp& setUp, bool rampGains, float* const* channels, const float* const* detector, bool stereo, int numSamples, BlockMeasurements& measurements) noexcept;
    /** One sample after the other; with `ramped` the band weights and makeup per sample from
        rampBuffer, otherwise the block's constants. */
    template <bool linked, bool stereo, bool measureCorrection, bool ramped>
    void runSamples (const BlockSetUp& setUp, float* const* channels, const float* const* detector, int begin, int end, BlockMeasurements& measurements) noexcept;
    /** runSamples for the unlinked detectors without the correction measurement, in passes;
        `ramped` as runSamples. */
    template <bool stereo>
    void runUnlinkedInPasses (const BlockSetUp& setUp, bool ramped, float* const* channels, const float* const* detector, int begin, int end, BlockMeasurements& measurements) noexcept;
    void resetDynamics() noexcept;
    float internalGainChange (const BlockSetUp& setUp) const noexcept;
    void clearNonFiniteState() noexcept;
    void publishMeters (int numSamples) noexcept;

    /** The largest input magnitude processed as it is (+120 dBFS): far beyond any real signal, and
        low enough that no gain, filter or level sum can overflow. */
    static constexpr float maximumInputLevel = 1.0e6f;

    static constexpr int delayLength = 4096;
    static constexpr int delayMask = delayLength - 1;

    // One rate serves the detector, the audio path and the ballistics: all three run on the host's
    // samples, and nothing here resamples one of them (the soft clip's four-times rate lives inside
    // the oversamplers). Should a path ever run at a rate of its own, it gets its own copy then.
    double sampleRate = 44100.0;

    // The two crossovers share one vector filter: the detector crossover's state in lanes 0 and 1
    // (left, right of the input), the audio-path crossover's in lanes 2 and 3 (of the delayed input).
    CrossoverCoefficients audioPathCrossover;
    CrossoverCoefficients detectorCrossover;
    CrossoverFilter crossoverFilter;

    std::array<float, delayLength> delayLeft {};
    std::array<float, delayLength> delayRight {};
    int delayWriteIndex = 0;

    juce::AudioBuffer<float> dryBuffer;

    /** The key of a piece as the detectors take it (see readKey). */
    juce::AudioBuffer<float> keyBuffer;

    /** True while the delay line and the crossovers' state hold mid and side rather than left and
        right (see switchStereoForm). */
    bool stateIsMidSide = false;

    /** Per-sample values of a ramping piece: low weight, high weight, makeup gain, wet amount. */
    juce::AudioBuffer<float> rampBuffer;
    enum RampChannel
    {
        rampLowWeight,
        rampHighWeight,
        rampMakeup,
        rampWet,
        numRampChannels
    };

    /** The values the previous block ended on; none after prepare() and reset(). */
    bool hasPreviousValues = false;
    float previousLowWeight = 1.0f;
    float previousHighWeight = 1.0f;
    float previousMakeupGain = 1.0f;
    float previousWet = 1.0f;

    BandGainState lowGain;
    BandGainState highGain;
    VectorGainState vectorGain;

    StereoSimdOversampler4x clipOversampler;
    StereoSimdOversampler4x dryOversampler;

    bool clipWasActive = false;
    bool useAvx; ///< the unlinked passes on AVX (see setAvxEnabled)

    BlockMeasurements measured; ///< peaks and sums of the latest block with samples and channels
    std::array<float, 4> rms {}; ///< RMS per meter index of that block
    float gainChange = 0.0f; ///< band-weighted gain change of the latest sample, dB

    MeterValues meterValues;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
} // namespace DualBandDynamics
