#pragma once

#include "dsp/Float4.h"

namespace DualBandDynamics
{
class StereoSimdHalfband;

/**
        The per-sample loop of StereoSimdOversampler4x::processWithDry in 256-bit AVX registers, for
        processors that have them (chosen at run time; the SSE2 loop stays the fallback).

        A half-band filter's direct and delayed paths are independent cascades of all-pass sections
        fed from the same sample (way up) or from two different samples (way down). Here they run
        side by side, the direct path's (left, right, dry left, dry right) vector in the low half of
        a register and the delayed path's in the high half; the soft clip takes the processed lanes
        of all four 4x samples in one register. Every lane sees exactly the IEEE single-precision
        operations of the SSE2 loop, in the same order (AVX without FMA), so the output is the same
        to the bit.

        Only the soft clip's designs are handled (see fits()); the stages hold the combined state
        that processWithDry packs (processed pair in lanes 0 and 1, dry pair in lanes 2 and 3).
        Stateless; audio thread; allocates nothing.
    */
class OversamplerAvxKernel
{
public:
    /** True when the stages have the section counts this kernel is built for: stage 1 with
            4 + 3 sections up and 3 + 3 down, stage 2 with 3 + 2 up and 2 + 2 down. */
    static bool fits (const StereoSimdHalfband& stage1, const StereoSimdHalfband& stage2) noexcept;

    /** Runs numSamples samples through both stages: the processed signal (left, right; right
            null for mono) with the soft clip, the dry signal (dryLeft, dryRight) without it, in
            place. Call only when DSP::Simd::AvxSupport::isAvailable() and fits() hold. */
    static void process (StereoSimdHalfband& stage1,
        StereoSimdHalfband& stage2,
        float* left,
        float* right,
        float* dryLeft,
        float* dryRight,
        int numSamples) noexcept;

    /** A stage's coefficient and state arrays, as the kernel reads and writes them. */
    struct Stage
    {
        const float* upCoefficients;
        DSP::Simd::Float4* upState;
        const float* downCoefficients;
        DSP::Simd::Float4* downState;
        DSP::Simd::Float4* downDelay;
    };

private:
    /** process() on the stages' arrays, in the file built with AVX flags; signals are left, right
            (null for mono), dry left and dry right. */
    static void processStages (const Stage& stage1, const Stage& stage2, float* const* signals, int numSamples) noexcept;
};

} // namespace DualBandDynamics
