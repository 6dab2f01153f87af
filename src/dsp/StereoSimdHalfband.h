#pragma once

#include "dsp/Float4.h"

#include <juce_core/juce_core.h>

namespace DualBandDynamics
{
/**
        One 2x stage of the soft clip's oversampler: a polyphase IIR half-band filter for the way up
        (one sample in, two out) and one for the way down (two in, one out), for four lanes at a time.

        Each filter is two cascades of first-order all-pass sections (y = a x + s; s = x - a y), the
        direct path and the delayed path, whose coefficients come from JUCE's half-band design.
        prepare() designs, sizes and clears (it allocates: call it from prepareToPlay only); up()
        and down() run per sample on the audio thread and allocate nothing.
    */
class StereoSimdHalfband
{
public:
    /** Designs both filters (transition width normalised to the higher rate, stop band in dB),
            replacing everything, and clears the state. */
    void prepare (float upTransitionWidth, float upStopbandDb, float downTransitionWidth, float downStopbandDb);

    /** Zeroes the filter states and the down delay; the coefficients stay. */
    void reset() noexcept;

    /** True when every state vector and the down delay hold finite values only. */
    bool isFinite() const noexcept;

    /** Way up: the direct path of x gives the first output sample, the delayed path the second. */
    void up (DSP::Simd::Float4 x, DSP::Simd::Float4& first, DSP::Simd::Float4& second) noexcept;

    /** Way down: half the sum of the direct path of `first` and the delayed-path output kept from
            the previous call; the delayed path of `second` is kept for the next call. */
    DSP::Simd::Float4 down (DSP::Simd::Float4 first, DSP::Simd::Float4 second) noexcept;

    /** A cascade of all-pass sections over `count` coefficients and state vectors. */
    static DSP::Simd::Float4 allpassCascade (const float* coefficients, DSP::Simd::Float4* state, int count, DSP::Simd::Float4 x) noexcept;

    juce::Array<float> upCoefficients; ///< direct-path sections first, then the delayed path
    juce::Array<float> downCoefficients; ///< the same for the way down
    juce::Array<DSP::Simd::Float4> upState;
    juce::Array<DSP::Simd::Float4> downState;
    int upDirectCount = 0;
    int downDirectCount = 0;
    DSP::Simd::Float4 downDelay;
};

//==============================================================================
inline DSP::Simd::Float4 StereoSimdHalfband::allpassCascade (const float* coefficients, DSP::Simd::Float4* state, int count, DSP::Simd::Float4 x) noexcept
{
    using DSP::Simd::Float4;
    for (int i = 0; i < count; ++i)
    {
        const auto a = Float4::broadcast (coefficients[i]);
        const auto y = a * x + state[i];
        state[i] = x - a * y;
        x = y;
    }
    return x;
}

inline void StereoSimdHalfband::up (DSP::Simd::Float4 x, DSP::Simd::Float4& first, DSP::Simd::Float4& second) noexcept
{
    const auto* c = upCoefficients.getRawDataPointer();
    auto* s = upState.getRawDataPointer();
    first = allpassCascade (c, s, upDirectCount, x);
    second = allpassCascade (c + upDirectCount, s + upDirectCount, upCoefficients.size() - upDirectCount, x);
}

inline DSP::Simd::Float4 StereoSimdHalfband::down (DSP::Simd::Float4 first, DSP::Simd::Float4 second) noexcept
{
    using DSP::Simd::Float4;
    const auto* c = downCoefficients.getRawDataPointer();
    auto* s = downState.getRawDataPointer();
    const auto out = Float4::broadcast (0.5f) * (allpassCascade (c, s, downDirectCount, first) + downDelay);
    downDelay = allpassCascade (c + downDirectCount, s + downDirectCount, downCoefficients.size() - downDirectCount, second);
    return out;
}
} // namespace DualBandDynamics
