// The unlinked passes on Float8. This file is compiled with AVX flags (see CMakeLists.txt), and its
// functions are only called where DSP::Simd::AvxSupport::isAvailable() said yes. Everything it
// takes from the shared headers is always inlined, so no AVX copy of a shared function is emitted
// here for the linker to pick for code that runs elsewhere.

#include "dsp/UnlinkedDynamicsPasses.h"

namespace DualBandDynamics
{
#if VELTRANE_AVX_KERNELS
using DSP::Simd::Float4;
using DSP::Simd::Float8;

void UnlinkedDynamicsPasses::computeTargetsAvx (const GainComputer& curve, const Float4* lows, const Float4* highs, int numSamples, bool stereo, Meters& meters, Float4* targets) noexcept
{
    if (stereo)
        computeTargetsOn<Float8, true> (curve, lows, highs, numSamples, meters, targets);
    else
        computeTargetsOn<Float8, false> (curve, lows, highs, numSamples, meters, targets);
}

void UnlinkedDynamicsPasses::applyGainsAvx (const Float4* targets, const Float4* lows, const Float4* highs, int numSamples, Float4& gains, const Output& output) noexcept
{
    const bool ramped = output.lowWeights != nullptr;
    if (output.right != nullptr)
    {
        if (ramped)
            applyGainsOn<Float8, true, true> (targets, lows, highs, numSamples, gains, output);
        else
            applyGainsOn<Float8, true, false> (targets, lows, highs, numSamples, gains, output);
    }
    else
    {
        if (ramped)
            applyGainsOn<Float8, false, true> (targets, lows, highs, numSamples, gains, output);
        else
            applyGainsOn<Float8, false, false> (targets, lows, highs, numSamples, gains, output);
    }
}
#endif
} // namespace DualBandDynamics
