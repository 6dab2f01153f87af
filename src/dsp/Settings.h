#pragma once

namespace DualBandDynamics
{
/**
    The settings of the dual-band dynamics engine as it reads them once per block, in the host's
    parameter order.

    Values are the parameters' plain values (Hz, dB, ms, ratio, percent) as the host holds them,
    neither bounded nor smoothed: the engine bounds what it needs to. The caller replaces a
    non-finite value by the parameter's default before it gets here. Each two-position choice or
    switch is on when its raw value is above 0.5. Plain value type; any thread.
*/
struct Settings
{
    float crossoverHz = 220.0f;
    float bandFocus = 0.0f; ///< -1 (low band only) .. 1 (high band only)
    float thresholdDb = -18.0f;
    bool up = false; ///< direction: "DOWN" or "UP"
    bool fishy = false; ///< mode: "NORMAL" or "FISHY"
    float ratio = 3.0f;
    float kneeDb = 6.0f;
    float makeupPercent = 100.0f;
    float attackMs = 12.0f;
    float releaseMs = 160.0f;
    float lookaheadMs = 0.0f;
    float wet = 1.0f; ///< 0 (dry) .. 1 (processed)
    bool expand = false; ///< dynamics shape: "COMPRESS" or "EXPAND"
    bool stereoLink = true;
    bool clip = true;
    bool midSide = false; ///< stereo mode: "L/R" or "M/S" (a mono block ignores it)
    bool externalKey = false; ///< detect from the key signal given to process(), when there is one
    bool delta = false; ///< output only what the processing changes: (processed - dry) × wet
};
} // namespace DualBandDynamics
