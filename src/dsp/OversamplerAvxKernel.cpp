#include "dsp/OversamplerAvxKernel.h"

#include "dsp/StereoSimdHalfband.h"

// The parts of the kernel that read the stages' framework arrays, compiled with the ordinary flags;
// processStages() lives in OversamplerAvxKernelAvx.cpp, the file built with AVX flags, which includes
// nothing of the framework (an AVX copy of a shared inline function or of a static initialiser there
// could run on a processor without AVX).
namespace DualBandDynamics
{
bool OversamplerAvxKernel::fits (const StereoSimdHalfband& stage1, const StereoSimdHalfband& stage2) noexcept
{
    const auto has = [] (const StereoSimdHalfband& h, int upDirect, int upCount, int downDirect, int downCount)
    {
        return h.upDirectCount == upDirect && h.upCoefficients.size() == upCount && h.upState.size() == upCount
               && h.downDirectCount == downDirect && h.downCoefficients.size() == downCount && h.downState.size() == downCount;
    };
    return has (stage1, 4, 7, 3, 6) && has (stage2, 3, 5, 2, 4);
}

void OversamplerAvxKernel::process (StereoSimdHalfband& stage1,
    StereoSimdHalfband& stage2,
    float* left,
    float* right,
    float* dryLeft,
    float* dryRight,
    int numSamples) noexcept
{
    const auto arraysOf = [] (StereoSimdHalfband& h)
    {
        return Stage { h.upCoefficients.getRawDataPointer(), h.upState.getRawDataPointer(), h.downCoefficients.getRawDataPointer(), h.downState.getRawDataPointer(), &h.downDelay };
    };
    float* const signals[] = { left, right, dryLeft, dryRight };
    processStages (arraysOf (stage1), arraysOf (stage2), signals, numSamples);
}
} // namespace DualBandDynamics
