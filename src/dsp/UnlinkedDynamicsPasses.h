#pragma once

#include "dsp/AvxSupport.h"
#include "dsp/FastApproximations.h"
#include "dsp/Float4.h"
#include "dsp/Float8.h"
#include "dsp/GainComputer.h"

namespace DualBandDynamics
{
/**
        The unlinked detectors' arithmetic (stereo link off: one gain per band and channel), and the
        second and third pass of the engine's unlinked sample loop (no correction measured), over a
        run of samples whose bands the crossovers have already produced: per sample a low-band and a
        high-band vector with the detector crossover's (left, right) in lanes 0 and 1 and the
        audio-path crossover's in lanes 2 and 3.

        The passes are written once, on a vector type: DSP::Simd::Float4 (one sample's vectors per
        register, SSE2) or DSP::Simd::Float8 (two samples' vectors per 256-bit register). The Float8
        instantiations live in their own translation unit compiled with AVX flags and are chosen
        where the processor has AVX. Every lane sees exactly the same single-precision operations in
        the same order on both, so meters, gains and output are the same to the bit; the tests
        compare them.

        Stateless; audio thread; allocates nothing.
    */
class UnlinkedDynamicsPasses
{
public:
    /** Running band meters: lanes 0 and 2 of `sums` hold the low-band and high-band sums of
            squares, `peaks` the low-band peaks in lanes 0, 1 and the high-band peaks in lanes 2, 3. */
    struct Meters
    {
        DSP::Simd::Float4 sums;
        DSP::Simd::Float4 peaks;
    };

    /** The detector level in dB of magnitudes: 6.0206 fastlog2 of the magnitude raised to at
            least 1e-8. */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector levelDb (Vector magnitude) noexcept
    {
        return Vector::broadcast (6.0206f) * FastApproximations::log2 (Vector::max (magnitude, Vector::broadcast (1.0e-8f)));
    }

    /** Linear gain factors of gains in dB: fast 2^p of gain × 0.1660964. */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector gainFactors (Vector gainsDb) noexcept
    {
        return FastApproximations::pow2 (gainsDb * Vector::broadcast (0.1660964f));
    }

    /** The ballistics of one sample; returns the new gains: attack where the target's magnitude
            is at least the gain's, release elsewhere. Both candidates are computed and one chosen
            afterwards, which keeps the recursion through `gains` short. */
    VELTRANE_SIMD_INLINE static DSP::Simd::Float4 smooth (DSP::Simd::Float4 target, DSP::Simd::Float4& gains, DSP::Simd::Float4 attack, DSP::Simd::Float4 release) noexcept
    {
        using DSP::Simd::Float4;
        const auto growing = Float4::greaterThanOrEqual (Float4::abs (target), Float4::abs (gains));
        const auto difference = gains - target;
        gains = Float4::select (growing, target + attack * difference, target + release * difference);
        return gains;
    }

    /** The processed output of gained bands: (low × low factor × low weight + high × high factor ×
            high weight) × makeup, lane by lane. */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector weightedSum (Vector low, Vector high, Vector lowFactor, Vector highFactor, Vector lowWeight, Vector highWeight, Vector makeup) noexcept
    {
        return ((low * lowFactor) * lowWeight + (high * highFactor) * highWeight) * makeup;
    }

    /** Adds one sample's detector-band squares (left² + right², left² alone for mono) and
            magnitudes to the meters; returns the magnitudes (low left, low right, high left, high
            right). */
    template <bool stereo>
    VELTRANE_SIMD_INLINE static DSP::Simd::Float4 meterBands (DSP::Simd::Float4 low, DSP::Simd::Float4 high, Meters& meters) noexcept
    {
        using DSP::Simd::Float4;
        const auto bands = Float4::lowPairs (low, high); // low left, low right, high left, high right
        const auto magnitudes = Float4::abs (bands);
        const auto squares = bands * bands;
        if constexpr (stereo)
            meters.sums = meters.sums + (squares + Float4::swapPairs (squares));
        else
            meters.sums = meters.sums + squares;
        meters.peaks = Float4::max (meters.peaks, magnitudes);
        return magnitudes;
    }

    /** Pass 2: in sample order, adds each sample's detector bands to the meters (as meterBands)
            and writes the four detectors' targets (low left, low right, high left, high right):
            the level in dB (levelDb) through the curve, capped at +48 dB. */
    static void computeTargets (const GainComputer& curve,
        const DSP::Simd::Float4* lows,
        const DSP::Simd::Float4* highs,
        int numSamples,
        bool stereo,
        bool avx,
        Meters& meters,
        DSP::Simd::Float4* targets) noexcept;

    /** Block values of the output stage and the channels to write (right ones null for mono). */
    struct Output
    {
        float attack; ///< ballistics coefficients
        float release;
        float lowWeight;
        float highWeight;
        float makeup; ///< linear
        float* left;
        float* right;
        float* dryLeft;
        float* dryRight;
        /** Per-sample weights and makeup instead of the three constants above (a ramp), or null. */
        const float* lowWeights = nullptr;
        const float* highWeights = nullptr;
        const float* makeups = nullptr;
    };

