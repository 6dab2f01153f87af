#pragma once

#include "dsp/AvxSupport.h"
#include "dsp/SoftClip.h"
#include "dsp/StereoSimdHalfband.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace DualBandDynamics
{
/**
        The soft clip at four times the sample rate: two cascaded 2x half-band stages around a
        rational approximation of tanh, for a stereo pair carried as (left, right, left, right).
        Each input sample is taken up to 4x, optionally clipped, and brought down again within a few
        samples' time (the loop overlaps the steps of five consecutive samples); no buffers at the
        higher rates exist, and every filter sees its samples in order, so the output is exactly
        that of taking one sample all the way before the next.

        The engine owns two: one for the processed signal (clipped) and one for its dry signal
        (not clipped, so that both keep the same delay and phase). processWithDry() runs both in
        one pass, the processed pair in lanes 0 and 1 and the dry pair in lanes 2 and 3, with exactly
        the arithmetic of two separate process() calls.

        prepare() allocates (prepareToPlay only); everything else runs on the audio thread without
        allocating.
    */
class StereoSimdOversampler4x
{
public:
    /** The half-band designs of both stages: transition widths (fractions of the stage's higher
            rate) and stop-band attenuations in dB, as StereoSimdHalfband::prepare takes them. */
    struct Design
    {
        float stage1UpWidth, stage1UpDb, stage1DownWidth, stage1DownDb;
        float stage2UpWidth, stage2UpDb, stage2DownWidth, stage2DownDb;
    };

    /** The designs of the soft clip's oversamplers (processed and dry signal alike); the AVX
            kernel and the unrolled SSE2 loop are built for their section counts. */
    static constexpr Design clipDesign { 0.05f, -90.0f, 0.06f, -75.0f, 0.1f, -80.0f, 0.12f, -65.0f };

    /** Designs both stages: stage 1 between the base rate and twice the rate, stage 2 between
            twice and four times the rate. */
    void prepare (const Design& design);

    /** Zeroes both stages' histories; the coefficients stay. */
    void reset() noexcept;

    /** True when both stages hold finite values only. */
    bool isFinite() const noexcept;

    /** Processes the buffer in place, sample by sample. Channel 0 is left; channel 1 is right
            when numChannels is 2, otherwise left feeds both lanes and only channel 0 is written. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, bool applyClip) noexcept;

    /** The same on numSamples samples of raw channel pointers. */
    void process (float* const* channels, int numChannels, int numSamples, bool applyClip) noexcept;

    /** One pass over a processed signal (clipped, through this oversampler's state) and its dry
            signal (not clipped, through dryOversampler's state), which must be prepared alike. */
    void processWithDry (StereoSimdOversampler4x& dryOversampler,
        float* const* channels,
        float* const* dryChannels,
        int numChannels,
        int numSamples) noexcept;

    /** The soft clip, lane by lane, on a vector (see SoftClip). */
    template <typename Vector>
    VELTRANE_SIMD_INLINE static Vector softClip (Vector x) noexcept
    {
        return SoftClip::process (x);
    }

    /** Whether processWithDry may use the AVX kernel (OversamplerAvxKernel) for the soft clip's
            designs; it starts as the processor's support for AVX. False keeps the SSE2 loop, which
            gives the same output bit for bit. */
    bool useAvx = DSP::Simd::AvxSupport::isAvailable();

    StereoSimdHalfband stage1; ///< base rate <-> 2x
    StereoSimdHalfband stage2; ///< 2x <-> 4x
};

} // namespace DualBandDynamics
