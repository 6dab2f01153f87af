#include "dsp/Engine.h"

#include "dsp/AvxSupport.h"
#include "dsp/FastApproximations.h"
#include "dsp/MeterBallisticsUpdate.h"
#include "dsp/UnlinkedDynamicsPasses.h"

#include <algorithm>
#include <cmath>

namespace DualBandDynamics
{
using DSP::Simd::Float4;

Engine::Engine()
    : useAvx (DSP::Simd::AvxSupport::isAvailable())
{
    crossoverFilter.setCoefficients (detectorCrossover, audioPathCrossover);
}

//==============================================================================
int Engine::computeLookAheadSamples (float lookaheadMs, double rate) noexcept
{
    const float seconds = juce::jlimit (0.0f, 20.0f, lookaheadMs) * 0.001f;
    const float samples = seconds * (float) rate;
    // std::nearbyint rounds half-way cases to even in the default rounding mode.
    const float rounded = std::nearbyint (samples);
    if (! (rounded > 0.0f))
        return 0;
    return rounded >= 4095.0f ? 4095 : (int) rounded;
}

float Engine::computeSmoothingCoefficient (float timeMs, double rate) noexcept
{
    return std::exp (-1.0f / (std::max (timeMs, 0.1f) * 0.001f * (float) rate));
}

int Engine::computeLatencySamples (float lookaheadMs, bool clipOn, double rate) noexcept
{
    return computeLookAheadSamples (lookaheadMs, rate) + (clipOn ? 5 : 0);
}

int Engine::latencySamples (const Settings& settings, double rate) noexcept
{
    return computeLatencySamples (settings.lookaheadMs, settings.clip, rate);
}

void Engine::setAvxEnabled (bool enabled) noexcept
{
    useAvx = enabled && DSP::Simd::AvxSupport::isAvailable();
    clipOversampler.useAvx = useAvx;
}

//==============================================================================
void Engine::prepare (double newSampleRate, int maximumBlockSize)
{
    // A host that passes no usable rate gets the rate the engine starts with.
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = 44100.0;
    sampleRate = newSampleRate;

    audioPathCrossover.invalidate();
    detectorCrossover.invalidate();
    crossoverFilter.reset();

    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);

    dryBuffer.setSize (2, juce::jmax (1, maximumBlockSize), false, false, true);
    dryBuffer.clear();
    keyBuffer.setSize (2, juce::jmax (1, maximumBlockSize), false, false, true);
    keyBuffer.clear();
    stateIsMidSide = false;
    rampBuffer.setSize (numRampChannels, juce::jmax (1, maximumBlockSize), false, false, true);

    delayWriteIndex = 0;

    clipOversampler.prepare (StereoSimdOversampler4x::clipDesign);
    dryOversampler.prepare (StereoSimdOversampler4x::clipDesign);

    resetDynamics();
}

void Engine::reset() noexcept
{
    crossoverFilter.reset();
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    dryBuffer.clear();
    delayWriteIndex = 0;
    stateIsMidSide = false;
    clipOversampler.reset();
    dryOversampler.reset();
    resetDynamics();
}

void Engine::resetDynamics() noexcept
{
    hasPreviousValues = false;
    clipWasActive = false;
    lowGain.reset();
    highGain.reset();
    vectorGain.reset();
    gainChange = 0.0f;
}

