#include "dsp/StereoSimdOversampler4x.h"

#include "dsp/AllpassSection.h"
#include "dsp/OversamplerAvxKernel.h"

namespace DualBandDynamics
{
using DSP::Simd::Float4;

namespace
{
    //==============================================================================
    /** All-pass sections with a section count known at compile time: coefficients broadcast
            once, states held in locals for a whole run of samples, the cascades fully unrolled.
            The arithmetic is exactly that of StereoSimdHalfband::allpassCascade. */
    template <int count>
    struct FixedSections
    {
        Float4 coefficient[count];
        Float4 state[count];

        void load (const juce::Array<float>& coefficients, const juce::Array<Float4>& states) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                coefficient[i] = Float4::broadcast (coefficients.getUnchecked (i));
                state[i] = states.getUnchecked (i);
            }
        }

        void store (juce::Array<Float4>& states) const noexcept
        {
            for (int i = 0; i < count; ++i)
                states.getReference (i) = state[i];
        }

        template <int from, int to>
        Float4 cascade (Float4 x) noexcept
        {
            if constexpr (from < to)
            {
                return cascade<from + 1, to> (AllpassSection::process (coefficient[from], x, state[from]));
            }
            else
            {
                return x;
            }
        }
    };

    template <int upDirect, int upCount, int downDirect, int downCount>
    struct FixedStage
    {
        static bool matches (const StereoSimdHalfband& h) noexcept
        {
            return h.upDirectCount == upDirect && h.upCoefficients.size() == upCount
                   && h.downDirectCount == downDirect && h.downCoefficients.size() == downCount;
        }

        explicit FixedStage (StereoSimdHalfband& h) noexcept
            : stage (h)
        {
            up.load (h.upCoefficients, h.upState);
            down.load (h.downCoefficients, h.downState);
            downDelay = h.downDelay;
        }

        ~FixedStage()
        {
            up.store (stage.upState);
            down.store (stage.downState);
            stage.downDelay = downDelay;
        }

        void upsample (Float4 x, Float4& first, Float4& second) noexcept
        {
            first = up.template cascade<0, upDirect> (x);
            second = up.template cascade<upDirect, upCount> (x);
        }

        Float4 downsample (Float4 first, Float4 second) noexcept
        {
            const auto out = Float4::broadcast (0.5f) * (down.template cascade<0, downDirect> (first) + downDelay);
            downDelay = down.template cascade<downDirect, downCount> (second);
            return out;
        }

        StereoSimdHalfband& stage;
        FixedSections<upCount> up;
        FixedSections<downCount> down;
        Float4 downDelay;
    };

    /** Any section counts, straight on the stage's arrays. */
    struct GenericStage
    {
        static bool matches (const StereoSimdHalfband&) noexcept { return true; }
        explicit GenericStage (StereoSimdHalfband& h) noexcept
            : stage (h)
        {
        }
        void upsample (Float4 x, Float4& first, Float4& second) noexcept { stage.up (x, first, second); }
        Float4 downsample (Float4 first, Float4 second) noexcept { return stage.down (first, second); }
        StereoSimdHalfband& stage;
    };

    // The section counts of the soft clip's designs (StereoSimdOversampler4x::clipDesign).
    using ProcessorStage1 = FixedStage<4, 7, 3, 6>;
    using ProcessorStage2 = FixedStage<3, 5, 2, 4>;

    /** Runs every sample through the steps up to 2x, up to 4x, clip, down to 2x and down to the
            base rate. The loop is skewed: one pass takes five consecutive samples one step each
            (sample k up to 2x, sample k - 1 up to 4x, k - 2 through the clip, k - 3 down to 2x,
            k - 4 down to the base rate). The five are independent, so the processor can overlap
            them instead of waiting on one long chain per sample, while every filter still sees
            its samples one after the other: the results are exactly those of a plain per-sample
            loop. `read (i)` gives the input vector of sample i, `write (i, out)` takes its output. */
    template <typename Stage1, typename Stage2, typename Clip, typename Read, typename Write>
    void oversampleAll (Stage1& stage1, Stage2& stage2, int numSamples, Clip& clip, Read&& read, Write&& write) noexcept
    {
        Float4 e, o, q0, q1, q2, q3, c0, c1, c2, c3, p, r;
        for (int k = 0; k < numSamples + 4; ++k)
        {
            if (k >= 4)
                write (k - 4, stage1.downsample (p, r));
            if (k >= 3 && k <= numSamples + 2)
            {
                p = stage2.downsample (c0, c1);
                r = stage2.downsample (c2, c3);
            }
            if (k >= 2 && k <= numSamples + 1)
            {
                c0 = q0, c1 = q1, c2 = q2, c3 = q3;
                clip (c0, c1);
                clip (c2, c3);
            }
            if (k >= 1 && k <= numSamples)
            {
                stage2.upsample (e, q0, q1);
                stage2.upsample (o, q2, q3);
            }
            if (k < numSamples)
                stage1.upsample (read (k), e, o);
        }
    }

    /** Chooses the unrolled kernel when the designs are the soft clip's (clipDesign). */
    template <typename Clip, typename Read, typename Write>
    void runStages (StereoSimdHalfband& stage1, StereoSimdHalfband& stage2, int numSamples, Clip clip, Read&& read, Write&& write) noexcept
    {
        if (ProcessorStage1::matches (stage1) && ProcessorStage2::matches (stage2))
        {
            ProcessorStage1 first (stage1);
            ProcessorStage2 second (stage2);
            oversampleAll (first, second, numSamples, clip, read, write);
        }
        else
        {
            GenericStage first (stage1), second (stage2);
            oversampleAll (first, second, numSamples, clip, read, write);
        }
    }

    // Clip policies, applied to two 4x samples at a time. Where only lanes 0 and 1 of each need
    // the clip, the two pairs share one evaluation.
    struct NoClip
    {
        void operator() (Float4&, Float4&) const noexcept {}
    };

    /** Every lane; lanes 2 and 3 repeat lanes 0 and 1, so lanes 0 and 1 are clipped and copied. */
    struct SoftClipStereo
    {
        void operator() (Float4& a, Float4& b) const noexcept
        {
            const auto clipped = StereoSimdOversampler4x::softClip (Float4::lowPairs (a, b));
            a = Float4::lowPairs (clipped, clipped);
            b = Float4::highPairs (clipped, clipped);
        }
    };

    /** Lanes 0 and 1 (the processed pair) only; lanes 2 and 3 (the dry pair) pass unchanged. */
    struct SoftClipFirstPair
    {
        void operator() (Float4& a, Float4& b) const noexcept
        {
            const auto clipped = StereoSimdOversampler4x::softClip (Float4::lowPairs (a, b));
            a = Float4::splicePairs (clipped, a);
            b = Float4::highPairs (clipped, b);
        }
    };
} // namespace

