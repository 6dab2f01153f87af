/*
 * Maps three preset names of an earlier release to the names they carry now.
 */
#include "presets/LegacyPresetName.h"

const std::array<LegacyPresetName, 3> legacyPresetNames { {
    { "Factory/07 Add the Peas", "Factory/07 Add the Peaks" },
    { "Hard limiter", "Factory/08 Hard limiter" },
    { "Soft-knee Dual Band Compression", "Factory/09 Soft-knee Dual Band Compression" },
} };
