#include "dsp/GainChangeExtremes.h"

namespace DualBandDynamics
{
void GainChangeExtremes::add (float gainChangeDb) noexcept
{
    if (! (gainChangeDb == gainChangeDb))
        return;

    // Each compare-exchange only fails when the reader took the value in between; the loop then
    // compares with the fresh start.
    float current = lowest.load (std::memory_order_relaxed);
    while (gainChangeDb < current && ! lowest.compare_exchange_weak (current, gainChangeDb, std::memory_order_release, std::memory_order_relaxed))
    {
    }

    current = highest.load (std::memory_order_relaxed);
    while (gainChangeDb > current && ! highest.compare_exchange_weak (current, gainChangeDb, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

GainChangeExtremes::Range GainChangeExtremes::take() noexcept
{
    Range range;
    range.lowestDb = lowest.exchange (none, std::memory_order_acquire);
    range.highestDb = highest.exchange (-none, std::memory_order_acquire);

    // A value added between the two exchanges reaches only the second of them.
    if (range.lowestDb == none)
        range.lowestDb = range.highestDb;
    if (range.highestDb == -none)
        range.highestDb = range.lowestDb;
    range.valid = range.lowestDb != none && range.highestDb != -none;
    return range;
}
} // namespace DualBandDynamics
