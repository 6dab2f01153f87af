#include "dsp/OversamplerAvxKernel.h"

#include "dsp/AllpassSection.h"
#include "dsp/AvxSupport.h"
#include "dsp/Float8.h"
#include "dsp/SoftClip.h"

#if VELTRANE_AVX_KERNELS
    #include <immintrin.h>
#endif

namespace DualBandDynamics
{
using DSP::Simd::Float4;

#if VELTRANE_AVX_KERNELS
    // This file is compiled with AVX flags (see CMakeLists.txt: VEX encoding, no FMA, so no fused
    // multiply-adds), and every function below is only ever called where
    // DSP::Simd::AvxSupport::isAvailable() said yes. They have internal linkage, and what they take
    // from shared headers is always inlined, so no AVX copy of them can stand in for code that runs
    // on other processors.
    #define VELTRANE_AVX __attribute__ ((target ("avx"))) inline

namespace
{
    VELTRANE_AVX __m256 halves (__m128 low, __m128 high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }

    VELTRANE_AVX __m128 lowHalf (__m256 x) noexcept { return _mm256_castps256_ps128 (x); }
    VELTRANE_AVX __m128 highHalf (__m256 x) noexcept { return _mm256_extractf128_ps (x, 1); }

    /** The direct and the delayed all-pass cascade of one half-band filter, side by side:
            section k of the direct path in the low half of pair k, section k of the delayed path in
            its high half. The direct path may have one section more; it runs on the low half after
            the pairs. Each lane goes through its own path's sections in order, with the
            all-pass arithmetic y = a x + s; s = x - a y. */
    template <int directCount, int delayedCount>
    struct SideBySidePaths
    {
        static_assert (directCount == delayedCount || directCount == delayedCount + 1, "unsupported design");
        static constexpr int pairCount = delayedCount;
        static constexpr bool hasExtraSection = directCount > delayedCount;

        __m256 coefficient[pairCount];
        __m256 state[pairCount];
        __m128 extraCoefficient {};
        __m128 extraState {};

        /** From a stage's coefficient and state arrays (direct path first, then delayed). */
        VELTRANE_AVX void load (const float* coefficients, const Float4* states) noexcept
        {
            for (int k = 0; k < pairCount; ++k)
            {
                coefficient[k] = halves (_mm_set1_ps (coefficients[k]), _mm_set1_ps (coefficients[directCount + k]));
                state[k] = halves (states[k].value, states[directCount + k].value);
            }
            if constexpr (hasExtraSection)
            {
                extraCoefficient = _mm_set1_ps (coefficients[directCount - 1]);
                extraState = states[directCount - 1].value;
            }
        }

        VELTRANE_AVX void store (Float4* states) const noexcept
        {
            for (int k = 0; k < pairCount; ++k)
            {
                states[k] = Float4 (lowHalf (state[k]));
                states[directCount + k] = Float4 (highHalf (state[k]));
            }
            if constexpr (hasExtraSection)
                states[directCount - 1] = Float4 (extraState);
        }

        /** x: the direct path's input in the low half, the delayed path's in the high half.
                Returns the direct path's output in the low half, the delayed path's in the high. */
        VELTRANE_AVX __m256 run (__m256 x) noexcept
        {
            using DSP::Simd::Float8;
            for (int k = 0; k < pairCount; ++k)
            {
                Float8 s (state[k]);
                x = AllpassSection::process (Float8 (coefficient[k]), Float8 (x), s).value;
                state[k] = s.value;
            }
            if constexpr (hasExtraSection)
            {
                Float4 s (extraState);
                const auto y = AllpassSection::process (Float4 (extraCoefficient), Float4 (lowHalf (x)), s).value;
                extraState = s.value;
                x = _mm256_blend_ps (x, _mm256_castps128_ps256 (y), 0x0f);
            }
            return x;
        }
    };

    /** The soft clip, eight lanes at a time. */
    VELTRANE_AVX __m256 softClip (__m256 x) noexcept
    {
        return SoftClip::process (DSP::Simd::Float8 (x)).value;
    }

    using Stage1Up = SideBySidePaths<4, 3>;
    using Stage1Down = SideBySidePaths<3, 3>;
    using Stage2Up = SideBySidePaths<3, 2>;
    using Stage2Down = SideBySidePaths<2, 2>;

    /** Both stages for a stereo pair (or one channel, when `stereo` is false) beside its dry
            pair, as five steps that each take one sample one stage further. */
    template <bool stereo>
    struct Pipeline
    {
        VELTRANE_AVX Pipeline (const OversamplerAvxKernel::Stage& firstStage, const OversamplerAvxKernel::Stage& secondStage, float* const* signals) noexcept
            : stage1 (firstStage)
            , stage2 (secondStage)
            , left (signals[0])
            , right (signals[1])
            , dryLeft (signals[2])
            , dryRight (signals[3])
        {
            up1.load (stage1.upCoefficients, stage1.upState);
            down1.load (stage1.downCoefficients, stage1.downState);
            up2.load (stage2.upCoefficients, stage2.upState);
            down2.load (stage2.downCoefficients, stage2.downState);
            stage1Kept = halves (stage1.downDelay->value, stage1.downDelay->value);
            stage2Kept = halves (stage2.downDelay->value, stage2.downDelay->value);
        }

        /** Writes the filter states back to the stages. */
        VELTRANE_AVX void finish() noexcept
        {
            up1.store (stage1.upState);
            down1.store (stage1.downState);
            up2.store (stage2.upState);
            down2.store (stage2.downState);
            *stage1.downDelay = Float4 (highHalf (stage1Kept));
            *stage2.downDelay = Float4 (highHalf (stage2Kept));
        }

