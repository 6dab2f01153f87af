#pragma once

namespace DualBandDynamics
{
/**
        Coefficients of one fourth-order Linkwitz-Riley crossover: a second-order Butterworth
        low-pass and high-pass section (each applied twice), normalised so that a0 = 1.

        The engine holds one record for its detector crossover and one for its audio-path
        crossover and calls update() once per block, before the sample loop, on the audio thread.
        A fresh record passes the signal through (low-pass and high-pass b0 = 1, all else 0) and has
        no cut-off yet (-1), so the first update always computes coefficients.
    */
struct CrossoverCoefficients
{
    /** Lowest and highest cut-off in Hz; update() clamps to them. */
    static constexpr float minimumCutoff = 20.0f;
    static constexpr float maximumCutoff = 2000.0f;

    /** Back to the pass-through coefficients with no cut-off. */
    void reset() noexcept;

    /** Forgets the cut-off so that the next update() computes coefficients; keeps them until then. */
    void invalidate() noexcept { cutoff = -1.0f; }

    /** Recomputes the coefficients for crossoverHz (clamped to 20..2000 Hz) at sampleRate, unless
            the clamped value lies within 0.001 Hz of the stored cut-off. Returns true when it did. */
    bool update (float crossoverHz, double sampleRate) noexcept;

    float cutoff = -1.0f; ///< Hz the coefficients belong to; -1 before the first update

    float lowB0 = 1.0f, lowB1 = 0.0f, lowB2 = 0.0f, lowA1 = 0.0f, lowA2 = 0.0f;
    float highB0 = 1.0f, highB1 = 0.0f, highB2 = 0.0f, highA1 = 0.0f, highA2 = 0.0f;
};
} // namespace DualBandDynamics
