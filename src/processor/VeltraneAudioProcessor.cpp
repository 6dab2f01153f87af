#include "processor/VeltraneAudioProcessor.h"

#include "dsp/FastApproximations.h"
#include "dsp/MeterBallisticsUpdate.h"
#include "dsp/UnlinkedDynamicsPasses.h"
#include "editor/VeltraneAudioProcessorEditor.h"
#include "presets/FactoryPreset.h"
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
VeltraneAudioProcessor::VeltraneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterTree (*this, nullptr, juce::Identifier ("Veltrane"), createParameterLayout())
    , presetManager (parameterTree)
{
    ++liveProcessors;

    // The raw values are kept in host order, the order of the identifier list.
    static_assert ((size_t) numParameters == parameterIds.size(), "one identifier per parameter");
    for (int i = 0; i < numParameters; ++i)
    {
        rawParameters[(size_t) i] = parameterTree.getRawParameterValue (parameterIds[(size_t) i]);
        jassert (rawParameters[(size_t) i] != nullptr);

        // Nothing has been restored yet, so every raw value is still its parameter's default.
        defaultValues[(size_t) i] = rawParameters[(size_t) i]->load();
    }

    crossoverFilter.setCoefficients (detectorCrossover, audioPathCrossover);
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

float VeltraneAudioProcessor::computeSmoothingCoefficient (float timeMs, double sampleRate) noexcept
{
    return std::exp (-1.0f / (std::max (timeMs, 0.1f) * 0.001f * (float) sampleRate));
}

int VeltraneAudioProcessor::computeLatencySamples (float lookaheadMs, bool clipOn, double sampleRate) noexcept
{
    return computeLookAheadSamples (lookaheadMs, sampleRate) + (clipOn ? 5 : 0);
}

void VeltraneAudioProcessor::setAvxEnabled (bool enabled) noexcept
{
    useAvx = enabled && DSP::Simd::AvxSupport::isAvailable();
    clipOversampler.useAvx = useAvx;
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

float VeltraneAudioProcessor::readParameter (ParameterIndex index) const noexcept
{
    // A raw value can only be non-finite through a hostile state block or host; it would poison
    // every filter and gain it reaches, so it reads as the parameter's default.
    const float value = rawParameters[(size_t) index]->load();
    return std::isfinite (value) ? value : defaultValues[(size_t) index];
}

VeltraneAudioProcessor::BlockParameters VeltraneAudioProcessor::readParameters() const noexcept
{
    BlockParameters parameters;
    for (int i = 0; i < numParameters; ++i)
        parameters.values[(size_t) i] = readParameter ((ParameterIndex) i);
    return parameters;
}

//==============================================================================
void VeltraneAudioProcessor::resetDynamics() noexcept
{
    clipWasActive = false;
    lowGain.reset();
    highGain.reset();
    vectorGain.reset();
    gainChange = 0.0f;
}

void VeltraneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that passes no usable rate gets the rate the processor starts with.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 44100.0;

    audioPathSampleRate = sampleRate;
    detectorSampleRate = sampleRate;
    dynamicsSampleRate = sampleRate;

    audioPathCrossover.invalidate();
    detectorCrossover.invalidate();
    crossoverFilter.reset();

    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);

    dryBuffer.setSize (2, juce::jmax (1, samplesPerBlock), false, false, true);
    dryBuffer.clear();

    delayWriteIndex = 0;

    clipOversampler.prepare (0.05f, -90.0f, 0.06f, -75.0f, 0.1f, -80.0f, 0.12f, -65.0f);
    dryOversampler.prepare (0.05f, -90.0f, 0.06f, -75.0f, 0.1f, -80.0f, 0.12f, -65.0f);

    resetDynamics();

    updateLatency (readParameter (lookaheadIndex), readParameter (clipIndex) > 0.5f, sampleRate);
}