//==============================================================================
Engine::BlockSetUp Engine::setUpBlock (const Settings& s) noexcept
{
    BlockSetUp setUp;

    // Band split: new coefficients only when the cut-off moved.
    const bool detectorChanged = detectorCrossover.update (s.crossoverHz, sampleRate);
    const bool audioPathChanged = audioPathCrossover.update (s.crossoverHz, sampleRate);
    if (detectorChanged || audioPathChanged)
        crossoverFilter.setCoefficients (detectorCrossover, audioPathCrossover);

    // Band weights.
    const float focus = s.bandFocus;
    if (focus < -1.0f)
        setUp.highWeight = 0.0f;
    else if (focus <= 0.0f)
        setUp.highWeight = 1.0f + focus;
    else if (focus <= 1.0f)
        setUp.lowWeight = 1.0f - focus;
    else
        setUp.lowWeight = 0.0f;

    // Look-ahead and ballistics.
    setUp.lookAheadSamples = computeLookAheadSamples (s.lookaheadMs, sampleRate);
    const float attack = computeSmoothingCoefficient (s.attackMs, sampleRate);
    const float release = computeSmoothingCoefficient (s.releaseMs, sampleRate);
    lowGain.attackCoefficient = highGain.attackCoefficient = vectorGain.attackCoefficient = attack;
    lowGain.releaseCoefficient = highGain.releaseCoefficient = vectorGain.releaseCoefficient = release;

    // Static curve and automatic makeup.
    setUp.curve = GainComputer::fromParameters (s.thresholdDb, s.ratio, s.kneeDb, s.expand, s.up);
    const float amount = juce::jlimit (0.0f, 1.0f, s.makeupPercent / 100.0f);
    const float makeupDb = setUp.curve.makeupDb (amount);
    setUp.makeupGain = makeupDb > -100.0f ? std::pow (10.0f, makeupDb / 20.0f) : 0.0f;

    setUp.wet = juce::jlimit (0.0f, 1.0f, s.wet);
    setUp.linked = s.stereoLink;
    setUp.fishy = s.fishy;
    setUp.clip = s.clip;
    setUp.midSide = s.midSide;
    setUp.delta = s.delta;
    return setUp;
}

Engine::Ramps Engine::setUpRamps (const BlockSetUp& setUp, int numSamples) noexcept
{
    Ramps ramps;
    if (hasPreviousValues)
    {
        ramps.gains = previousLowWeight != setUp.lowWeight || previousHighWeight != setUp.highWeight || previousMakeupGain != setUp.makeupGain;
        ramps.wet = previousWet != setUp.wet;
        ramps.lowWeight = previousLowWeight;
        ramps.highWeight = previousHighWeight;
        ramps.makeupGain = previousMakeupGain;
        ramps.wetAmount = previousWet;
    }
    ramps.length = numSamples;

    // A value that is not a number (which the processor never passes) leaves nothing to ramp from,
    // so that the next block cannot inherit it.
    hasPreviousValues = std::isfinite (setUp.lowWeight) && std::isfinite (setUp.highWeight) && std::isfinite (setUp.makeupGain)
                        && std::isfinite (setUp.wet);
    previousLowWeight = setUp.lowWeight;
    previousHighWeight = setUp.highWeight;
    previousMakeupGain = setUp.makeupGain;
    previousWet = setUp.wet;
    return ramps;
}

void Engine::fillRamps (const BlockSetUp& setUp, const Ramps& ramps, int numSamples) noexcept
{
    // In double, so that the block's last sample lands on the new value exactly; a value that does
    // not change comes out as itself.
    const auto fill = [&] (int channel, float from, float to)
    {
        float* values = rampBuffer.getWritePointer (channel);
        const double start = from;
        const double difference = (double) to - (double) from;
        for (int i = 0; i < numSamples; ++i)
            values[i] = (float) (start + difference * (double) (ramps.position + i + 1) / (double) ramps.length);
    };

    if (ramps.gains)
    {
        fill (rampLowWeight, ramps.lowWeight, setUp.lowWeight);
        fill (rampHighWeight, ramps.highWeight, setUp.highWeight);
        fill (rampMakeup, ramps.makeupGain, setUp.makeupGain);
    }
    if (ramps.wet)
        fill (rampWet, ramps.wetAmount, setUp.wet);
}

//==============================================================================
namespace
{
    /** Level in dB as the linked detector takes it: -120 dB below 1e-8, else 20 log10 floored at -120. */
    inline float linkedLevelDb (float level) noexcept
    {
        if (level < 1.0e-8f || ! (level > 0.0f))
            return -120.0f;
        const float db = 20.0f * std::log10 (level);
        return db < -120.0f ? -120.0f : db;
    }

    /** The larger magnitude of each lane pair, in lanes 0 (of lanes 0, 1) and 2 (of lanes 2, 3). */
    inline Float4 pairMaximum (Float4 x) noexcept
    {
        const auto magnitude = Float4::abs (x);
        return Float4::max (magnitude, Float4::swapPairs (magnitude));
    }

