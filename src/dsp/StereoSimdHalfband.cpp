#include "dsp/StereoSimdHalfband.h"

#include <juce_dsp/juce_dsp.h>

namespace DualBandDynamics
{
using DSP::Simd::Float4;

namespace
{
    /** The first raw coefficient of every direct-path section, then of every delayed-path section
            but the first (a pure one-sample delay in JUCE's design, which the polyphase structure
            realises by the order of the output samples). Returns the direct-path count. */
    int extractCoefficients (float transitionWidth, float stopbandDb, juce::Array<float>& coefficients)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

        coefficients.clearQuick();
        for (int i = 0; i < structure.directPath.size(); ++i)
            coefficients.add (structure.directPath.getUnchecked (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            coefficients.add (structure.delayedPath.getUnchecked (i)->coefficients[0]);

        return structure.directPath.size();
    }
} // namespace

void StereoSimdHalfband::prepare (float upTransitionWidth, float upStopbandDb, float downTransitionWidth, float downStopbandDb)
{
    upDirectCount = extractCoefficients (upTransitionWidth, upStopbandDb, upCoefficients);
    downDirectCount = extractCoefficients (downTransitionWidth, downStopbandDb, downCoefficients);

    upState.clearQuick();
    upState.insertMultiple (0, Float4(), upCoefficients.size());
    downState.clearQuick();
    downState.insertMultiple (0, Float4(), downCoefficients.size());
    downDelay = Float4();
}

void StereoSimdHalfband::reset() noexcept
{
    for (auto& s : upState)
        s = Float4();
    for (auto& s : downState)
        s = Float4();
    downDelay = Float4();
}

bool StereoSimdHalfband::isFinite() const noexcept
{
    auto finite = Float4::isFinite (downDelay);
    for (const auto& s : upState)
        finite = Float4::bitAnd (finite, Float4::isFinite (s));
    for (const auto& s : downState)
        finite = Float4::bitAnd (finite, Float4::isFinite (s));
    return Float4::signBits (finite) == 0xf;
}
} // namespace DualBandDynamics
