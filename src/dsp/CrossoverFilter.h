#pragma once

#include "dsp/CrossoverCoefficients.h"
#include "dsp/Float4.h"

namespace DualBandDynamics
{
/**
        Filter state of the Linkwitz-Riley crossover and its per-sample filtering, four lanes at a
        time: each band is two biquad sections in transposed direct form II, low-pass and high-pass
        cascades running on the same input.

        Each lane pair can follow its own CrossoverCoefficients record: setCoefficients() takes one
        record for lanes 0 and 1 and one for lanes 2 and 3. The engine uses this to run its
        detector crossover (undelayed input, lanes 0 and 1: left, right) and its audio-path
        crossover (delayed input, lanes 2 and 3) in one vector; every lane computes exactly what a
        scalar crossover would. Used on the audio thread only; nothing allocates.
    */
class CrossoverFilter
{
public:
    /** Pass-through coefficients (those of a fresh CrossoverCoefficients) and zero state. */
    CrossoverFilter() noexcept;

    /** Takes the coefficients: `lanes01` for lanes 0 and 1, `lanes23` for lanes 2 and 3.
            Keeps the filter state. */
    void setCoefficients (const CrossoverCoefficients& lanes01, const CrossoverCoefficients& lanes23) noexcept;

    /** Zeroes the state of all four lanes. */
    void reset() noexcept;
    /** Zeroes the state of lanes 0 and 1, or of lanes 2 and 3. */
    void resetLanes01() noexcept;
    void resetLanes23() noexcept;

    /** Replaces the state (a, b) of each lane pair by ((a + b) × scale, (a - b) × scale). Both
        lanes of a pair share their coefficients, so the filter is linear across them: with scale
        0.5 this turns the state of a left/right signal into that of its mid/side form, with scale 1
        back again, and filtering goes on as if it had run on the new form all along. */
    void transformLanePairs (float scale) noexcept;

    /** True when the state of lanes 0 and 1 (or 2 and 3) holds finite values only. */
    bool lanes01AreFinite() const noexcept;
    bool lanes23AreFinite() const noexcept;

    /** One sample: low and high band of x, lane by lane. */
    void process (DSP::Simd::Float4 x, DSP::Simd::Float4& low, DSP::Simd::Float4& high) noexcept;

    /** One biquad section's coefficients, one vector each. */
    struct Section
    {
        DSP::Simd::Float4 b0, b1, b2, a1, a2;
    };

    Section lowSection, highSection;

    /** State of the four sections (low-pass first and second, high-pass first and second). */
    DSP::Simd::Float4 s1[4], s2[4];

private:
    static DSP::Simd::Float4 tick (const Section& c, DSP::Simd::Float4& s1, DSP::Simd::Float4& s2, DSP::Simd::Float4 x) noexcept;
    bool lanesAreFinite (int laneBits) const noexcept;
};

//==============================================================================
inline DSP::Simd::Float4 CrossoverFilter::tick (const Section& c, DSP::Simd::Float4& state1, DSP::Simd::Float4& state2, DSP::Simd::Float4 x) noexcept
{
    const auto y = c.b0 * x + state1;
    state1 = c.b1 * x - c.a1 * y + state2;
    state2 = c.b2 * x - c.a2 * y;
    return y;
}

inline void CrossoverFilter::process (DSP::Simd::Float4 x, DSP::Simd::Float4& low, DSP::Simd::Float4& high) noexcept
{
    low = tick (lowSection, s1[1], s2[1], tick (lowSection, s1[0], s2[0], x));
    high = tick (highSection, s1[3], s2[3], tick (highSection, s1[2], s2[2], x));
}
} // namespace DualBandDynamics