    /** The linked detectors' running state (one gain per band), on locals for a run of samples. */
    struct LinkedDetectors
    {
        LinkedDetectors (const BandGainState& low, const BandGainState& high) noexcept
            : lowDb (low.gain)
            , highDb (high.gain)
            , lowCorrection (low.correction)
            , highCorrection (high.correction)
            , lowValid (low.correctionValid)
            , highValid (high.correctionValid)
            , attack (low.attackCoefficient)
            , release (low.releaseCoefficient)
        {
        }

        void storeTo (BandGainState& low, BandGainState& high) const noexcept
        {
            low.gain = lowDb;
            high.gain = highDb;
            low.correction = lowCorrection;
            high.correction = highCorrection;
            low.correctionValid = lowValid;
            high.correctionValid = highValid;
        }

        /** One sample: the targets from the detector bands' levels, the ballistics, the factors;
            with `measureCorrection` the FISHY correction from the audio-path bands. */
        template <bool measureCorrection>
        void step (const GainComputer& curve, bool fishy, Float4 low, Float4 high, Float4& lowFactor, Float4& highFactor) noexcept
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

        float lowDb, highDb;
        float lowCorrection, highCorrection;
        bool lowValid, highValid;
        const float attack, release;
    };

    /** The four unlinked detectors' running state, on locals for a run of samples. */
    struct UnlinkedDetectors
    {
        explicit UnlinkedDetectors (const VectorGainState& state) noexcept
            : gains (state.gain)
            , corrections (state.correction)
            , valid (state.correctionValid)
            , attack (Float4::broadcast (state.attackCoefficient))
            , release (Float4::broadcast (state.releaseCoefficient))
        {
        }

        void storeTo (VectorGainState& state) const noexcept
        {
            state.gain = gains;
            state.correction = corrections;
            state.correctionValid = valid;
        }

        /** One sample, as LinkedDetectors::step, from the detector bands' magnitudes. */
        template <bool measureCorrection>
        void step (const GainComputer& curve, bool fishy, Float4 low, Float4 high, Float4 detectorMagnitudes, Float4& lowFactor, Float4& highFactor) noexcept
        {
            const auto levels = UnlinkedDynamicsPasses::levelDb (detectorMagnitudes);
            const auto targets = curve.targetDb (levels, corrections, fishy && valid);
            const auto factors = UnlinkedDynamicsPasses::gainFactors (UnlinkedDynamicsPasses::smooth (targets, gains, attack, release));
            lowFactor = Float4::lowPairs (factors, factors);
            highFactor = Float4::highPairs (factors, factors);

            if constexpr (measureCorrection)
            {
                const auto delayedBands = Float4::highPairs (low, high);
                const auto levelsIn = UnlinkedDynamicsPasses::levelDb (Float4::abs (delayedBands));
                const auto levelsOut = UnlinkedDynamicsPasses::levelDb (Float4::abs (delayedBands * factors));
                corrections = curve.gainDb (levelsIn) - (levelsOut - levelsIn);
                valid = true;
            }
        }

        Float4 gains, corrections;
        bool valid;
        const Float4 attack, release;
    };

    /** The band meters' accumulators from a block's running measurements (see UnlinkedDynamicsPasses::Meters). */
    template <typename Measurements>
    inline UnlinkedDynamicsPasses::Meters loadBandMeters (const Measurements& m) noexcept
    {
        return { Float4 (m.sumOfSquares[1], 0.0f, m.sumOfSquares[2], 0.0f), Float4 (m.peak[1], m.peak[1], m.peak[2], m.peak[2]) };
    }

    template <typename Measurements>
    inline void storeBandMeters (const UnlinkedDynamicsPasses::Meters& meters, Measurements& m) noexcept
    {
        m.sumOfSquares[1] = meters.sums.get<0>();
        m.sumOfSquares[2] = meters.sums.get<2>();
        m.peak[1] = std::max (meters.peaks.get<0>(), meters.peaks.get<1>());
        m.peak[2] = std::max (meters.peaks.get<2>(), meters.peaks.get<3>());
    }
} // namespace

