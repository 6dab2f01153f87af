/*
 * Tests the stereo SIMD 4x oversampler against JUCE's polyphase allpass halfband design, against
 * tanh and a scalar soft clip, and against its own AVX and general loops. Most tests build
 * oversamplers with the clip design through a helper, feed them generated sine or seeded noise
 * buffers, and compare results bit for bit with memcmp. Filter state carries from block to block.
 * Several tests therefore run many blocks through the same objects and check both the output and
 * the internal state after each one. The AVX comparison skips itself at run time on processors
 * without AVX.
 */
#include "dsp/OversamplerAvxKernel.h"
#include "dsp/ReferenceDynamics.h"
#include "dsp/StereoSimdOversampler4x.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using DSP::Simd::Float4;
using DualBandDynamics::StereoSimdHalfband;
using DualBandDynamics::StereoSimdOversampler4x;

namespace
{
// Every test that uses this helper starts from the same filters, built from the clip design with
// zeroed state.
StereoSimdOversampler4x prepared()
{
    StereoSimdOversampler4x o;
    o.prepare (StereoSimdOversampler4x::clipDesign);
    return o;
}

// Each channel's phase is offset by its index in radians, so the two channels of a stereo buffer
// differ and any mixing between lanes would show.
juce::AudioBuffer<float> sineBuffer (int channels, int samples, double cyclesPerSample, float amplitude)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i + ch));
    return b;
}

// Compares bit for bit, not within a tolerance. It takes the channel count and length from a, so b
// must be at least as large.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (StereoSimdHalfband, TakesTheAllpassCoefficientsOfJucesHalfbandDesign)
{
    struct Case
    {
        float width, db;
    };
    constexpr auto d = StereoSimdOversampler4x::clipDesign;
    // All four up and down stages of the clip design are checked, and each one is used here as the
    // up side of a single stage.
    const Case cases[] = { { d.stage1UpWidth, d.stage1UpDb }, { d.stage1DownWidth, d.stage1DownDb }, { d.stage2UpWidth, d.stage2UpDb }, { d.stage2DownWidth, d.stage2DownDb } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.width);
        StereoSimdHalfband stage;
        // The down side gets fixed values because only the up coefficients are compared below.
        stage.prepare (k.width, k.db, 0.25f, -40.0f);

        const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (k.width, k.db);
        // The delayed path starts with a pure one-sample delay, which carries no coefficient.
        const auto* delay = design.delayedPath[0]->getRawCoefficients();
        EXPECT_EQ (delay[0], 0.0f);
        EXPECT_EQ (delay[1], 1.0f);

        // The order expected here is all direct-path coefficients first, then the delayed path
        // without its leading delay. upDirectCount marks where the delayed path begins.
        std::vector<float> expected;
        for (auto* section : design.directPath)
            expected.push_back (section->getRawCoefficients()[0]);
        for (int i = 1; i < design.delayedPath.size(); ++i)
            expected.push_back (design.delayedPath[i]->getRawCoefficients()[0]);

        ASSERT_EQ ((size_t) stage.upCoefficients.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (stage.upCoefficients[(int) i], expected[i]);
        EXPECT_EQ (stage.upDirectCount, design.directPath.size());
        EXPECT_EQ (stage.upState.size(), stage.upCoefficients.size());
        EXPECT_EQ (stage.downState.size(), stage.downCoefficients.size());
        // The mask from abs(s) > 0 has no sign bits set only when all four lanes are zero, so each
        // freshly prepared state must be exactly zero.
        for (auto s : stage.upState)
            EXPECT_EQ (Float4::signBits (Float4::greaterThan (Float4::abs (s), Float4())), 0);
        EXPECT_GT (stage.upCoefficients.size(), stage.upDirectCount); // both paths are in use
    }
}

TEST (StereoSimdOversampler4x, SoftClipFollowsTanh)
{
    float worst = 0.0f;
    // The sweep goes past ±16, where the clip's input is clamped, and in 0.001 steps. The SIMD
    // lane must match the scalar reference exactly and be odd exactly.
    for (float x = -20.0f; x <= 20.0f; x += 0.001f)
    {
        const float y = StereoSimdOversampler4x::softClip (Float4::broadcast (x)).get<0>();
        worst = std::max (worst, std::abs (y - std::tanh (x)));
        ASSERT_EQ (y, -StereoSimdOversampler4x::softClip (Float4::broadcast (-x)).get<0>()); // odd
        ASSERT_EQ (y, ReferenceDynamics::softClip (x));
    }
    EXPECT_LT (worst, 0.002f);

    // Near zero the curve's slope is slightly above one (1.004), so small signals gain about 0.03
    // dB.
    const float slope = StereoSimdOversampler4x::softClip (Float4::broadcast (1.0e-4f)).get<0>() / 1.0e-4f;
    EXPECT_NEAR (slope, 1.004f, 0.001f);
    const float ceiling = StereoSimdOversampler4x::softClip (Float4::broadcast (100.0f)).get<0>();
    EXPECT_NEAR (ceiling, 1.0019f, 0.0002f);
    // Inputs of 16 and 100 give the same output because both are clamped to 16 before the rational
    // curve.
    EXPECT_EQ (ceiling, StereoSimdOversampler4x::softClip (Float4::broadcast (16.0f)).get<0>());
}

