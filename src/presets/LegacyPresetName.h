#pragma once

#include <array>

/**
    A preset name of an earlier release and the name it has now.

    Read on the message thread when a state block is restored (a stored legacy name becomes its
    current name) and once when the preset manager is built (files stored under a legacy name are
    moved to the current name). Constant data.
*/
struct LegacyPresetName
{
    const char* storedName;
    const char* currentName;
};

/** The three renamed presets, in the order in which their files are moved. */
extern const std::array<LegacyPresetName, 3> legacyPresetNames;
