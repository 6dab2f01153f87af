/*
 * Resets and checks one band's linked gain record; reset() leaves the ballistics coefficients in
 * place for the next block's setup.
 */
#include "dsp/BandGainState.h"

#include <cmath>

namespace DualBandDynamics
{
void BandGainState::reset() noexcept
{
    correction = 0.0f;
    gain = 0.0f;
    correctionValid = false;
}

bool BandGainState::isFinite() const noexcept
{
    return std::isfinite (correction) && std::isfinite (gain);
}
} // namespace DualBandDynamics