TEST (StereoSimdOversampler4x, LoudSineComesOutNearTheCeilingAfterTheFilterDelay)
{
    auto o = prepared();
    // A 1 kHz sine at 48 kHz with amplitude 4 drives the clip far into saturation.
    auto buffer = sineBuffer (2, 4800, 1000.0 / 48000.0, 4.0f);
    o.process (buffer, 2, true);

    // The first output sample is near zero because the halfband filters delay the signal.
    EXPECT_LT (std::abs (buffer.getSample (0, 0)), 0.01f); // the filters delay the signal
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 480; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
    EXPECT_NEAR (peak, 1.0f, 0.05f);
}

TEST (StereoSimdOversampler4x, WithoutClipTheFiltersPassTheBand)
{
    auto o = prepared();
    auto buffer = sineBuffer (2, 4800, 1000.0 / 48000.0, 0.5f);
    // With the clip off, the up and down filters alone must pass a 1 kHz tone at 0.5 amplitude
    // within 1%.
    o.process (buffer, 2, false);
    float peak = 0.0f;
    for (int i = 480; i < buffer.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (buffer.getSample (0, i)));
    EXPECT_NEAR (peak, 0.5f, 0.005f);
}

TEST (StereoSimdOversampler4x, MonoTouchesChannelZeroOnly)
{
    auto o = prepared();
    auto buffer = sineBuffer (2, 256, 0.01, 3.0f);
    const auto before = buffer;
    o.process (buffer, 1, true);
    // With one channel, channel 1 must stay untouched bit for bit while channel 0 changes.
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), before.getReadPointer (1), 256 * sizeof (float)), 0);
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), before.getReadPointer (0), 256 * sizeof (float)), 0);

    // Channel 0 alone comes out as the left lane of a stereo run with that channel on both sides.
    auto stereo = prepared();
    juce::AudioBuffer<float> twin (2, 256);
    twin.copyFrom (0, 0, before, 0, 0, 256);
    twin.copyFrom (1, 0, before, 0, 0, 256);
    // The twin buffer carries channel 0 in both lanes, so its left output must equal the mono run
    // exactly. This shows the mono path computes what a stereo lane would.
    stereo.process (twin, 2, true);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), twin.getReadPointer (0), 256 * sizeof (float)), 0);
}

TEST (StereoSimdOversampler4x, SilenceStaysSilent)
{
    for (bool clip : { false, true })
    {
        auto o = prepared();
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        o.process (buffer, 2, clip);
        // Zero input must give exactly zero output, with or without the clip, so neither path adds
        // offset or denormal noise.
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
}

TEST (StereoSimdOversampler4x, ResetStartsFromSilenceAgain)
{
    auto used = prepared(), fresh = prepared();
    // Loud input at 0.123 cycles per sample leaves nonzero state throughout the filters before
    // reset.
    auto noise = sineBuffer (2, 300, 0.123, 2.0f);
    used.process (noise, 2, true);
    EXPECT_TRUE (used.isFinite());
    used.reset();

    auto a = sineBuffer (2, 300, 0.02, 1.5f), b = a;
    used.process (a, 2, true);
    fresh.process (b, 2, true);
    // After reset the used oversampler must behave bit for bit like a fresh one, so reset must
    // clear every state the output depends on.
    EXPECT_TRUE (identical (a, b));
}

TEST (StereoSimdOversampler4x, CombinedPassEqualsTwoSeparateOnes)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto clipA = prepared(), dryA = prepared(), clipB = prepared(), dryB = prepared();
        for (int block = 0; block < 3; ++block)
        {
            // A different frequency in each block, across three blocks, checks that state carries
            // between calls the same way in the combined pass.
            auto processed = sineBuffer (2, 200, 0.031 * (block + 1), 3.0f);
            auto dry = sineBuffer (2, 200, 0.017, 0.8f);
            auto processedB = processed, dryBufferB = dry;

            // processWithDry runs the clipped signal through this oversampler and the dry signal
            // through dryA. The results must equal a clipped process on clipB and an unclipped one
            // on dryB.
            clipA.processWithDry (dryA, processed.getArrayOfWritePointers(), dry.getArrayOfWritePointers(), channels, 200);
            clipB.process (processedB, channels, true);
            dryB.process (dryBufferB, channels, false);

            ASSERT_TRUE (identical (processed, processedB));
            ASSERT_TRUE (identical (dry, dryBufferB));
        }
    }
}

