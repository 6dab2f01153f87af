/*
 * Loads crossover coefficients into vectors, one record per lane pair, and clears, converts or
 * checks the state of the four sections. setCoefficients() copies each value into both lanes of
 * its pair, so lanes 0 and 1 always share one filter and lanes 2 and 3 another.
 * transformLanePairs() relies on that sharing to mix the state of a pair linearly.
 */
#include "dsp/CrossoverFilter.h"

namespace DualBandDynamics
{
using DSP::Simd::Float4;

CrossoverFilter::CrossoverFilter() noexcept
{
    // Pass-through in all lanes (b0 = 1, everything else 0), so each band copies the input until
    // real coefficients arrive.
    setCoefficients (CrossoverCoefficients(), CrossoverCoefficients());
}

void CrossoverFilter::setCoefficients (const CrossoverCoefficients& lanes01, const CrossoverCoefficients& lanes23) noexcept
{
    const auto pair = [] (float first, float second)
    { return Float4 (first, first, second, second); };

    lowSection = { pair (lanes01.lowB0, lanes23.lowB0),
        pair (lanes01.lowB1, lanes23.lowB1),
        pair (lanes01.lowB2, lanes23.lowB2),
        pair (lanes01.lowA1, lanes23.lowA1),
        pair (lanes01.lowA2, lanes23.lowA2) };

    highSection = { pair (lanes01.highB0, lanes23.highB0),
        pair (lanes01.highB1, lanes23.highB1),
        pair (lanes01.highB2, lanes23.highB2),
        pair (lanes01.highA1, lanes23.highA1),
        pair (lanes01.highA2, lanes23.highA2) };
}

void CrossoverFilter::reset() noexcept
{
    for (int i = 0; i < 4; ++i)
        s1[i] = s2[i] = Float4();
}

void CrossoverFilter::transformLanePairs (float scale) noexcept
{
    const auto transform = [scale] (Float4& x)
    {
        float v[4];
        x.store (v);
        x = Float4 ((v[0] + v[1]) * scale, (v[0] - v[1]) * scale, (v[2] + v[3]) * scale, (v[2] - v[3]) * scale);
    };

    for (int i = 0; i < 4; ++i)
    {
        transform (s1[i]);
        transform (s2[i]);
    }
}

void CrossoverFilter::resetLanes01() noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        s1[i] = Float4::lowPairs (Float4(), Float4::highPairs (s1[i], s1[i]));
        s2[i] = Float4::lowPairs (Float4(), Float4::highPairs (s2[i], s2[i]));
    }
}

void CrossoverFilter::resetLanes23() noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        s1[i] = Float4::lowPairs (s1[i], Float4());
        s2[i] = Float4::lowPairs (s2[i], Float4());
    }
}

bool CrossoverFilter::lanesAreFinite (int laneBits) const noexcept
{
    // Starts with every lane set and ANDs in the finite mask of each state vector, so a lane stays
    // set only if all eight of its state values are finite. signBits puts lane i into bit i, so
    // 0x3 selects lanes 0 and 1, and 0xc selects lanes 2 and 3.
    auto finite = Float4::broadcastBits (0xffffffffu);
    for (int i = 0; i < 4; ++i)
        finite = Float4::bitAnd (finite, Float4::bitAnd (Float4::isFinite (s1[i]), Float4::isFinite (s2[i])));
    return (Float4::signBits (finite) & laneBits) == laneBits;
}

bool CrossoverFilter::lanes01AreFinite() const noexcept { return lanesAreFinite (0x3); }
bool CrossoverFilter::lanes23AreFinite() const noexcept { return lanesAreFinite (0xc); }
} // namespace DualBandDynamics