void VeltraneAudioProcessor::releaseResources()
{
    crossoverFilter.reset();
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    dryBuffer.clear();
    delayWriteIndex = 0;
    clipOversampler.reset();
    dryOversampler.reset();
    resetDynamics();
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

//==============================================================================
VeltraneAudioProcessor::BlockSetUp VeltraneAudioProcessor::setUpBlock (const BlockParameters& p) noexcept
{
    BlockSetUp setUp;

    // Band split: new coefficients only when the cut-off moved.
    const float crossover = p[crossoverIndex];
    const bool detectorChanged = detectorCrossover.update (crossover, detectorSampleRate);
    const bool audioPathChanged = audioPathCrossover.update (crossover, audioPathSampleRate);
    if (detectorChanged || audioPathChanged)
        crossoverFilter.setCoefficients (detectorCrossover, audioPathCrossover);

    // Band weights.
    const float focus = p[bandFocusIndex];
    if (focus < -1.0f)
    {
        setUp.lowWeight = 1.0f;
        setUp.highWeight = 0.0f;
    }
    else if (focus <= 0.0f)
    {
        setUp.lowWeight = 1.0f;
        setUp.highWeight = 1.0f + focus;
    }
    else if (focus <= 1.0f)
    {
        setUp.lowWeight = 1.0f - focus;
        setUp.highWeight = 1.0f;
    }
    else
    {
        setUp.lowWeight = 0.0f;
        setUp.highWeight = 1.0f;
    }

    // Look-ahead and ballistics.
    setUp.lookAheadSamples = computeLookAheadSamples (p[lookaheadIndex], dynamicsSampleRate);
    const float attack = computeSmoothingCoefficient (p[attackIndex], dynamicsSampleRate);
    const float release = computeSmoothingCoefficient (p[releaseIndex], dynamicsSampleRate);
    lowGain.attackCoefficient = highGain.attackCoefficient = vectorGain.attackCoefficient = attack;
    lowGain.releaseCoefficient = highGain.releaseCoefficient = vectorGain.releaseCoefficient = release;

    // Static curve and automatic makeup.
    setUp.curve = DualBandDynamics::GainComputer::fromParameters (p[thresholdIndex],
        p[ratioIndex],
        p[kneeIndex],
        p.isOn (shapeIndex),
        p.isOn (directionIndex));
    const float amount = juce::jlimit (0.0f, 1.0f, p[makeupIndex] / 100.0f);
    const float makeupDb = setUp.curve.makeupDb (amount);
    setUp.makeupGain = makeupDb > -100.0f ? std::pow (10.0f, makeupDb / 20.0f) : 0.0f;

    setUp.wet = juce::jlimit (0.0f, 1.0f, p[wetIndex]);
    setUp.linked = p.isOn (stereoLinkIndex);
    setUp.fishy = p.isOn (modeIndex);
    setUp.clip = p.isOn (clipIndex);
    return setUp;
}

//==============================================================================
namespace
{
using DSP::Simd::Float4;

/** Level in dB as the linked detector takes it: -120 dB below 1e-8, else 20 log10 floored at -120. */
inline float linkedLevelDb (float level) noexcept
{
    if (level < 1.0e-8f || ! (level > 0.0f))
        return -120.0f;
    const float db = 20.0f * std::log10 (level);
    return db < -120.0f ? -120.0f : db;
}

/** Levels in dB as the unlinked detector takes them, four lanes at once. */
inline Float4 unlinkedLevelDb (Float4 magnitude) noexcept
{
    return Float4::broadcast (6.0206f) * DualBandDynamics::FastApproximations::log2 (Float4::max (magnitude, Float4::broadcast (1.0e-8f)));
}

/** The larger magnitude of each lane pair, in lanes 0 (of lanes 0, 1) and 2 (of lanes 2, 3). */
inline Float4 pairMaximum (Float4 x) noexcept
{
    const auto magnitude = Float4::abs (x);
    return Float4::max (magnitude, Float4::swapPairs (magnitude));
}
} // namespace

template <bool linked, bool stereo, bool measureCorrection>
void VeltraneAudioProcessor::runSamples (const BlockSetUp& setUp, float* const* channels, int begin, int end, BlockMeasurements& m) noexcept
{
    const auto curve = setUp.curve;
    const bool fishy = setUp.fishy;
    const int lookAhead = setUp.lookAheadSamples;
    const auto lowWeight = Float4::broadcast (setUp.lowWeight);
    const auto highWeight = Float4::broadcast (setUp.highWeight);
    const auto makeup = Float4::broadcast (setUp.makeupGain);

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    float* dryLeft = dryBuffer.getWritePointer (0);
    float* dryRight = dryBuffer.getWritePointer (1);
    float* delayL = delayLeft.data();
    float* delayR = delayRight.data();
    int writeIndex = delayWriteIndex;

    // Band meter accumulators: lanes 0 and 2 of `bandSums` hold the low-band and high-band sums,
    // `bandPeaks` the low-band peaks in lanes 0, 1 and the high-band peaks in lanes 2, 3. (The
    // input's meter is measured before the loop, see readInput.)
    auto bandSums = Float4 (m.sumOfSquares[1], 0.0f, m.sumOfSquares[2], 0.0f);
    auto bandPeaks = Float4 (m.peak[1], m.peak[1], m.peak[2], m.peak[2]);

    auto filter = crossoverFilter;

    // Linked detector state.
    float lowDb = lowGain.gain, highDb = highGain.gain;
    float lowCorrection = lowGain.correction, highCorrection = highGain.correction;
    bool lowValid = lowGain.correctionValid, highValid = highGain.correctionValid;
    const float attack = lowGain.attackCoefficient, release = lowGain.releaseCoefficient;

    // Unlinked detector state.
    auto gains = vectorGain.gain;
    auto corrections = vectorGain.correction;
    bool vectorValid = vectorGain.correctionValid;
    const auto vectorAttack = Float4::broadcast (vectorGain.attackCoefficient);
    const auto vectorRelease = Float4::broadcast (vectorGain.releaseCoefficient);

    for (int i = begin; i < end; ++i)
    {
        // Input into the delay line, the delayed sample out of it (the same one without look-ahead).
        const float inL = left[i];
        const float inR = stereo ? right[i] : inL;
        delayL[writeIndex] = inL;
        if constexpr (stereo)
            delayR[writeIndex] = inR;
        const int readIndex = (writeIndex - lookAhead) & delayMask;
        const float delayedL = delayL[readIndex];
        const float delayedR = stereo ? delayR[readIndex] : delayedL;

        // Both crossovers at once: detector on the input (lanes 0, 1), audio path on the delayed input (2, 3).
        Float4 low, high;
        filter.process (Float4 (inL, inR, delayedL, delayedR), low, high);

        // Meter sums (left² + right² per sample, left² alone for mono) and peaks of the detector bands.
        const auto detectorBands = Float4::lowPairs (low, high); // low left, low right, high left, high right
        const auto detectorMagnitudes = Float4::abs (detectorBands);
        const auto squares = detectorBands * detectorBands;
        if constexpr (stereo)
            bandSums = bandSums + (squares + Float4::swapPairs (squares));
        else
            bandSums = bandSums + squares;
        bandPeaks = Float4::max (bandPeaks, detectorMagnitudes);

        Float4 lowFactor, highFactor;
        if constexpr (linked)
        {
            const auto lowLevels = pairMaximum (low);
            const auto highLevels = pairMaximum (high);

            const float lowTarget = curve.targetDb (linkedLevelDb (lowLevels.get<0>()), lowCorrection, fishy && lowValid);
            const float highTarget = curve.targetDb (linkedLevelDb (highLevels.get<0>()), highCorrection, fishy && highValid);

            lowDb = lowTarget + (std::abs (lowTarget) > std::abs (lowDb) ? attack : release) * (lowDb - lowTarget);
            highDb = highTarget + (std::abs (highTarget) > std::abs (highDb) ? attack : release) * (highDb - highTarget);

            lowFactor = Float4::broadcast (lowDb > -100.0f ? std::pow (10.0f, lowDb * 0.05f) : 0.0f);
            highFactor = Float4::broadcast (highDb > -100.0f ? std::pow (10.0f, highDb * 0.05f) : 0.0f);

            if constexpr (measureCorrection)
            {
                // Level of the delayed band before and after its gain (lane 2 of each pair maximum).
                const float lowIn = linkedLevelDb (lowLevels.get<2>());
                const float highIn = linkedLevelDb (highLevels.get<2>());
                const float lowOut = linkedLevelDb (pairMaximum (low * lowFactor).get<2>());
                const float highOut = linkedLevelDb (pairMaximum (high * highFactor).get<2>());
                lowCorrection = curve.gainDb (lowIn) - (lowOut - lowIn);
                highCorrection = curve.gainDb (highIn) - (highOut - highIn);
                lowValid = highValid = true;
            }
        }
        else
        {
            const auto levels = unlinkedLevelDb (detectorMagnitudes);
            const auto targets = curve.targetDb (levels, corrections, fishy && vectorValid);
            const auto growing = Float4::greaterThanOrEqual (Float4::abs (targets), Float4::abs (gains));
            gains = targets + Float4::select (growing, vectorAttack, vectorRelease) * (gains - targets);

            const auto factors = DualBandDynamics::FastApproximations::pow2 (gains * Float4::broadcast (0.1660964f));
            lowFactor = Float4::lowPairs (factors, factors);
            highFactor = Float4::highPairs (factors, factors);

            if constexpr (measureCorrection)
            {
                const auto delayedBands = Float4::highPairs (low, high);
                const auto levelsIn = unlinkedLevelDb (Float4::abs (delayedBands));
                const auto levelsOut = unlinkedLevelDb (Float4::abs (delayedBands * factors));
                corrections = curve.gainDb (levelsIn) - (levelsOut - levelsIn);
                vectorValid = true;
            }
        }

        // Dry: the recombined audio-path bands; output: gained, weighted and made up (lanes 2, 3).
        const auto dry = low + high;
        const auto out = ((low * lowFactor) * lowWeight + (high * highFactor) * highWeight) * makeup;
        dryLeft[i] = dry.get<2>();
        left[i] = out.get<2>();
        if constexpr (stereo)
        {
            dryRight[i] = dry.get<3>();
            right[i] = out.get<3>();
        }

        writeIndex = (writeIndex + 1) & delayMask;
    }

    crossoverFilter = filter;
    delayWriteIndex = writeIndex;

    m.sumOfSquares[1] = bandSums.get<0>();
    m.sumOfSquares[2] = bandSums.get<2>();
    m.peak[1] = std::max (bandPeaks.get<0>(), bandPeaks.get<1>());
    m.peak[2] = std::max (bandPeaks.get<2>(), bandPeaks.get<3>());

    lowGain.gain = lowDb;
    highGain.gain = highDb;
    lowGain.correction = lowCorrection;
    highGain.correction = highCorrection;
    lowGain.correctionValid = lowValid;
    highGain.correctionValid = highValid;

    vectorGain.gain = gains;
    vectorGain.correction = corrections;
    vectorGain.correctionValid = vectorValid;
}

/*  The unlinked sample loop (stereo link off, no FISHY correction measured) in three passes over
    runs of up to 64 samples, with the per-sample arithmetic of runSamples unchanged:

    1. delay line and both crossovers (recursive through the filter state);
    2. meter sums and peaks of the detector bands, and the detector targets (feed-forward: fast
       log2, static curve);
    3. ballistics (recursive through the gains), fast 2^p, dry and processed output.

    In one fused loop each sample waits on a long chain (crossover, log2 with a division, the curve
    with another, the ballistics, 2^p with a third) and the processor can overlap only a few
    samples. Split like this, pass 2 has no recursion at all, and the short recursions of passes 1
    and 3 overlap with the independent work around them. Passes 2 and 3 live in
    UnlinkedDynamicsPasses, on AVX where the processor has it. */
template <bool stereo>
void VeltraneAudioProcessor::runUnlinkedInPasses (const BlockSetUp& setUp, float* const* channels, int begin, int end, BlockMeasurements& m) noexcept
{
    using DualBandDynamics::UnlinkedDynamicsPasses;

    const int lookAhead = setUp.lookAheadSamples;
    float* delayL = delayLeft.data();
    float* delayR = delayRight.data();
    int writeIndex = delayWriteIndex;
    auto filter = crossoverFilter;
    auto gains = vectorGain.gain;

    // Band meter accumulators, as in runSamples.
    UnlinkedDynamicsPasses::Meters bandMeters { Float4 (m.sumOfSquares[1], 0.0f, m.sumOfSquares[2], 0.0f),
        Float4 (m.peak[1], m.peak[1], m.peak[2], m.peak[2]) };

    // Both crossovers' bands per sample (detector in lanes 0, 1; audio path in lanes 2, 3) and the
    // detector targets of a run.
    constexpr int runLength = 64;
    Float4 lows[runLength], highs[runLength], targets[runLength];

    for (int start = begin; start < end; start += runLength)
    {
        const int n = std::min (runLength, end - start);
        float* left = channels[0] + start;
        float* right = stereo ? channels[1] + start : nullptr;

        // Pass 1: input into the delay line, the delayed sample out; both crossovers at once.
        for (int i = 0; i < n; ++i)
        {
            const float inL = left[i];
            const float inR = stereo ? right[i] : inL;
            delayL[writeIndex] = inL;
            if constexpr (stereo)
                delayR[writeIndex] = inR;
            const int readIndex = (writeIndex - lookAhead) & delayMask;
            const float delayedL = delayL[readIndex];
            const float delayedR = stereo ? delayR[readIndex] : delayedL;
            filter.process (Float4 (inL, inR, delayedL, delayedR), lows[i], highs[i]);
            writeIndex = (writeIndex + 1) & delayMask;
        }

        // Pass 2: band meters and the four detectors' targets.
        UnlinkedDynamicsPasses::computeTargets (setUp.curve, lows, highs, n, stereo, useAvx, bandMeters, targets);

        // Pass 3: ballistics, gain factors, dry and processed output.
        const UnlinkedDynamicsPasses::Output output { vectorGain.attackCoefficient,
            vectorGain.releaseCoefficient,
            setUp.lowWeight,
            setUp.highWeight,
            setUp.makeupGain,
            left,
            right,
            dryBuffer.getWritePointer (0, start),
            stereo ? dryBuffer.getWritePointer (1, start) : nullptr };
        UnlinkedDynamicsPasses::applyGains (targets, lows, highs, n, useAvx, gains, output);
    }

    crossoverFilter = filter;
    delayWriteIndex = writeIndex;
    vectorGain.gain = gains;

    m.sumOfSquares[1] = bandMeters.sums.get<0>();
    m.sumOfSquares[2] = bandMeters.sums.get<2>();
    m.peak[1] = std::max (bandMeters.peaks.get<0>(), bandMeters.peaks.get<1>());
    m.peak[2] = std::max (bandMeters.peaks.get<2>(), bandMeters.peaks.get<3>());
}

void VeltraneAudioProcessor::runSampleLoop (const BlockSetUp& setUp, float* const* channels, bool stereo, int numSamples, BlockMeasurements& m) noexcept
{
    // The FISHY correction only matters for the sample after it is measured; in "NORMAL" mode it is
    // measured on the last sample of the run alone (what a later switch to "FISHY" picks up).
    const auto run = [&] (auto linkedTag, auto stereoTag)
    {
        constexpr bool linked = decltype (linkedTag)::value;
        constexpr bool isStereo = decltype (stereoTag)::value;
        if (setUp.fishy)
        {
            runSamples<linked, isStereo, true> (setUp, channels, 0, numSamples, m);
        }
        else
        {
            if constexpr (linked)
                runSamples<true, isStereo, false> (setUp, channels, 0, numSamples - 1, m);
            else
                runUnlinkedInPasses<isStereo> (setUp, channels, 0, numSamples - 1, m);
            runSamples<linked, isStereo, true> (setUp, channels, numSamples - 1, numSamples, m);
        }
    };

    using Yes = std::true_type;
    using No = std::false_type;
    if (setUp.linked)
        stereo ? run (Yes(), Yes()) : run (Yes(), No());
    else
        stereo ? run (No(), Yes()) : run (No(), No());
}

namespace
{
/** Adds the four per-sample sums of squares of a vector to a running sum, one after the
        other, exactly as a per-sample loop adds them. */
inline float addInOrder (float sum, Float4 squares) noexcept
{
    float s[4];
    squares.store (s);
    return (((sum + s[0]) + s[1]) + s[2]) + s[3];
}

inline float largestLane (Float4 x) noexcept
{
    return std::max (std::max (x.get<0>(), x.get<1>()), std::max (x.get<2>(), x.get<3>()));
}

/** Peak and sum of squares (left² + right² per sample) of the processed channels, then each
        sample becomes dry + (processed - dry) * wet. Four samples at a time where possible. */
template <bool stereo>
void measureAndBlend (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples, float wet, float& peak, float& sum) noexcept
{
    const auto w = Float4::broadcast (wet);
    auto peaks = Float4::broadcast (peak);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = Float4::load (left + i);
        const auto dl = Float4::load (dryLeft + i);
        if constexpr (stereo)
        {
            const auto r = Float4::load (right + i);
            const auto dr = Float4::load (dryRight + i);
            peaks = Float4::max (peaks, Float4::max (Float4::abs (l), Float4::abs (r)));
            sum = addInOrder (sum, l * l + r * r);
            (dr + (r - dr) * w).store (right + i);
        }
        else
        {
            peaks = Float4::max (peaks, Float4::abs (l));
            sum = addInOrder (sum, l * l);
        }
        (dl + (l - dl) * w).store (left + i);
    }

    peak = largestLane (peaks);
    for (; i < numSamples; ++i)
    {
        const float l = left[i];
        if constexpr (stereo)
        {
            const float r = right[i];
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
            sum = sum + (l * l + r * r);
            right[i] = dryRight[i] + (r - dryRight[i]) * wet;
        }
        else
        {
            peak = std::max (peak, std::abs (l));
            sum = sum + l * l;
        }
        left[i] = dryLeft[i] + (l - dryLeft[i]) * wet;
    }
}
} // namespace