//==============================================================================
void StereoSimdOversampler4x::prepare (const Design& d)
{
    stage1.prepare (d.stage1UpWidth, d.stage1UpDb, d.stage1DownWidth, d.stage1DownDb);
    stage2.prepare (d.stage2UpWidth, d.stage2UpDb, d.stage2DownWidth, d.stage2DownDb);
}

void StereoSimdOversampler4x::reset() noexcept
{
    stage1.reset();
    stage2.reset();
}

bool StereoSimdOversampler4x::isFinite() const noexcept
{
    return stage1.isFinite() && stage2.isFinite();
}

void StereoSimdOversampler4x::process (juce::AudioBuffer<float>& buffer, int numChannels, bool applyClip) noexcept
{
    process (buffer.getArrayOfWritePointers(), juce::jmin (numChannels, buffer.getNumChannels()), buffer.getNumSamples(), applyClip);
}

void StereoSimdOversampler4x::process (float* const* channels, int numChannels, int numSamples, bool applyClip) noexcept
{
    if (numChannels <= 0)
        return;

    float* left = channels[0];
    float* right = numChannels == 2 ? channels[1] : nullptr;
    const auto read = [left, right] (int i)
    {
        const float l = left[i];
        const float r = right != nullptr ? right[i] : l;
        return Float4 (l, r, l, r);
    };
    const auto write = [left, right] (int i, Float4 out)
    {
        left[i] = out.get<0>();
        if (right != nullptr)
            right[i] = out.get<1>();
    };

    if (applyClip)
        runStages (stage1, stage2, numSamples, SoftClipStereo(), read, write);
    else
        runStages (stage1, stage2, numSamples, NoClip(), read, write);
}

