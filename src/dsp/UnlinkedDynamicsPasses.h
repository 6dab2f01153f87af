#pragma once

#include "dsp/Float4.h"
#include "dsp/GainComputer.h"

namespace DualBandDynamics
{
/**
        The second and third pass of the processor's unlinked sample loop (stereo link off, no
        correction measured), over a run of samples whose bands the crossovers have already
        produced: per sample a low-band and a high-band vector with the detector crossover's
        (left, right) in lanes 0 and 1 and the audio-path crossover's in lanes 2 and 3.

        Each pass exists twice: on SSE2 (one sample's vectors per register) and on AVX (two samples'
        vectors per 256-bit register, see DSP::Simd::Float8), chosen by the caller where the
        processor has AVX. Every lane sees exactly the same single-precision operations in the same
        order on both, so meters, gains and output are the same to the bit; the tests compare them.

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

    /** Pass 2: in sample order, adds each sample's detector-band squares (left² + right², left²
            alone for mono) and magnitudes to the meters, and writes the four detectors' targets (low
            left, low right, high left, high right): 6.0206 fastlog2 of the magnitude raised to at
            least 1e-8, through the curve, capped at +48 dB. */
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
    };

    /** Pass 3: per sample the ballistics from `gains` towards the target (attack where the
            target's magnitude is at least the gain's, release elsewhere) and the gain factors by
            fast 2^p of gain × 0.1660964; then the dry sample (sum of the audio-path bands) and the
            processed one ((low × low factor × low weight + high × high factor × high weight) ×
            makeup) into the channels. */
    static void applyGains (const DSP::Simd::Float4* targets,
        const DSP::Simd::Float4* lows,
        const DSP::Simd::Float4* highs,
        int numSamples,
        bool avx,
        DSP::Simd::Float4& gains,
        const Output& output) noexcept;
};
} // namespace DualBandDynamics
