#include "dsp/UnlinkedDynamicsPasses.h"

#include "dsp/FastApproximations.h"
#include "dsp/Float8.h"

#include <juce_core/juce_core.h>

namespace DualBandDynamics
{
using DSP::Simd::Float4;

namespace
{
    //==============================================================================
    // SSE2: one sample's vectors at a time.

    /** The detector level in dB as the unlinked detector takes it. */
    inline Float4 levelDb (Float4 magnitude) noexcept
    {
        return Float4::broadcast (6.0206f) * FastApproximations::log2 (Float4::max (magnitude, Float4::broadcast (1.0e-8f)));
    }

    /** One sample of pass 2. */
    template <bool stereo>
    inline Float4 meterAndTarget (const GainComputer& curve, Float4 low, Float4 high, UnlinkedDynamicsPasses::Meters& meters) noexcept
    {
        const auto bands = Float4::lowPairs (low, high); // low left, low right, high left, high right
        const auto magnitudes = Float4::abs (bands);
        const auto squares = bands * bands;
        if constexpr (stereo)
            meters.sums = meters.sums + (squares + Float4::swapPairs (squares));
        else
            meters.sums = meters.sums + squares;
        meters.peaks = Float4::max (meters.peaks, magnitudes);
        return curve.targetDb (levelDb (magnitudes), Float4(), false);
    }

    /** The ballistics of one sample; returns the new gains. Both candidates are computed and one
            chosen afterwards, which keeps the recursion through `gains` short. */
    inline Float4 smooth (Float4 target, Float4& gains, Float4 attack, Float4 release) noexcept
    {
        const auto growing = Float4::greaterThanOrEqual (Float4::abs (target), Float4::abs (gains));
        const auto difference = gains - target;
        gains = Float4::select (growing, target + attack * difference, target + release * difference);
        return gains;
    }

    inline Float4 gainFactors (Float4 gainsDb) noexcept
    {
        return FastApproximations::pow2 (gainsDb * Float4::broadcast (0.1660964f));
    }

    /** The output of one sample into lanes 2 and 3 of the result (and of `dry`). */
    inline Float4 outputOf (Float4 low, Float4 high, Float4 lowFactor, Float4 highFactor, const UnlinkedDynamicsPasses::Output& o, Float4& dry) noexcept
    {
        dry = low + high;
        return ((low * lowFactor) * Float4::broadcast (o.lowWeight) + (high * highFactor) * Float4::broadcast (o.highWeight)) * Float4::broadcast (o.makeup);
    }

    template <bool stereo>
    void computeTargetsSse2 (const GainComputer& curve, const Float4* lows, const Float4* highs, int numSamples, UnlinkedDynamicsPasses::Meters& meters, Float4* targets) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            targets[i] = meterAndTarget<stereo> (curve, lows[i], highs[i], meters);
    }

    /** The samples from `begin` on one at a time (the tail of a run). */
    template <bool stereo>
    void applyGainsOneByOne (const Float4* targets, const Float4* lows, const Float4* highs, int begin, int end, Float4& gains, const UnlinkedDynamicsPasses::Output& o) noexcept
    {
        const auto attack = Float4::broadcast (o.attack);
        const auto release = Float4::broadcast (o.release);
        for (int i = begin; i < end; ++i)
        {
            const auto factors = gainFactors (smooth (targets[i], gains, attack, release));
            Float4 dry;
            const auto out = outputOf (lows[i], highs[i], Float4::lowPairs (factors, factors), Float4::highPairs (factors, factors), o, dry);
            o.dryLeft[i] = dry.get<2>();
            o.left[i] = out.get<2>();
            if constexpr (stereo)
            {
                o.dryRight[i] = dry.get<3>();
                o.right[i] = out.get<3>();
            }
        }
    }

