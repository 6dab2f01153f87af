#pragma once

#include <atomic>
#include <cstdint>

namespace DualBandDynamics
{
/**
    The smallest and the largest gain change published since a reader last took them, so that a
    reader that looks less often than blocks are processed still sees every excursion that lasted
    a block.

    One writer (the audio thread: add) and one reader (the window: take). Both extremes live in one
    lock-free 64-bit atomic, widened by compare-exchange and taken by one exchange: neither side
    waits for the other, nothing allocates, and every value added belongs to exactly one take.
*/
class GainChangeExtremes
{
public:
    /** The extremes of one take; `valid` is false when nothing was added since the last take. */
    struct Range
    {
        float lowestDb = 0.0f;
        float highestDb = 0.0f;
        bool valid = false;
    };

    /** Widens the extremes to hold gainChangeDb (a value that is not a number is ignored). */
    void add (float gainChangeDb) noexcept;

    /** The extremes since the last take, and starts afresh. */
    Range take() noexcept;

private:
    static constexpr float none = 1.0e30f;

    /** Lowest and highest as the bits of two floats (lowest in the low half); "none added" is the
        pair (none, -none). */
    static std::uint64_t pack (float lowest, float highest) noexcept;
    static void unpack (std::uint64_t bits, float& lowest, float& highest) noexcept;

    std::atomic<std::uint64_t> extremes { pack (none, -none) };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must never wait");
};
} // namespace DualBandDynamics