void VeltraneAudioProcessor::readInput (float* const* channels, int numChannels, int numSamples, BlockMeasurements& m) noexcept
{
    // Every input sample in place: a NaN or infinity reads as silence, a finite sample beyond
    // +-maximumInputLevel as that level, so that nothing downstream can overflow; every other
    // sample keeps its bits. Then the input's peak and sum of squares, before the sample loop
    // overwrites it.
    const auto limit = Float4::broadcast (maximumInputLevel);
    const auto bounded = [&limit] (Float4 x) noexcept
    { return Float4::bitAnd (Float4::isFinite (x), Float4::min (Float4::max (x, Float4() - limit), limit)); };

    float* left = channels[0];
    float* right = numChannels == 2 ? channels[1] : channels[0];
    const bool stereo = numChannels == 2;

    float sum = m.sumOfSquares[0];
    auto peaks = Float4::broadcast (m.peak[0]);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = bounded (Float4::load (left + i));
        const auto r = bounded (Float4::load (right + i));
        l.store (left + i);
        r.store (right + i);
        peaks = Float4::max (peaks, Float4::max (Float4::abs (l), Float4::abs (r)));
        sum = addInOrder (sum, stereo ? l * l + r * r : l * l);
    }
    float peak = largestLane (peaks);
    for (; i < numSamples; ++i)
    {
        left[i] = bounded (Float4::broadcast (left[i])).get<0>();
        right[i] = bounded (Float4::broadcast (right[i])).get<0>();
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        sum = sum + (stereo ? left[i] * left[i] + right[i] * right[i] : left[i] * left[i]);
    }
    m.sumOfSquares[0] = sum;
    m.peak[0] = peak;
}