    /** The output needs only the audio-path lanes (2, 3) of the bands, so it is taken for two
            samples at once: (left, right, next left, next right) of the audio-path bands times the
            matching factors; four samples go to the channels in one store each. */
    template <bool stereo>
    void applyGainsSse2 (const Float4* targets, const Float4* lows, const Float4* highs, int numSamples, Float4& gains, const UnlinkedDynamicsPasses::Output& o) noexcept
    {
        const auto attack = Float4::broadcast (o.attack);
        const auto release = Float4::broadcast (o.release);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto f0 = gainFactors (smooth (targets[i], gains, attack, release));
            const auto f1 = gainFactors (smooth (targets[i + 1], gains, attack, release));
            const auto f2 = gainFactors (smooth (targets[i + 2], gains, attack, release));
            const auto f3 = gainFactors (smooth (targets[i + 3], gains, attack, release));

            Float4 dryA, dryB;
            const auto outA = outputOf (Float4::highPairs (lows[i], lows[i + 1]), Float4::highPairs (highs[i], highs[i + 1]), Float4::lowPairs (f0, f1), Float4::highPairs (f0, f1), o, dryA);
            const auto outB = outputOf (Float4::highPairs (lows[i + 2], lows[i + 3]), Float4::highPairs (highs[i + 2], highs[i + 3]), Float4::lowPairs (f2, f3), Float4::highPairs (f2, f3), o, dryB);
            Float4::evenLanes (dryA, dryB).store (o.dryLeft + i);
            Float4::evenLanes (outA, outB).store (o.left + i);
            if constexpr (stereo)
            {
                Float4::oddLanes (dryA, dryB).store (o.dryRight + i);
                Float4::oddLanes (outA, outB).store (o.right + i);
            }
        }
        applyGainsOneByOne<stereo> (targets, lows, highs, i, numSamples, gains, o);
    }

#if VELTRANE_AVX_KERNELS
    //==============================================================================
    // AVX: two samples' vectors per register. These functions are compiled for AVX and only
    // called where the processor has it; they have internal linkage, so no AVX copy of them can
    // stand in for code that runs elsewhere.
    using DSP::Simd::Float8;

    /** FastApproximations::log2, operation for operation. */
    VELTRANE_AVX_INLINE inline Float8 log2 (Float8 x) noexcept
    {
        const auto i = Float8::bitsAsIntToFloat (x);
        const auto m = Float8::bitOr (Float8::bitAnd (x, Float8::broadcastBits (0x007fffffu)), Float8::broadcastBits (0x3f000000u));
        const auto y = i * Float8::broadcast (1.1920928955078125e-7f); // 2^-23
        return y - Float8::broadcast (124.22552f)
               - Float8::broadcast (1.4980303f) * m
               - Float8::broadcast (1.72588f) / (Float8::broadcast (0.35208872f) + m);
    }

    /** FastApproximations::pow2, operation for operation. */
    VELTRANE_AVX_INLINE inline Float8 pow2 (Float8 p) noexcept
    {
        const auto offset = Float8::bitAnd (Float8::lessThan (p, Float8::zero()), Float8::broadcast (1.0f));
        const auto clipped = Float8::max (p, Float8::broadcast (-126.0f));
        const auto z = clipped - Float8::truncate (clipped) + offset;
        const auto scaled = Float8::broadcast (8388608.0f) // 2^23
                            * (clipped + Float8::broadcast (121.274055f)
                                + Float8::broadcast (27.728024f) / (Float8::broadcast (4.8425255f) - z)
                                - Float8::broadcast (1.4901291f) * z);
        return Float8::truncateToIntBits (scaled);
    }

    /** GainComputer::targetDb without correction (the curve's gain, capped at +48 dB), operation
            for operation. */
    VELTRANE_AVX_INLINE inline Float8 targetDb (const GainComputer& curve, Float8 levelDb) noexcept
    {
        const auto t = Float8::broadcast (curve.threshold);
        const auto x = curve.aboveThreshold ? levelDb - t : t - levelDb;
        const auto h = Float8::broadcast (curve.halfKnee);

        auto k = x;
        if (curve.halfKnee > 0.0f)
        {
            const auto shifted = x + h;
            k = Float8::select (Float8::lessThan (x, h), shifted * shifted / Float8::broadcast (2.0f * curve.knee), x);
        }

        const auto gain = Float8::broadcast (curve.sign * curve.slope) * k;
        const auto c = Float8::select (Float8::lessThanOrEqual (x, Float8::broadcast (-curve.halfKnee)), Float8::zero(), gain);
        return Float8::min (c, Float8::broadcast (GainComputer::maximumTargetDb));
    }

    template <bool stereo>
    VELTRANE_AVX_FUNCTION void computeTargetsAvx (const GainComputer& curve, const Float4* lows, const Float4* highs, int numSamples, UnlinkedDynamicsPasses::Meters& meters, Float4* targets) noexcept
    {
        int i = 0;
        for (; i + 2 <= numSamples; i += 2)
        {
            const auto bands = Float8::lowPairs (Float8::load (lows + i), Float8::load (highs + i));
            const auto magnitudes = Float8::abs (bands);
            const auto squares = bands * bands;

            // The meters take the two samples one after the other, as the SSE2 pass does.
            const auto perSample = stereo ? squares + Float8::swapPairs (squares) : squares;
            meters.sums = (meters.sums + perSample.lowHalf()) + perSample.highHalf();
            meters.peaks = Float4::max (Float4::max (meters.peaks, magnitudes.lowHalf()), magnitudes.highHalf());

            const auto levels = Float8::broadcast (6.0206f) * log2 (Float8::max (magnitudes, Float8::broadcast (1.0e-8f)));
            targetDb (curve, levels).store (targets + i);
        }
        if (i < numSamples)
            targets[i] = meterAndTarget<stereo> (curve, lows[i], highs[i], meters);
    }

    /** Four samples at a time: the ballistics one sample after the other, then the factors of
            samples (0, 2) and (1, 3) in two registers, so that each half of the output register
            holds (left, right, next left, next right) as in the SSE2 pass. */
    template <bool stereo>
    VELTRANE_AVX_FUNCTION void applyGainsAvx (const Float4* targets, const Float4* lows, const Float4* highs, int numSamples, Float4& gains, const UnlinkedDynamicsPasses::Output& o) noexcept
    {
        const auto attack = Float4::broadcast (o.attack);
        const auto release = Float4::broadcast (o.release);
        const auto exponentScale = Float8::broadcast (0.1660964f);
        const auto lowWeight = Float8::broadcast (o.lowWeight);
        const auto highWeight = Float8::broadcast (o.highWeight);
        const auto makeup = Float8::broadcast (o.makeup);

        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto g0 = smooth (targets[i], gains, attack, release);
            const auto g1 = smooth (targets[i + 1], gains, attack, release);
            const auto g2 = smooth (targets[i + 2], gains, attack, release);
            const auto g3 = smooth (targets[i + 3], gains, attack, release);
            const auto evenFactors = pow2 (Float8::fromHalves (g0, g2) * exponentScale);
            const auto oddFactors = pow2 (Float8::fromHalves (g1, g3) * exponentScale);

            const auto low = Float8::highPairs (Float8::fromHalves (lows[i], lows[i + 2]), Float8::fromHalves (lows[i + 1], lows[i + 3]));
            const auto high = Float8::highPairs (Float8::fromHalves (highs[i], highs[i + 2]), Float8::fromHalves (highs[i + 1], highs[i + 3]));
            const auto dry = low + high;
            const auto out = ((low * Float8::lowPairs (evenFactors, oddFactors)) * lowWeight + (high * Float8::highPairs (evenFactors, oddFactors)) * highWeight) * makeup;

            Float4::evenLanes (dry.lowHalf(), dry.highHalf()).store (o.dryLeft + i);
            Float4::evenLanes (out.lowHalf(), out.highHalf()).store (o.left + i);
            if constexpr (stereo)
            {
                Float4::oddLanes (dry.lowHalf(), dry.highHalf()).store (o.dryRight + i);
                Float4::oddLanes (out.lowHalf(), out.highHalf()).store (o.right + i);
            }
        }
        applyGainsOneByOne<stereo> (targets, lows, highs, i, numSamples, gains, o);
    }