    /** Pass 3: per sample the ballistics from `gains` towards the target (smooth) and the gain
            factors (gainFactors); then the dry sample (sum of the audio-path bands) and the
            processed one ((low × low factor × low weight + high × high factor × high weight) ×
            makeup) into the channels, with the block's weights and makeup or, where the output
            has them, each sample's own. */
    static void applyGains (const DSP::Simd::Float4* targets,
        const DSP::Simd::Float4* lows,
        const DSP::Simd::Float4* highs,
        int numSamples,
        bool avx,
        DSP::Simd::Float4& gains,
        const Output& output) noexcept;

private:
    /** How a vector type holds the samples' vectors: `samples` consecutive samples' Float4 side by
            side. */
    template <typename Vector>
    struct Lanes;

    template <typename Vector, bool stereo>
    static void computeTargetsOn (const GainComputer& curve, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, Meters& meters, DSP::Simd::Float4* targets) noexcept;

    /** Per-sample values of four samples laid out as applyGainsOn lays out the audio-path bands of
            its register r: each sample's value in its left and right lanes. */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector fourSampleLanes (const float* values, int r) noexcept
    {
        using DSP::Simd::Float4;
        using L = Lanes<Vector>;
        const Float4 broadcasts[4] = { Float4::broadcast (values[0]), Float4::broadcast (values[1]), Float4::broadcast (values[2]), Float4::broadcast (values[3]) };
        return Vector::highPairs (L::gather (broadcasts, 2 * r), L::gather (broadcasts, 2 * r + 1));
    }

    template <typename Vector, bool stereo, bool ramped>
    static void applyGainsOn (const DSP::Simd::Float4* targets, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, DSP::Simd::Float4& gains, const Output& o) noexcept;

    template <bool stereo, bool ramped>
    static void applyGainsOneByOne (const DSP::Simd::Float4* targets, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int begin, int end, DSP::Simd::Float4& gains, const Output& o) noexcept;

    /** The passes on Float8, in the translation unit compiled for AVX (UnlinkedDynamicsPassesAvx.cpp). */
    static void computeTargetsAvx (const GainComputer& curve, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, bool stereo, Meters& meters, DSP::Simd::Float4* targets) noexcept;
    static void applyGainsAvx (const DSP::Simd::Float4* targets, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, DSP::Simd::Float4& gains, const Output& output) noexcept;
};

//==============================================================================
template <>
struct UnlinkedDynamicsPasses::Lanes<DSP::Simd::Float4>
{
    using Float4 = DSP::Simd::Float4;
    static constexpr int samples = 1;

    VELTRANE_SIMD_INLINE static Float4 load (const Float4* source) noexcept { return *source; }
    VELTRANE_SIMD_INLINE static void store (Float4 x, Float4* destination) noexcept { *destination = x; }
    /** Sample `first` of `x`. */
    VELTRANE_SIMD_INLINE static Float4 gather (const Float4* x, int first) noexcept { return x[first]; }
    /** The sample vectors of `x`, in order. */
    VELTRANE_SIMD_INLINE static void split (Float4 x, Float4* destination) noexcept { destination[0] = x; }
};

#if VELTRANE_AVX_KERNELS
template <>
struct UnlinkedDynamicsPasses::Lanes<DSP::Simd::Float8>
{
    using Float4 = DSP::Simd::Float4;
    using Float8 = DSP::Simd::Float8;
    static constexpr int samples = 2;