/** Per sample: the input into the delay line and the delayed sample out of it (the same one
    without look-ahead), then both crossovers at once: the detector crossover on the detector's
    signal (lanes 0, 1: the input itself, or the key), the audio-path crossover on the delayed input
    (lanes 2, 3). */
template <bool stereo>
struct Engine::BandSplitRun
{
    BandSplitRun (Engine& e, int lookAheadSamples) noexcept
        : engine (e)
        , delayL (e.delayLeft.data())
        , delayR (e.delayRight.data())
        , writeIndex (e.delayWriteIndex)
        , lookAhead (lookAheadSamples)
        , filter (e.crossoverFilter)
    {
    }

    /** Writes the delay line's position and the filter state back. */
    void finish() noexcept
    {
        engine.crossoverFilter = filter;
        engine.delayWriteIndex = writeIndex;
    }

    void next (const float* left, const float* right, const float* detectorLeft, const float* detectorRight, int i, Float4& low, Float4& high) noexcept
    {
        const float inL = left[i];
        const float inR = stereo ? right[i] : inL;
        const float detectorL = detectorLeft[i];
        const float detectorR = stereo ? detectorRight[i] : detectorL;
        delayL[writeIndex] = inL;
        if constexpr (stereo)
            delayR[writeIndex] = inR;
        const int readIndex = (writeIndex - lookAhead) & delayMask;
        const float delayedL = delayL[readIndex];
        const float delayedR = stereo ? delayR[readIndex] : delayedL;
        filter.process (Float4 (detectorL, detectorR, delayedL, delayedR), low, high);
        writeIndex = (writeIndex + 1) & delayMask;
    }

    Engine& engine;
    float* delayL;
    float* delayR;
    int writeIndex;
    const int lookAhead;
    CrossoverFilter filter;
};

template <bool linked, bool stereo, bool measureCorrection, bool ramped>
void Engine::runSamples (const BlockSetUp& setUp, float* const* channels, const float* const* detector, int begin, int end, BlockMeasurements& m) noexcept
{
    const auto curve = setUp.curve;
    const bool fishy = setUp.fishy;
    const auto lowWeight = Float4::broadcast (setUp.lowWeight);
    const auto highWeight = Float4::broadcast (setUp.highWeight);
    const auto makeup = Float4::broadcast (setUp.makeupGain);

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    const float* detectorLeft = detector[0];
    const float* detectorRight = stereo ? detector[1] : nullptr;
    float* dryLeft = dryBuffer.getWritePointer (0);
    float* dryRight = dryBuffer.getWritePointer (1);
    const float* lowWeights = rampBuffer.getReadPointer (rampLowWeight);
    const float* highWeights = rampBuffer.getReadPointer (rampHighWeight);
    const float* makeups = rampBuffer.getReadPointer (rampMakeup);

    // The input's meter is measured before the loop (see readInput), the bands' in it.
    auto bandMeters = loadBandMeters (m);
    BandSplitRun<stereo> split (*this, setUp.lookAheadSamples);
    LinkedDetectors linkedDetectors (lowGain, highGain);
    UnlinkedDetectors unlinkedDetectors (vectorGain);

    for (int i = begin; i < end; ++i)
    {
        Float4 low, high;
        split.next (left, right, detectorLeft, detectorRight, i, low, high);
        const auto detectorMagnitudes = UnlinkedDynamicsPasses::meterBands<stereo> (low, high, bandMeters);

        Float4 lowFactor, highFactor;
        if constexpr (linked)
            linkedDetectors.template step<measureCorrection> (curve, fishy, low, high, lowFactor, highFactor);
        else
            unlinkedDetectors.template step<measureCorrection> (curve, fishy, low, high, detectorMagnitudes, lowFactor, highFactor);

        // Dry: the recombined audio-path bands; output: gained, weighted and made up (lanes 2, 3).
        const auto dry = low + high;
        Float4 out;
        if constexpr (ramped)
            out = UnlinkedDynamicsPasses::weightedSum (low, high, lowFactor, highFactor, Float4::broadcast (lowWeights[i]), Float4::broadcast (highWeights[i]), Float4::broadcast (makeups[i]));
        else
            out = UnlinkedDynamicsPasses::weightedSum (low, high, lowFactor, highFactor, lowWeight, highWeight, makeup);
        dryLeft[i] = dry.get<2>();
        left[i] = out.get<2>();
        if constexpr (stereo)
        {
            dryRight[i] = dry.get<3>();
            right[i] = out.get<3>();
        }
    }

    split.finish();
    storeBandMeters (bandMeters, m);
    if constexpr (linked)
        linkedDetectors.storeTo (lowGain, highGain);
    else
        unlinkedDetectors.storeTo (vectorGain);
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
void Engine::runUnlinkedInPasses (const BlockSetUp& setUp, bool ramped, float* const* channels, const float* const* detector, int begin, int end, BlockMeasurements& m) noexcept
{
    BandSplitRun<stereo> split (*this, setUp.lookAheadSamples);
    auto gains = vectorGain.gain;
    auto bandMeters = loadBandMeters (m);

    // Both crossovers' bands per sample (detector in lanes 0, 1; audio path in lanes 2, 3) and the
    // detector targets of a run.
    constexpr int runLength = 64;
    Float4 lows[runLength], highs[runLength], targets[runLength];

    for (int start = begin; start < end; start += runLength)
    {
        const int n = std::min (runLength, end - start);
        float* left = channels[0] + start;
        float* right = stereo ? channels[1] + start : nullptr;
        const float* detectorLeft = detector[0] + start;
        const float* detectorRight = stereo ? detector[1] + start : nullptr;

        // Pass 1: input into the delay line, the delayed sample out; both crossovers at once.
        for (int i = 0; i < n; ++i)
            split.next (left, right, detectorLeft, detectorRight, i, lows[i], highs[i]);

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
            stereo ? dryBuffer.getWritePointer (1, start) : nullptr,
            ramped ? rampBuffer.getReadPointer (rampLowWeight, start) : nullptr,
            ramped ? rampBuffer.getReadPointer (rampHighWeight, start) : nullptr,
            ramped ? rampBuffer.getReadPointer (rampMakeup, start) : nullptr };
        UnlinkedDynamicsPasses::applyGains (targets, lows, highs, n, useAvx, gains, output);
    }

    split.finish();
    vectorGain.gain = gains;
    storeBandMeters (bandMeters, m);
}

