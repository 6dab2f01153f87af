/*
 * Routes each pass to one instantiation of the shared templates: the Float8 kernels when AVX
 * kernels are built and the caller asks for them, otherwise Float4, specialised on stereo or mono
 * and, for pass 3, on per-sample ramps or constant weights.
 */
#include "dsp/UnlinkedDynamicsPasses.h"

#include <juce_core/juce_core.h>

namespace DualBandDynamics
{
using DSP::Simd::Float4;

void UnlinkedDynamicsPasses::computeTargets (const GainComputer& curve, const Float4* lows, const Float4* highs, int numSamples, bool stereo, bool avx, Meters& meters, Float4* targets) noexcept
{
#if VELTRANE_AVX_KERNELS
    if (avx)
    {
        computeTargetsAvx (curve, lows, highs, numSamples, stereo, meters, targets);
        return;
    }
#else
    juce::ignoreUnused (avx);
    // Without AVX kernels built there is nothing to select, so a set flag is a caller error caught
    // in debug builds.
    jassert (! avx);
#endif
    if (stereo)
        computeTargetsOn<Float4, true> (curve, lows, highs, numSamples, meters, targets);
    else
        computeTargetsOn<Float4, false> (curve, lows, highs, numSamples, meters, targets);
}

void UnlinkedDynamicsPasses::applyGains (const Float4* targets, const Float4* lows, const Float4* highs, int numSamples, bool avx, Float4& gains, const Output& output) noexcept
{
#if VELTRANE_AVX_KERNELS
    if (avx)
    {
        applyGainsAvx (targets, lows, highs, numSamples, gains, output);
        return;
    }
#else
    juce::ignoreUnused (avx);
    jassert (! avx);
#endif
    // Only lowWeights marks a ramp, so highWeights and makeups must be set whenever it is.
    const bool ramped = output.lowWeights != nullptr;
    if (output.right != nullptr)
    {
        if (ramped)
            applyGainsOn<Float4, true, true> (targets, lows, highs, numSamples, gains, output);
        else
            applyGainsOn<Float4, true, false> (targets, lows, highs, numSamples, gains, output);
    }
    else
    {
        if (ramped)
            applyGainsOn<Float4, false, true> (targets, lows, highs, numSamples, gains, output);
        else
            applyGainsOn<Float4, false, false> (targets, lows, highs, numSamples, gains, output);
    }
}
} // namespace DualBandDynamics