        /** Step 1, stage 1 up: sample i's (left, right, dry left, dry right) into both paths. */
        VELTRANE_AVX void upTo2x (int i) noexcept
        {
            __m128 x;
            if constexpr (stereo)
                x = _mm_setr_ps (left[i], right[i], dryLeft[i], dryRight[i]);
            else
                x = _mm_setr_ps (left[i], left[i], dryLeft[i], dryLeft[i]);
            eo = up1.run (halves (x, x));
        }

        /** Step 2, stage 2 up: e through both paths, then o. */
        VELTRANE_AVX void upTo4x() noexcept
        {
            q01 = up2.run (_mm256_permute2f128_ps (eo, eo, 0x00));
            q23 = up2.run (_mm256_permute2f128_ps (eo, eo, 0x11));
        }

        /** Step 3: lanes 0 and 1 (the processed pair) of q0, q1, q2, q3 through the clip in one
                register; the dry lanes pass unchanged. */
        VELTRANE_AVX void clip() noexcept
        {
            const auto clipped = softClip (_mm256_shuffle_ps (q01, q23, _MM_SHUFFLE (1, 0, 1, 0)));
            c01 = _mm256_blend_ps (q01, clipped, 0x33);
            c23 = _mm256_shuffle_ps (clipped, q23, _MM_SHUFFLE (3, 2, 3, 2));
        }

        /** Step 4, stage 2 down: p = 0.5 (direct(q0) + the delayed(q3) kept from the previous
                sample), r = 0.5 (direct(q2) + delayed(q1)); delayed(q3) is kept. */
        VELTRANE_AVX void downTo2x() noexcept
        {
            const auto p = down2.run (c01);
            const auto r = down2.run (c23);
            const auto direct = _mm256_permute2f128_ps (p, r, 0x20);
            const auto delayed = _mm256_permute2f128_ps (stage2Kept, p, 0x31);
            pr = _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_add_ps (direct, delayed));
            stage2Kept = r;
        }

        /** Step 5, stage 1 down: half the sum of the direct path of p and the delayed path's
                output (of r) kept from the previous sample; written out as sample i. */
        VELTRANE_AVX void downToBase (int i) noexcept
        {
            const auto paths = down1.run (pr);
            const auto out = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_add_ps (lowHalf (paths), highHalf (stage1Kept)));
            stage1Kept = paths;

            left[i] = _mm_cvtss_f32 (out);
            dryLeft[i] = _mm_cvtss_f32 (_mm_movehl_ps (out, out));
            if constexpr (stereo)
            {
                right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
                dryRight[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        }

        /** Pass k of the skewed loop near its start or end, where some steps have no sample. */
        VELTRANE_AVX void edgePass (int k, int numSamples) noexcept
        {
            if (k >= 4)
                downToBase (k - 4);
            if (k >= 3 && k <= numSamples + 2)
                downTo2x();
            if (k >= 2 && k <= numSamples + 1)
                clip();
            if (k >= 1 && k <= numSamples)
                upTo4x();
            if (k < numSamples)
                upTo2x (k);
        }

        const OversamplerAvxKernel::Stage& stage1;
        const OversamplerAvxKernel::Stage& stage2;
        float* left;
        float* right;
        float* dryLeft;
        float* dryRight;

        Stage1Up up1;
        Stage1Down down1;
        Stage2Up up2;
        Stage2Down down2;
        __m256 stage1Kept, stage2Kept; ///< the delayed-path outputs kept, in the high halves
        __m256 eo {}; ///< stage 1 up: e | o
        __m256 q01 {}, q23 {}; ///< stage 2 up: q0 | q1 and q2 | q3
        __m256 c01 {}, c23 {}; ///< the same after the clip
        __m256 pr {}; ///< stage 2 down: p | r
    };

    /** The skewed loop of the SSE2 kernel: pass k takes sample k up to 2x, sample k - 1 up to
            4x, k - 2 through the clip, k - 3 down to 2x and k - 4 down to the base rate, so that
            the five independent steps overlap while each filter sees its samples in order. The
            passes in the middle run all five steps without tests. */
    template <bool stereo>
    __attribute__ ((target ("avx"))) void processAll (const OversamplerAvxKernel::Stage& stage1, const OversamplerAvxKernel::Stage& stage2, float* const* signals, int numSamples) noexcept
    {
        Pipeline<stereo> pipeline (stage1, stage2, signals);
        int k = 0;
        for (; k < 4; ++k)
            pipeline.edgePass (k, numSamples);
        for (; k < numSamples; ++k)
        {
            pipeline.downToBase (k - 4);
            pipeline.downTo2x();
            pipeline.clip();
            pipeline.upTo4x();
            pipeline.upTo2x (k);
        }
        for (; k < numSamples + 4; ++k)
            pipeline.edgePass (k, numSamples);
        pipeline.finish();
    }
} // namespace

    #undef VELTRANE_AVX
#endif

void OversamplerAvxKernel::processStages (const Stage& stage1, const Stage& stage2, float* const* signals, int numSamples) noexcept
{
#if VELTRANE_AVX_KERNELS
    if (signals[1] != nullptr)
        processAll<true> (stage1, stage2, signals, numSamples);
    else
        processAll<false> (stage1, stage2, signals, numSamples);
#else
    // Never called: AvxSupport::isAvailable() is false where the kernel is not built.
    (void) stage1;
    (void) stage2;
    (void) signals;
    (void) numSamples;
#endif
}
} // namespace DualBandDynamics
