#pragma once

#include <atomic>

namespace DualBandDynamics
{
/**
    The smallest and the largest gain change published since a reader last took them, so that a
    reader that looks less often than blocks are processed still sees every excursion that lasted
    a block.

    One writer (the audio thread: add) and one reader (the window: take). Both only use atomic
    loads, compare-exchanges and exchanges on two lock-free floats: neither waits for the other,
    nothing allocates. A value added while the reader takes can show up in this take and in the
    next one, but is never lost.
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

    std::atomic<float> lowest { none };
    std::atomic<float> highest { -none };

    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread must never wait");
};
} // namespace DualBandDynamics