void VeltraneAudioProcessor::processChunk (const BlockSetUp& setUp, float* const* channels, int numChannels, int numSamples, BlockMeasurements& m) noexcept
{
    readInput (channels, numChannels, numSamples, m);
    runSampleLoop (setUp, channels, numChannels == 2, numSamples, m);

    // Soft clip at four times the rate, the dry signal through the same filters; or, in the first
    // block after the clip was switched off, clear both so that switching it on starts from silence.
    float* const* dry = dryBuffer.getArrayOfWritePointers();
    if (setUp.clip)
        clipOversampler.processWithDry (dryOversampler, channels, dry, numChannels, numSamples);
    else if (clipWasActive)
    {
        clipOversampler.reset();
        dryOversampler.reset();
    }
    clipWasActive = setUp.clip;

    // Processed-signal peak and level sum, then the wet/dry blend.
    if (numChannels == 2)
        measureAndBlend<true> (channels[0], channels[1], dry[0], dry[1], numSamples, setUp.wet, m.peak[3], m.sumOfSquares[3]);
    else
        measureAndBlend<false> (channels[0], nullptr, dry[0], nullptr, numSamples, setUp.wet, m.peak[3], m.sumOfSquares[3]);
}

float VeltraneAudioProcessor::internalGainChange (const BlockSetUp& setUp) const noexcept
{
    const float wLow = setUp.lowWeight;
    const float wHigh = setUp.highWeight;
    if (setUp.linked)
        return (lowGain.gain * wLow + highGain.gain * wHigh) / std::max (0.001f, wLow + wHigh);

    const auto g = vectorGain.gain;
    return ((g.get<0>() + g.get<1>()) * wLow + (g.get<2>() + g.get<3>()) * wHigh) / std::max (0.001f, 2.0f * (wLow + wHigh));
}