void Engine::runSampleLoop (const BlockSetUp& setUp, bool rampGains, float* const* channels, const float* const* detector, bool stereo, int numSamples, BlockMeasurements& m) noexcept
{
    // The FISHY correction only matters for the sample after it is measured; in "NORMAL" mode it is
    // measured on the last sample of the run alone (what a later switch to "FISHY" picks up).
    const auto run = [&] (auto linkedTag, auto stereoTag, auto rampedTag)
    {
        constexpr bool linked = decltype (linkedTag)::value;
        constexpr bool isStereo = decltype (stereoTag)::value;
        constexpr bool ramped = decltype (rampedTag)::value;
        if (setUp.fishy)
        {
            runSamples<linked, isStereo, true, ramped> (setUp, channels, detector, 0, numSamples, m);
        }
        else
        {
            if constexpr (linked)
                runSamples<true, isStereo, false, ramped> (setUp, channels, detector, 0, numSamples - 1, m);
            else
                runUnlinkedInPasses<isStereo> (setUp, ramped, channels, detector, 0, numSamples - 1, m);
            runSamples<linked, isStereo, true, ramped> (setUp, channels, detector, numSamples - 1, numSamples, m);
        }
    };

    const auto runRampedOrNot = [&] (auto linkedTag, auto stereoTag)
    {
        if (rampGains)
            run (linkedTag, stereoTag, std::true_type());
        else
            run (linkedTag, stereoTag, std::false_type());
    };

    using Yes = std::true_type;
    using No = std::false_type;
    if (setUp.linked)
        stereo ? runRampedOrNot (Yes(), Yes()) : runRampedOrNot (Yes(), No());
    else
        stereo ? runRampedOrNot (No(), Yes()) : runRampedOrNot (No(), No());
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
        sample becomes dry + (processed - dry) * wet, or with `delta` (processed - dry) * wet: with
        `ramped` the wet amount of each sample from `wets`, otherwise `wet`. Four samples at a time
        where possible. */
    template <bool stereo, bool ramped, bool delta>
    void measureAndBlend (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples, float wet, const float* wets, float& peak, float& sum) noexcept
    {
        const auto constantWet = Float4::broadcast (wet);
        auto peaks = Float4::broadcast (peak);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto w = ramped ? Float4::load (wets + i) : constantWet;
            const auto l = Float4::load (left + i);
            const auto dl = Float4::load (dryLeft + i);
            if constexpr (stereo)
            {
                const auto r = Float4::load (right + i);
                const auto dr = Float4::load (dryRight + i);
                peaks = Float4::max (peaks, Float4::max (Float4::abs (l), Float4::abs (r)));
                sum = addInOrder (sum, l * l + r * r);
                if constexpr (delta)
                    ((r - dr) * w).store (right + i);
                else
                    (dr + (r - dr) * w).store (right + i);
            }
            else
            {
                peaks = Float4::max (peaks, Float4::abs (l));
                sum = addInOrder (sum, l * l);
            }
            if constexpr (delta)
                ((l - dl) * w).store (left + i);
            else
                (dl + (l - dl) * w).store (left + i);
        }

        peak = largestLane (peaks);
        for (; i < numSamples; ++i)
        {
            if constexpr (ramped)
                wet = wets[i];
            const float l = left[i];
            if constexpr (stereo)
            {
                const float r = right[i];
                peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
                sum = sum + (l * l + r * r);
                right[i] = delta ? (r - dryRight[i]) * wet : dryRight[i] + (r - dryRight[i]) * wet;
            }
            else
            {
                peak = std::max (peak, std::abs (l));
                sum = sum + l * l;
            }
            left[i] = delta ? (l - dryLeft[i]) * wet : dryLeft[i] + (l - dryLeft[i]) * wet;
        }
    }

    /** The blend of a piece, with its wet amount constant or ramping and with or without delta. */
    void blend (float* const* channels, const float* const* dry, int numChannels, int numSamples, float wet, const float* wets, bool ramped, bool delta, float& peak, float& sum) noexcept
    {
        const auto run = [&] (auto stereoTag, auto rampedTag, auto deltaTag)
        {
            constexpr bool isStereo = decltype (stereoTag)::value;
            measureAndBlend<isStereo, decltype (rampedTag)::value, decltype (deltaTag)::value> (channels[0],
                isStereo ? channels[1] : nullptr,
                dry[0],
                isStereo ? dry[1] : nullptr,
                numSamples,
                wet,
                wets,
                peak,
                sum);
        };
        const auto withDelta = [&] (auto stereoTag, auto rampedTag)
        { delta ? run (stereoTag, rampedTag, std::true_type()) : run (stereoTag, rampedTag, std::false_type()); };
        const auto withRamp = [&] (auto stereoTag)
        { ramped ? withDelta (stereoTag, std::true_type()) : withDelta (stereoTag, std::false_type()); };
        numChannels == 2 ? withRamp (std::true_type()) : withRamp (std::false_type());
    }

    /** Every sample bounded: a NaN or infinity reads as silence, a finite sample beyond the limit
        as the limit; every other sample keeps its bits. */
    inline Float4 bounded (Float4 x, Float4 limit) noexcept
    {
        return Float4::bitAnd (Float4::isFinite (x), Float4::min (Float4::max (x, Float4() - limit), limit));
    }

    /** Left and right into mid and side in place: M = (L + R) × 0.5, S = (L - R) × 0.5. */
    void encodeMidSide (float* left, float* right, int numSamples) noexcept
    {
        const auto half = Float4::broadcast (0.5f);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto l = Float4::load (left + i);
            const auto r = Float4::load (right + i);
            ((l + r) * half).store (left + i);
            ((l - r) * half).store (right + i);
        }
        for (; i < numSamples; ++i)
        {
            const float l = left[i];
            const float r = right[i];
            left[i] = (l + r) * 0.5f;
            right[i] = (l - r) * 0.5f;
        }
    }

    /** Mid and side back into left and right in place: L = M + S, R = M - S. */
    void decodeMidSide (float* mid, float* side, int numSamples) noexcept
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto m = Float4::load (mid + i);
            const auto s = Float4::load (side + i);
            (m + s).store (mid + i);
            (m - s).store (side + i);
        }
        for (; i < numSamples; ++i)
        {
            const float m = mid[i];
            const float s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
    }
} // namespace