namespace
{
/** Noise in -amplitude..amplitude, the same for the same seed. */
juce::AudioBuffer<float> noiseBuffer (int samples, float amplitude, juce::uint32 seed)
{
    juce::Random random ((juce::int64) seed);
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Compares the full filter memory bitwise: the up and down allpass states and the down delay value
// of one stage.
bool sameState (const StereoSimdHalfband& a, const StereoSimdHalfband& b)
{
    const auto same = [] (const juce::Array<Float4>& x, const juce::Array<Float4>& y)
    {
        return x.size() == y.size() && std::memcmp (x.getRawDataPointer(), y.getRawDataPointer(), sizeof (Float4) * (size_t) x.size()) == 0;
    };
    return same (a.upState, b.upState) && same (a.downState, b.downState)
           && std::memcmp (&a.downDelay, &b.downDelay, sizeof (Float4)) == 0;
}
} // namespace

TEST (StereoSimdOversampler4x, AvxKernelMatchesTheSse2LoopBitForBit)
{
    if (! DSP::Simd::AvxSupport::isAvailable())
        GTEST_SKIP() << "this processor has no AVX";

    // The clip design's section counts must be ones the AVX kernel accepts, or the comparison
    // below would never reach it.
    ASSERT_TRUE (DualBandDynamics::OversamplerAvxKernel::fits (prepared().stage1, prepared().stage2));

    // Block lengths shorter than, equal to and longer than the loop's five overlapping steps, loud
    // enough for the clip to bend every sample, through the same state from block to block.
    const int lengths[] = { 0, 1, 2, 3, 4, 5, 6, 9, 64, 333 };
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto avx = prepared(), avxDry = prepared(), sse2 = prepared(), sse2Dry = prepared();
        // The two groups differ only in useAvx, so any difference in output or state comes from
        // the kernel.
        avx.useAvx = true;
        sse2.useAvx = false;

        juce::uint32 seed = 1;
        for (int length : lengths)
        {
            SCOPED_TRACE (length);
            // Each block gets two new seeds, so no two buffers repeat. Amplitude 6 keeps the clip
            // active on nearly every sample.
            auto processed = noiseBuffer (length, 6.0f, seed++), dry = noiseBuffer (length, 1.0f, seed++);
            auto processedB = processed, dryB = dry;

            avx.processWithDry (avxDry, processed.getArrayOfWritePointers(), dry.getArrayOfWritePointers(), channels, length);
            sse2.processWithDry (sse2Dry, processedB.getArrayOfWritePointers(), dryB.getArrayOfWritePointers(), channels, length);

            ASSERT_TRUE (identical (processed, processedB));
            ASSERT_TRUE (identical (dry, dryB));
            // State is compared after every block so that a divergence is caught in the block that
            // causes it, even if the outputs still agree.
            ASSERT_TRUE (sameState (avx.stage1, sse2.stage1) && sameState (avx.stage2, sse2.stage2));
            ASSERT_TRUE (sameState (avxDry.stage1, sse2Dry.stage1) && sameState (avxDry.stage2, sse2Dry.stage2));
        }
    }
}

TEST (StereoSimdOversampler4x, OtherDesignsTakeTheGeneralLoop)
{
    // Section counts the AVX kernel is not built for: the combined pass still equals two separate ones.
    const auto make = []
    {
        StereoSimdOversampler4x o;
        // Widths and attenuations different from the clip design give section counts the AVX
        // kernel does not accept.
        o.prepare ({ 0.2f, -50.0f, 0.2f, -50.0f, 0.25f, -40.0f, 0.25f, -40.0f });
        return o;
    };
    auto clipA = make(), dryA = make(), clipB = make(), dryB = make();
    // fits must reject this design, so processWithDry has to take the general loop, whose result
    // is then checked against separate passes.
    ASSERT_FALSE (DualBandDynamics::OversamplerAvxKernel::fits (clipA.stage1, clipA.stage2));

    auto processed = noiseBuffer (150, 4.0f, 7), dry = noiseBuffer (150, 1.0f, 8);
    auto processedB = processed, dryBufferB = dry;
    clipA.processWithDry (dryA, processed.getArrayOfWritePointers(), dry.getArrayOfWritePointers(), 2, 150);
    clipB.process (processedB, 2, true);
    dryB.process (dryBufferB, 2, false);
    EXPECT_TRUE (identical (processed, processedB));
    EXPECT_TRUE (identical (dry, dryBufferB));
}