    VELTRANE_AVX_INLINE static Float8 load (const Float4* source) noexcept { return Float8::load (source); }
    VELTRANE_AVX_INLINE static void store (Float8 x, Float4* destination) noexcept { x.store (destination); }
    /** Samples `first` and `first` + 2 of `x`. */
    VELTRANE_AVX_INLINE static Float8 gather (const Float4* x, int first) noexcept { return Float8::fromHalves (x[first], x[first + 2]); }
    VELTRANE_AVX_INLINE static void split (Float8 x, Float4* destination) noexcept
    {
        destination[0] = x.lowHalf();
        destination[1] = x.highHalf();
    }
};
#endif

/*  Pass 2 on `Vector`: Lanes<Vector>::samples consecutive samples per step, the meters taking them
    one after the other; a last sample that does not fill a vector goes through the Float4 pass. */
template <typename Vector, bool stereo>
VELTRANE_SIMD_INLINE void UnlinkedDynamicsPasses::computeTargetsOn (const GainComputer& curve, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, Meters& meters, DSP::Simd::Float4* targets) noexcept
{
    using DSP::Simd::Float4;
    using L = Lanes<Vector>;

    int i = 0;
    for (; i + L::samples <= numSamples; i += L::samples)
    {
        const auto bands = Vector::lowPairs (L::load (lows + i), L::load (highs + i));
        const auto magnitudes = Vector::abs (bands);
        const auto squares = bands * bands;
        const auto perSample = stereo ? squares + Vector::swapPairs (squares) : squares;

        Float4 sampleSums[L::samples], samplePeaks[L::samples];
        L::split (perSample, sampleSums);
        L::split (magnitudes, samplePeaks);
        for (int k = 0; k < L::samples; ++k)
        {
            meters.sums = meters.sums + sampleSums[k];
            meters.peaks = Float4::max (meters.peaks, samplePeaks[k]);
        }

        L::store (curve.targetDb (levelDb (magnitudes), Vector::zero(), false), targets + i);
    }

    if constexpr (L::samples > 1)
        if (i < numSamples)
            computeTargetsOn<Float4, stereo> (curve, lows + i, highs + i, numSamples - i, meters, targets + i);
}

/*  Pass 3 on `Vector`, four samples at a time: the ballistics one sample after the other, then the
    output. The output needs only the audio-path lanes (2, 3) of the bands, so it takes them for two
    samples at once: (left, right, next left, next right) of the audio-path bands times the matching
    factors, in one Float4 or in each half of a Float8; four samples go to each channel in one store. */
template <typename Vector, bool stereo, bool ramped>
VELTRANE_SIMD_INLINE void UnlinkedDynamicsPasses::applyGainsOn (const DSP::Simd::Float4* targets, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int numSamples, DSP::Simd::Float4& gains, const Output& o) noexcept
{
    using DSP::Simd::Float4;
    using L = Lanes<Vector>;
    constexpr int registers = 2 / L::samples; // per four samples

    const auto attack = Float4::broadcast (o.attack);
    const auto release = Float4::broadcast (o.release);
    auto lowWeight = Vector::broadcast (o.lowWeight);
    auto highWeight = Vector::broadcast (o.highWeight);
    auto makeup = Vector::broadcast (o.makeup);

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        Float4 g[4];
        for (int k = 0; k < 4; ++k)
            g[k] = smooth (targets[i + k], gains, attack, release);

        Float4 dry[2], out[2]; // samples (i, i + 1) and (i + 2, i + 3)
        for (int r = 0; r < registers; ++r)
        {
            if constexpr (ramped)
            {
                lowWeight = fourSampleLanes<Vector> (o.lowWeights + i, r);
                highWeight = fourSampleLanes<Vector> (o.highWeights + i, r);
                makeup = fourSampleLanes<Vector> (o.makeups + i, r);
            }
            const auto evenFactors = gainFactors (L::gather (g, 2 * r));
            const auto oddFactors = gainFactors (L::gather (g, 2 * r + 1));
            const auto low = Vector::highPairs (L::gather (lows + i, 2 * r), L::gather (lows + i, 2 * r + 1));
            const auto high = Vector::highPairs (L::gather (highs + i, 2 * r), L::gather (highs + i, 2 * r + 1));
            L::split (low + high, dry + r);
            L::split (weightedSum (low, high, Vector::lowPairs (evenFactors, oddFactors), Vector::highPairs (evenFactors, oddFactors), lowWeight, highWeight, makeup), out + r);
        }

        Float4::evenLanes (dry[0], dry[1]).store (o.dryLeft + i);
        Float4::evenLanes (out[0], out[1]).store (o.left + i);
        if constexpr (stereo)
        {
            Float4::oddLanes (dry[0], dry[1]).store (o.dryRight + i);
            Float4::oddLanes (out[0], out[1]).store (o.right + i);
        }
    }
    applyGainsOneByOne<stereo, ramped> (targets, lows, highs, i, numSamples, gains, o);
}

/*  The samples from `begin` on one at a time (the tail of a run). */
template <bool stereo, bool ramped>
VELTRANE_SIMD_INLINE void UnlinkedDynamicsPasses::applyGainsOneByOne (const DSP::Simd::Float4* targets, const DSP::Simd::Float4* lows, const DSP::Simd::Float4* highs, int begin, int end, DSP::Simd::Float4& gains, const Output& o) noexcept
{
    using DSP::Simd::Float4;
    const auto attack = Float4::broadcast (o.attack);
    const auto release = Float4::broadcast (o.release);
    for (int i = begin; i < end; ++i)
    {
        const auto factors = gainFactors (smooth (targets[i], gains, attack, release));
        const auto low = lows[i], high = highs[i];
        const auto dry = low + high;
        const float lowWeight = ramped ? o.lowWeights[i] : o.lowWeight;
        const float highWeight = ramped ? o.highWeights[i] : o.highWeight;
        const float makeup = ramped ? o.makeups[i] : o.makeup;
        const auto out = weightedSum (low, high, Float4::lowPairs (factors, factors), Float4::highPairs (factors, factors), Float4::broadcast (lowWeight), Float4::broadcast (highWeight), Float4::broadcast (makeup));
        o.dryLeft[i] = dry.get<2>();
        o.left[i] = out.get<2>();
        if constexpr (stereo)
        {
            o.dryRight[i] = dry.get<3>();
            o.right[i] = out.get<3>();
        }
    }
}
} // namespace DualBandDynamics
