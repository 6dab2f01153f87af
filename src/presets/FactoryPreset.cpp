#include "presets/FactoryPreset.h"

// One column per parameter in host order (VeltraneParameters::all, from "crossover" to "clip"), as
// plain values: choices are entry indices, switches 0 (off) or 1 (on).
const std::array<FactoryPreset, 9> factoryPresets { {
    { "Factory/01 Dual Soft Compression",
        { 85.0f, 0.0f, -18.0f, 0.0f, 1.0f, 2.2f, 12.0f, 61.0f, 24.0f, 280.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f } },
    { "Factory/02 Dual Gnarly Compression",
        { 150.0f, 0.0f, -27.0f, 0.0f, 0.0f, 10.0f, 0.0f, 84.0f, 5.6f, 75.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f } },
    { "Factory/03 Single Vocal Leveller",
        { 20.0f, 1.0f, -24.0f, 0.0f, 1.0f, 2.5f, 10.0f, 100.0f, 18.0f, 360.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } },
    { "Factory/04 Dual Noise Gate",
        { 150.0f, 0.0f, -45.2f, 0.0f, 0.0f, 2.7f, 2.0f, 100.0f, 188.6f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } },
    { "Factory/05 Single Noise Gate",
        { 20.0f, 1.0f, -42.0f, 0.0f, 0.0f, 10.0f, 1.0f, 100.0f, 89.0f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } },
    { "Factory/06 Keep the Peaks",
        { 170.0f, 0.0f, -22.6f, 1.0f, 1.0f, 1.45f, 12.0f, 100.0f, 43.6f, 60.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f } },
    { "Factory/07 Add the Peaks",
        { 150.0f, 0.0f, -12.0f, 1.0f, 0.0f, 2.8f, 2.0f, 35.0f, 0.5f, 110.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f } },
    { "Factory/08 Hard limiter",
        { 20.0f, 1.0f, -3.0f, 0.0f, 0.0f, 20.0f, 0.0f, 100.0f, 1.0f, 31.0f, 5.0f, 1.0f, 0.0f, 0.0f, 1.0f } },
    { "Factory/09 Soft-knee Dual Band Compression",
        { 60.0f, 0.0f, -25.4f, 0.0f, 1.0f, 8.67f, 13.5f, 50.0f, 10.6f, 116.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f } },
} };