void Engine::readInput (float* const* channels, int numChannels, int numSamples, BlockMeasurements& m) noexcept
{
    // Every input sample in place: a NaN or infinity reads as silence, a finite sample beyond
    // +-maximumInputLevel as that level, so that nothing downstream can overflow; every other
    // sample keeps its bits. Then the input's peak and sum of squares, before the sample loop
    // overwrites it.
    const auto limit = Float4::broadcast (maximumInputLevel);

    float* left = channels[0];
    float* right = numChannels == 2 ? channels[1] : channels[0];
    const bool stereo = numChannels == 2;

    float sum = m.sumOfSquares[0];
    auto peaks = Float4::broadcast (m.peak[0]);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = bounded (Float4::load (left + i), limit);
        const auto r = bounded (Float4::load (right + i), limit);
        l.store (left + i);
        r.store (right + i);
        peaks = Float4::max (peaks, Float4::max (Float4::abs (l), Float4::abs (r)));
        sum = addInOrder (sum, stereo ? l * l + r * r : l * l);
    }
    float peak = largestLane (peaks);
    for (; i < numSamples; ++i)
    {
        left[i] = bounded (Float4::broadcast (left[i]), limit).get<0>();
        right[i] = bounded (Float4::broadcast (right[i]), limit).get<0>();
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        sum = sum + (stereo ? left[i] * left[i] + right[i] * right[i] : left[i] * left[i]);
    }
    m.sumOfSquares[0] = sum;
    m.peak[0] = peak;
}

