#pragma once

#include <atomic>

/**
    The smoothed level and held peak of one meter, measured on the audio thread once per block and
    read by the editor's meters while they paint.

    The audio thread is the only writer. `levelDb` and `peakDb` are published with atomic exchanges,
    one value at a time; readers load them atomically and need no lock. The plain fields are the
    audio thread's own smoothing state behind them.

    Levels are in dB and floor at -100 dB.
*/
struct MeterBallistics
{
    std::atomic<float> levelDb { -100.0f }; ///< published smoothed RMS level
    std::atomic<float> peakDb { -100.0f }; ///< published peak-hold level

    float levelState = -100.0f; ///< smoothing state behind levelDb
    float peakState = -100.0f; ///< held peak behind peakDb
    float holdSeconds = 0.0f; ///< remaining hold time of the peak
};
