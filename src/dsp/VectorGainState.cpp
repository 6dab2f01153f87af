/*
 * Clears the four detectors' gains and corrections and checks their lanes.
 */
#include "dsp/VectorGainState.h"

namespace DualBandDynamics
{
using DSP::Simd::Float4;

void VectorGainState::reset() noexcept
{
    correction = Float4();
    gain = Float4();
    correctionValid = false;
}

bool VectorGainState::isFinite() const noexcept
{
    // signBits takes one bit per lane of the combined mask; 0xf means all four lanes passed.
    return Float4::signBits (Float4::bitAnd (Float4::isFinite (correction), Float4::isFinite (gain))) == 0xf;
}
} // namespace DualBandDynamics