void StereoSimdOversampler4x::processWithDry (StereoSimdOversampler4x& dry,
    float* const* channels,
    float* const* dryChannels,
    int numChannels,
    int numSamples) noexcept
{
    jassert (dry.stage1.upState.size() == stage1.upState.size() && dry.stage2.upState.size() == stage2.upState.size());
    jassert (dry.stage1.downState.size() == stage1.downState.size() && dry.stage2.downState.size() == stage2.downState.size());

    // Combined state in this oversampler's arrays: its own lanes 0 and 1 beside the dry one's
    // lanes 0 and 1. Lanes 2 and 3 of each hold copies of lanes 0 and 1, so nothing is lost.
    const auto pack = [] (juce::Array<Float4>& mine, const juce::Array<Float4>& theirs)
    {
        for (int i = 0; i < mine.size(); ++i)
            mine.getReference (i) = Float4::lowPairs (mine.getUnchecked (i), theirs.getUnchecked (i));
    };
    const auto unpack = [] (juce::Array<Float4>& mine, juce::Array<Float4>& theirs)
    {
        for (int i = 0; i < mine.size(); ++i)
        {
            const auto both = mine.getUnchecked (i);
            mine.getReference (i) = Float4::lowPairs (both, both);
            theirs.getReference (i) = Float4::highPairs (both, both);
        }
    };

    for (auto* stages : { &stage1, &stage2 })
    {
        auto& theirs = stages == &stage1 ? dry.stage1 : dry.stage2;
        pack (stages->upState, theirs.upState);
        pack (stages->downState, theirs.downState);
        stages->downDelay = Float4::lowPairs (stages->downDelay, theirs.downDelay);
    }

    if (numChannels > 0)
    {
        float* left = channels[0];
        float* right = numChannels == 2 ? channels[1] : nullptr;
        float* dryLeft = dryChannels[0];
        float* dryRight = numChannels == 2 ? dryChannels[1] : nullptr;
        const auto read = [=] (int i)
        {
            const float l = left[i];
            const float r = right != nullptr ? right[i] : l;
            const float dl = dryLeft[i];
            return Float4 (l, r, dl, dryRight != nullptr ? dryRight[i] : dl);
        };
        const auto write = [=] (int i, Float4 out)
        {
            left[i] = out.get<0>();
            dryLeft[i] = out.get<2>();
            if (right != nullptr)
            {
                right[i] = out.get<1>();
                dryRight[i] = out.get<3>();
            }
        };
        if (useAvx && OversamplerAvxKernel::fits (stage1, stage2))
            OversamplerAvxKernel::process (stage1, stage2, left, right, dryLeft, dryRight, numSamples);
        else
            runStages (stage1, stage2, numSamples, SoftClipFirstPair(), read, write);
    }

    for (auto* stages : { &stage1, &stage2 })
    {
        auto& theirs = stages == &stage1 ? dry.stage1 : dry.stage2;
        unpack (stages->upState, theirs.upState);
        unpack (stages->downState, theirs.downState);
        const auto both = stages->downDelay;
        stages->downDelay = Float4::lowPairs (both, both);
        theirs.downDelay = Float4::highPairs (both, both);
    }
}
} // namespace DualBandDynamics
