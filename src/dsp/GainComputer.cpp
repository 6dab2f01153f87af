#include "dsp/GainComputer.h"

#include <algorithm>

namespace DualBandDynamics
{
GainComputer GainComputer::fromParameters (float thresholdDb, float ratio, float kneeDb, bool expand, bool up) noexcept
{
    GainComputer g;
    g.threshold = thresholdDb;
    g.knee = kneeDb;
    g.halfKnee = kneeDb > 0.0f ? kneeDb / 2.0f : 0.0f;
    // Downward compression and upward expansion act above the threshold, the other two below it.
    g.aboveThreshold = (! expand && ! up) || (expand && up);
    if (expand)
    {
        g.slope = std::max (ratio - 1.0f, 0.0f);
        g.sign = g.aboveThreshold ? 1.0f : -1.0f;
    }
    else
    {
        g.slope = 1.0f - 1.0f / std::max (1.0f, ratio);
        g.sign = g.aboveThreshold ? -1.0f : 1.0f;
    }
    return g;
}
} // namespace DualBandDynamics
