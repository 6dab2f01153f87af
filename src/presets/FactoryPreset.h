#pragma once

#include <array>
#include <cstddef>

/**
    One row of the built-in preset table: a name beginning with "Factory/" and the plain values of the
    fifteen parameters, value i belonging to `parameterIds` entry i.

    The table is constant data that exists for the whole run. The preset manager reads it (on the
    message thread) to list, recognise and apply the built-in presets; nothing writes to it.
*/
struct FactoryPreset
{
    static constexpr size_t numValues = 15;

    const char* name;
    std::array<float, numValues> values;
};

/** The fifteen parameter identifiers in host order: the column order of every factory preset. */
extern const std::array<const char*, FactoryPreset::numValues> parameterIds;

/** The nine built-in presets, in list order. */
extern const std::array<FactoryPreset, 9> factoryPresets;
