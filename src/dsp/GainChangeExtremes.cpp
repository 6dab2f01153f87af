/*
 * Keeps the lowest and highest gain change between takes in one 64-bit atomic word. add widens the
 * packed pair by compare-exchange on the audio thread, and take swaps in the empty pair (none,
 * -none) and unpacks what it held. pack and unpack copy float bits with memcpy, so the atomic
 * holds raw bits.
 */
#include "dsp/GainChangeExtremes.h"

#include <algorithm>
#include <cstring>

namespace DualBandDynamics
{
std::uint64_t GainChangeExtremes::pack (float lowest, float highest) noexcept
{
    std::uint32_t low = 0, high = 0;
    std::memcpy (&low, &lowest, sizeof (low));
    std::memcpy (&high, &highest, sizeof (high));
    return (std::uint64_t) low | ((std::uint64_t) high << 32);
}

void GainChangeExtremes::unpack (std::uint64_t bits, float& lowest, float& highest) noexcept
{
    const auto low = (std::uint32_t) bits;
    const auto high = (std::uint32_t) (bits >> 32);
    std::memcpy (&lowest, &low, sizeof (lowest));
    std::memcpy (&highest, &high, sizeof (highest));
}

void GainChangeExtremes::add (float gainChangeDb) noexcept
{
    // A NaN is unequal to itself, so this drops it.
    if (! (gainChangeDb == gainChangeDb))
        return;

    // The compare-exchange only fails when the reader took the pair in between; the loop then
    // widens the fresh one.
    auto current = extremes.load (std::memory_order_relaxed);
    for (;;)
    {
        float lowest = 0.0f, highest = 0.0f;
        unpack (current, lowest, highest);
        // A value already inside the range writes nothing. Right after a take, lowest is 1e30 and
        // highest -1e30, so any value lies outside and becomes both ends.
        if (gainChangeDb >= lowest && gainChangeDb <= highest)
            return;

        const auto widened = pack (std::min (lowest, gainChangeDb), std::max (highest, gainChangeDb));
        if (extremes.compare_exchange_weak (current, widened, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

GainChangeExtremes::Range GainChangeExtremes::take() noexcept
{
    Range range;
    unpack (extremes.exchange (pack (none, -none), std::memory_order_acquire), range.lowestDb, range.highestDb);
    // A lowest still equal to none means no add widened the pair.
    range.valid = range.lowestDb != none;
    return range;
}
} // namespace DualBandDynamics
