/*
 * Keeps a ring of fixed-length time columns. advance() turns the clock into column slots by
 * counting whole columnMs steps from newestStartMs, and resets and fills each slot it reaches with
 * the tick's levels and gain range. `newest` is the ring index of the latest column: column()
 * reads back by age from it, and newestColumnFraction() reports how much of its time has passed,
 * for scrolling.
 */
#include "components/VeltraneGainHistory.h"

#include <algorithm>
#include <cmath>

void VeltraneGainHistory::fill (Column& c, float inputDb, float outputDb, DualBandDynamics::GainChangeExtremes::Range gain) noexcept
{
    // Levels are overwritten, so the last tick in a column wins; only the gain range widens across
    // ticks.
    c.inputDb = inputDb;
    c.outputDb = outputDb;
    // An invalid range leaves the column's gain range and hasGain as they were.
    if (! gain.valid)
        return;

    c.lowestGainDb = c.hasGain ? std::min (c.lowestGainDb, gain.lowestDb) : gain.lowestDb;
    c.highestGainDb = c.hasGain ? std::max (c.highestGainDb, gain.highestDb) : gain.highestDb;
    c.hasGain = true;
}

void VeltraneGainHistory::advance (double nowMs, float inputDb, float outputDb, DualBandDynamics::GainChangeExtremes::Range gain) noexcept
{
    if (! std::isfinite (nowMs))
        return;

    if (! started || nowMs < newestStartMs)
    {
        // The first tick, or a clock that went back: start again from here.
        clear();
        started = true;
        newestStartMs = nowMs;
        fill (columns[(size_t) newest], inputDb, outputDb, gain);
        return;
    }

    // Example: newestStartMs 0 and nowMs 70 give floor (70 / 33.33) = 2 new columns. newestStartMs
    // moves to 66.67 and keeps the 3.33 ms remainder, so the columns stay on the clock grid.
    const double passed = std::floor ((nowMs - newestStartMs) / columnMs);
    if (passed < 1.0)
    {
        fill (columns[(size_t) newest], inputDb, outputDb, gain);
        return;
    }

    // Every column this tick reaches into gets the same values: nothing says when within the
    // missed time the extremes happened.
    const int newColumns = (int) std::min (passed, (double) numColumns);
    for (int i = 0; i < newColumns; ++i)
    {
        newest = (newest + 1) % numColumns;
        auto& c = columns[(size_t) newest];
        c = Column {};
        fill (c, inputDb, outputDb, gain);
    }
    newestStartMs += passed * columnMs;
}

const VeltraneGainHistory::Column& VeltraneGainHistory::column (int age) const noexcept
{
    const int clamped = std::clamp (age, 0, numColumns - 1);
    return columns[(size_t) ((newest - clamped + numColumns) % numColumns)];
}

float VeltraneGainHistory::newestColumnFraction (double nowMs) const noexcept
{
    if (! started)
        return 0.0f;
    return (float) std::clamp ((nowMs - newestStartMs) / columnMs, 0.0, 1.0);
}

void VeltraneGainHistory::clear() noexcept
{
    columns.fill (Column {});
    newest = 0;
    started = false;
}
