#include "dsp/StereoSimdOversampler4x.h"

namespace DualBandDynamics
{
    using DSP::Simd::Float4;

    void StereoSimdOversampler4x::prepare (float stage1UpWidth, float stage1UpDb, float stage1DownWidth, float stage1DownDb, float stage2UpWidth, float stage2UpDb, float stage2DownWidth, float stage2DownDb)
    {
        stage1.prepare (stage1UpWidth, stage1UpDb, stage1DownWidth, stage1DownDb);
        stage2.prepare (stage2UpWidth, stage2UpDb, stage2DownWidth, stage2DownDb);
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

        const auto run = [&] (auto&& clip)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i];
                const float r = right != nullptr ? right[i] : l;
                const Float4 out = processSample (Float4 (l, r, l, r), clip);
                left[i] = out.get<0>();
                if (right != nullptr)
                    right[i] = out.get<1>();
            }
        };

        if (applyClip)
            run ([] (Float4 q)
                { return softClip (q); });
        else
            run ([] (Float4 q)
                { return q; });
    }

    void StereoSimdOversampler4x::processWithDry (StereoSimdOversampler4x& dryOversampler,
        float* const* channels,
        float* const* dryChannels,
        int numChannels,
        int numSamples) noexcept
    {
        // Combined state: this oversampler's lanes 0 and 1 beside the dry one's lanes 0 and 1.
        // Lanes 2 and 3 of each hold copies of lanes 0 and 1, so nothing is lost on the way back.
        StereoSimdOversampler4x& dry = dryOversampler;
        const auto pack = [] (juce::Array<Float4>& mine, juce::Array<Float4>& theirs)
        {
            for (int i = 0; i < mine.size(); ++i)
                mine.getReference (i) = Float4::lowPairs (mine.getReference (i), theirs.getReference (i));
        };
        const auto unpack = [] (juce::Array<Float4>& mine, juce::Array<Float4>& theirs)
        {
            for (int i = 0; i < mine.size(); ++i)
            {
                const auto both = mine.getReference (i);
                mine.getReference (i) = Float4::lowPairs (both, both);
                theirs.getReference (i) = Float4::highPairs (both, both);
            }
        };

        jassert (dry.stage1.upState.size() == stage1.upState.size() && dry.stage2.upState.size() == stage2.upState.size());
        jassert (dry.stage1.downState.size() == stage1.downState.size() && dry.stage2.downState.size() == stage2.downState.size());

        pack (stage1.upState, dry.stage1.upState);
        pack (stage1.downState, dry.stage1.downState);
        pack (stage2.upState, dry.stage2.upState);
        pack (stage2.downState, dry.stage2.downState);
        stage1.downDelay = Float4::lowPairs (stage1.downDelay, dry.stage1.downDelay);
        stage2.downDelay = Float4::lowPairs (stage2.downDelay, dry.stage2.downDelay);

        if (numChannels > 0)
        {
            float* left = channels[0];
            float* right = numChannels == 2 ? channels[1] : nullptr;
            float* dryLeft = dryChannels[0];
            float* dryRight = numChannels == 2 ? dryChannels[1] : nullptr;
            // Lanes 0 and 1 take the clip, lanes 2 and 3 pass unchanged.
            const auto clipLanes = Float4::fromBits (0xffffffffu, 0xffffffffu, 0u, 0u);
            const auto clip = [clipLanes] (Float4 q)
            { return Float4::select (clipLanes, softClip (q), q); };

            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i];
                const float r = right != nullptr ? right[i] : l;
                const float dl = dryLeft[i];
                const float dr = dryRight != nullptr ? dryRight[i] : dl;
                const auto out = processSample (Float4 (l, r, dl, dr), clip);
                left[i] = out.get<0>();
                dryLeft[i] = out.get<2>();
                if (right != nullptr)
                {
                    right[i] = out.get<1>();
                    dryRight[i] = out.get<3>();
                }
            }
        }

        unpack (stage1.upState, dry.stage1.upState);
        unpack (stage1.downState, dry.stage1.downState);
        unpack (stage2.upState, dry.stage2.upState);
        unpack (stage2.downState, dry.stage2.downState);
        dry.stage1.downDelay = Float4::highPairs (stage1.downDelay, stage1.downDelay);
        stage1.downDelay = Float4::lowPairs (stage1.downDelay, stage1.downDelay);
        dry.stage2.downDelay = Float4::highPairs (stage2.downDelay, stage2.downDelay);
        stage2.downDelay = Float4::lowPairs (stage2.downDelay, stage2.downDelay);
    }
} // namespace DualBandDynamics