void Engine::readKey (const float* const* key, int numKeyChannels, bool stereo, bool midSide, int numSamples) noexcept
{
    const auto limit = Float4::broadcast (maximumInputLevel);
    const auto copyBounded = [&limit, numSamples] (const float* source, float* destination)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            bounded (Float4::load (source + i), limit).store (destination + i);
        for (; i < numSamples; ++i)
            destination[i] = bounded (Float4::broadcast (source[i]), limit).get<0>();
    };

    float* left = keyBuffer.getWritePointer (0);
    float* right = keyBuffer.getWritePointer (1);
    copyBounded (key[0], left);

    if (numKeyChannels < 2)
    {
        if (stereo)
            std::copy (left, left + numSamples, right);
    }
    else
    {
        copyBounded (key[1], right);
        if (! stereo)
            for (int i = 0; i < numSamples; ++i)
                left[i] = (left[i] + right[i]) * 0.5f;
    }

    if (stereo && midSide)
        encodeMidSide (left, right, numSamples);
}

void Engine::switchStereoForm (bool midSide) noexcept
{
    if (midSide == stateIsMidSide)
        return;

    // Everything the delay line and the crossovers hold is a linear function of the past input,
    // with the same filter for both sides: converted like the input, it is what they would hold
    // had they run on the new form all along, and the switch makes no jump of its own.
    const float scale = midSide ? 0.5f : 1.0f;
    for (size_t i = 0; i < delayLeft.size(); ++i)
    {
        const float a = delayLeft[i];
        const float b = delayRight[i];
        delayLeft[i] = (a + b) * scale;
        delayRight[i] = (a - b) * scale;
    }
    crossoverFilter.transformLanePairs (scale);
    stateIsMidSide = midSide;
}