void VeltraneAudioProcessor::clearNonFiniteState() noexcept
{
    // The input is bounded before it reaches any state (see readInput); should a non-finite value
    // arise all the same, it would otherwise stay in the filters and gains for good. Finite state
    // is left exactly as it is.
    if (! crossoverFilter.lanes01AreFinite())
        crossoverFilter.resetLanes01();
    if (! crossoverFilter.lanes23AreFinite())
        crossoverFilter.resetLanes23();

    for (auto* state : { &lowGain, &highGain })
        if (! state->isFinite())
            state->reset();
    if (! vectorGain.isFinite())
        vectorGain.reset();

    if (! clipOversampler.isFinite())
        clipOversampler.reset();
    if (! dryOversampler.isFinite())
        dryOversampler.reset();

    if (! std::isfinite (gainChange))
        gainChange = 0.0f;
}

void VeltraneAudioProcessor::publishMeters (int numSamples) noexcept
{
    const float dt = (float) ((double) numSamples / dynamicsSampleRate);
    for (size_t i = 0; i < meters.size(); ++i)
        DualBandDynamics::MeterBallisticsUpdate::apply (meters[i], rms[i], measured.peak[i], dt);
    gainChangeDb.exchange (gainChange);
}

void VeltraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    juce::ScopedNoDenormals noDenormals;

    // One read of every parameter per block, in host order; nothing is smoothed.
    const auto parameters = readParameters();
    updateLatency (parameters[lookaheadIndex], parameters.isOn (clipIndex), dynamicsSampleRate);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    // The prepared block size; a longer host block is processed in pieces of this size. Zero before
    // the first prepareToPlay, when the audio passes untouched.
    const int chunkSize = dryBuffer.getNumSamples();

    if (numChannels > 0 && numSamples > 0 && chunkSize > 0)
    {
        const auto setUp = setUpBlock (parameters);
        measured = {};

        float* chunk[2] = {};
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                chunk[ch] = buffer.getWritePointer (ch, start);
            processChunk (setUp, chunk, numChannels, std::min (chunkSize, numSamples - start), measured);
        }

        const float count = (float) std::max (1, numChannels * numSamples);
        for (size_t i = 0; i < rms.size(); ++i)
            rms[i] = std::sqrt (measured.sumOfSquares[i] / count);

        gainChange = internalGainChange (setUp);
        clearNonFiniteState();
    }

    publishMeters (numSamples);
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