#endif
} // namespace

//==============================================================================
void UnlinkedDynamicsPasses::computeTargets (const GainComputer& curve, const Float4* lows, const Float4* highs, int numSamples, bool stereo, bool avx, Meters& meters, Float4* targets) noexcept
{
#if VELTRANE_AVX_KERNELS
    if (avx)
    {
        if (stereo)
            computeTargetsAvx<true> (curve, lows, highs, numSamples, meters, targets);
        else
            computeTargetsAvx<false> (curve, lows, highs, numSamples, meters, targets);
        return;
    }
#else
    juce::ignoreUnused (avx);
    jassert (! avx);
#endif
    if (stereo)
        computeTargetsSse2<true> (curve, lows, highs, numSamples, meters, targets);
    else
        computeTargetsSse2<false> (curve, lows, highs, numSamples, meters, targets);
}

void UnlinkedDynamicsPasses::applyGains (const Float4* targets, const Float4* lows, const Float4* highs, int numSamples, bool avx, Float4& gains, const Output& output) noexcept
{
    const bool stereo = output.right != nullptr;
#if VELTRANE_AVX_KERNELS
    if (avx)
    {
        if (stereo)
            applyGainsAvx<true> (targets, lows, highs, numSamples, gains, output);
        else
            applyGainsAvx<false> (targets, lows, highs, numSamples, gains, output);
        return;
    }
#else
    juce::ignoreUnused (avx);
    jassert (! avx);
#endif
    if (stereo)
        applyGainsSse2<true> (targets, lows, highs, numSamples, gains, output);
    else
        applyGainsSse2<false> (targets, lows, highs, numSamples, gains, output);
}
} // namespace DualBandDynamics
