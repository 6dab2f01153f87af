#include "dsp/MeterBallisticsUpdate.h"

#include <algorithm>
#include <cmath>

namespace DualBandDynamics
{
float MeterBallisticsUpdate::toDb (float magnitude) noexcept
{
    // An infinite or NaN measurement (from non-finite audio) counts as no signal, so that the
    // smoothing states never take a value they cannot leave again.
    if (! (magnitude > 0.0f) || ! std::isfinite (magnitude))
        return -100.0f;
    return std::max (20.0f * std::log10 (magnitude), -100.0f);
}

void MeterBallisticsUpdate::apply (MeterBallistics& meter, float rms, float peak, float dtSeconds) noexcept
{
    const float rmsDb = toDb (rms);
    const float peakDb = toDb (peak);

    if (dtSeconds > 0.0f)
    {
        const float tau = rmsDb > meter.levelState ? 0.03f : 0.28f;
        meter.levelState = rmsDb + (meter.levelState - rmsDb) * std::exp (-dtSeconds / tau);
    }

    const float candidate = std::max (peakDb, meter.levelState);
    if (candidate >= meter.peakState)
    {
        meter.peakState = candidate;
        meter.holdSeconds = 1.0f;
    }
    else
    {
        meter.holdSeconds -= dtSeconds;
        if (meter.holdSeconds <= 0.0f)
            meter.peakState = std::max (meter.peakState - 30.0f * dtSeconds, meter.levelState);
    }

    meter.levelDb.exchange (meter.levelState);
    meter.peakDb.exchange (meter.peakState);
}
} // namespace DualBandDynamics
