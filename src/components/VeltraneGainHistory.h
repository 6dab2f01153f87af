#pragma once

#include "dsp/GainChangeExtremes.h"

#include <array>

/**
    The last six seconds of the input level, the output level and the gain change, as the history
    view of the transfer display draws them: 180 columns, one for each 1/30 s, the newest last.

    The window owns one and advances it on every timer tick with the meters' levels and the gain
    change extremes it took from the audio thread; the columns follow the clock, not the ticks, so
    the view scrolls at a steady pace however the ticks fall. A tick within the newest column's
    time widens that column; a late tick fills every column it missed. Fixed size, nothing
    allocates. Message thread only.
*/
class VeltraneGainHistory
{
public:
    static constexpr int numColumns = 180;
    static constexpr double columnMs = 1000.0 / 30.0;

    /** One column: levels in dB, and the range the gain change (dB) took during it. */
    struct Column
    {
        float inputDb = -100.0f;
        float outputDb = -100.0f;
        float lowestGainDb = 0.0f;
        float highestGainDb = 0.0f;
        bool hasGain = false; ///< false for a column with no processed block (or before the start)
    };

    /** Brings the history to the time nowMs (a steady millisecond clock): new columns for the time
        passed, with these levels and gain change extremes. The first call only starts the clock
        and fills the newest column. */
    void advance (double nowMs, float inputDb, float outputDb, DualBandDynamics::GainChangeExtremes::Range gain) noexcept;

    /** The column `age` columns before the newest (0 is the newest), 0 .. numColumns - 1. */
    const Column& column (int age) const noexcept;

    /** How far the time has moved into the newest column, 0 .. 1 (for smooth scrolling). */
    float newestColumnFraction (double nowMs) const noexcept;

    /** Empties the history. */
    void clear() noexcept;

private:
    void fill (Column& c, float inputDb, float outputDb, DualBandDynamics::GainChangeExtremes::Range gain) noexcept;

    std::array<Column, numColumns> columns {};
    int newest = 0;
    double newestStartMs = 0.0;
    bool started = false;
};