void Engine::processChunk (const BlockSetUp& setUp, const Ramps& ramps, float* const* channels, int numChannels, const float* const* key, int numKeyChannels, int numSamples, BlockMeasurements& m) noexcept
{
    if (ramps.gains || ramps.wet)
        fillRamps (setUp, ramps, numSamples);

    const bool stereo = numChannels == 2;
    const bool midSide = stereo && setUp.midSide;

    readInput (channels, numChannels, numSamples, m);
    if (numKeyChannels > 0)
        readKey (key, numKeyChannels, stereo, midSide, numSamples);

    float* const* dry = dryBuffer.getArrayOfWritePointers();
    if (midSide)
        encodeMidSide (channels[0], channels[1], numSamples);
    if (stereo)
        switchStereoForm (midSide);

    const float* const* detector = numKeyChannels > 0 ? keyBuffer.getArrayOfReadPointers() : channels;
    runSampleLoop (setUp, ramps.gains, channels, detector, stereo, numSamples, m);

    if (midSide)
    {
        decodeMidSide (channels[0], channels[1], numSamples);
        decodeMidSide (dry[0], dry[1], numSamples);
    }

    // Soft clip at four times the rate, the dry signal through the same filters; or, in the first
    // block after the clip was switched off, clear both so that switching it on starts from silence.
    if (setUp.clip)
        clipOversampler.processWithDry (dryOversampler, channels, dry, numChannels, numSamples);
    else if (clipWasActive)
    {
        clipOversampler.reset();
        dryOversampler.reset();
    }
    clipWasActive = setUp.clip;

    // Processed-signal peak and level sum, then the wet/dry blend.
    blend (channels, dry, numChannels, numSamples, setUp.wet, rampBuffer.getReadPointer (rampWet), ramps.wet, setUp.delta, m.peak[3], m.sumOfSquares[3]);
}

float Engine::internalGainChange (const BlockSetUp& setUp) const noexcept
{
    const float wLow = setUp.lowWeight;
    const float wHigh = setUp.highWeight;
    if (setUp.linked)
        return (lowGain.gain * wLow + highGain.gain * wHigh) / std::max (0.001f, wLow + wHigh);

    const auto g = vectorGain.gain;
    return ((g.get<0>() + g.get<1>()) * wLow + (g.get<2>() + g.get<3>()) * wHigh) / std::max (0.001f, 2.0f * (wLow + wHigh));
}

void Engine::clearNonFiniteState() noexcept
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

void Engine::publishMeters (int numSamples) noexcept
{
    const float dt = (float) ((double) numSamples / sampleRate);
    for (size_t i = 0; i < meterValues.meters.size(); ++i)
        MeterBallisticsUpdate::apply (meterValues.meters[i], rms[i], measured.peak[i], dt);
    meterValues.gainChangeDb.exchange (gainChange);
    if (numSamples > 0)
        meterValues.gainChangeExtremes.add (gainChange);
}

void Engine::process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept
{
    process (channels, numChannels, numSamples, settings, nullptr, 0);
}

void Engine::process (float* const* channels, int numChannels, int numSamples, const Settings& settings, const float* const* keyChannels, int numKeyChannels) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    numChannels = std::min (numChannels, 2);
    // The prepared block size; a longer block is processed in pieces of this size. Zero before
    // the first prepare(), when the audio passes untouched.
    const int chunkSize = dryBuffer.getNumSamples();

    if (numChannels > 0 && numSamples > 0 && chunkSize > 0)
    {
        const auto setUp = setUpBlock (settings);
        auto ramps = setUpRamps (setUp, numSamples);
        measured = {};

        // The detectors follow the key only while it is switched on and there is one.
        numKeyChannels = settings.externalKey && keyChannels != nullptr ? std::clamp (numKeyChannels, 0, 2) : 0;

        // The ramps run over the whole block, through all its pieces.
        float* chunk[2] = {};
        const float* keyChunk[2] = {};
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                chunk[ch] = channels[ch] + start;
            for (int ch = 0; ch < numKeyChannels; ++ch)
                keyChunk[ch] = keyChannels[ch] + start;
            ramps.position = start;
            processChunk (setUp, ramps, chunk, numChannels, keyChunk, numKeyChannels, std::min (chunkSize, numSamples - start), measured);
        }

        const float count = (float) std::max (1, numChannels * numSamples);
        for (size_t i = 0; i < rms.size(); ++i)
            rms[i] = std::sqrt (measured.sumOfSquares[i] / count);

        gainChange = internalGainChange (setUp);
        clearNonFiniteState();
    }

    publishMeters (numSamples);
}
} // namespace DualBandDynamics
