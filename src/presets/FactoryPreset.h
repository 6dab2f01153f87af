#pragma once

#include "presets/VeltraneParameters.h"

#include <array>
#include <cstddef>

/**
    One row of the built-in preset table: a name beginning with "Factory/" and the plain values of the
    fifteen parameters every preset file holds, in host order, value i belonging to the parameter
    VeltraneParameters::all[i]. The parameters after them keep their defaults in a built-in preset.

    The table is constant data that exists for the whole run. The preset manager reads it (on the
    message thread) to list, recognise and apply the built-in presets; nothing writes to it.
*/
struct FactoryPreset
{
    static constexpr size_t numValues = VeltraneParameters::numAlwaysStored;

    const char* name;
    std::array<float, numValues> values;
};

/** The nine built-in presets, in list order. */
extern const std::array<FactoryPreset, 9> factoryPresets;
