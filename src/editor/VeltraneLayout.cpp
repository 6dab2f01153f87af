/*
 * Holds the editor's named rectangles in design units and the arithmetic that turns them into
 * pixels. makeDefault and makeHeader each build a new map on every call, so changes to a returned
 * table never reach later calls; scaled rounds single values or rectangles, and scaleForSize picks
 * the factor.
 */
#include "editor/VeltraneLayout.h"

VeltraneLayout::Table VeltraneLayout::makeDefault()
{
    // The switch row at y 96 runs without gaps from 192 to 1100. Knob rows start at y 156 and 292
    // and both end at 404, level with the bottoms of the meters and the transfer display.
    return {
        { "canvas", { 0, 0, 1112, 424 } },
        { "dynamics panel", { 20, 76, 1072, 336 } },
        { "low meter", { 28, 156, 52, 248 } },
        { "high meter", { 84, 156, 52, 248 } },
        { "low/high", { 144, 156, 92, 112 } },
        { "threshold", { 240, 156, 92, 112 } },
        { "ratio", { 336, 156, 92, 112 } },
        { "knee", { 432, 156, 92, 112 } },
        { "makeup", { 528, 156, 92, 112 } },
        { "transfer", { 624, 156, 240, 248 } },
        { "gain meter", { 868, 156, 104, 248 } },
        { "input meter", { 976, 156, 52, 248 } },
        { "output meter", { 1032, 156, 52, 248 } },
        { "crossover", { 144, 292, 92, 112 } },
        { "attack", { 240, 292, 92, 112 } },
        { "release", { 336, 292, 92, 112 } },
        { "look ahead", { 432, 292, 92, 112 } },
        { "wet/dry", { 528, 292, 92, 112 } },
        { "shape", { 192, 96, 136, 40 } },
        { "direction", { 328, 96, 136, 40 } },
        { "mode", { 464, 96, 136, 40 } },
        { "stereo link", { 600, 96, 136, 40 } },
        { "soft clip", { 952, 96, 148, 40 } },
        // Added later, in the gap of the switch row between stereo link and soft clip.
        { "stereo mode", { 736, 96, 108, 40 } },
        { "external key", { 844, 96, 108, 40 } },
    };
}

VeltraneLayout::Table VeltraneLayout::makeHeader()
{
    // "update" starts at 887, after DELTA ends at 871, and is 25 high instead of 30.
    return {
        { "previous preset", { 307, 20, 42, 30 } },
        { "preset display", { 354, 20, 220, 30 } },
        { "next preset", { 579, 20, 42, 30 } },
        { "save preset", { 629, 20, 62, 30 } },
        { "init preset", { 699, 20, 54, 30 } },
        { "preset actions", { 761, 20, 44, 30 } },
        { "delta", { 813, 20, 58, 30 } },
        { "update", { 887, 20, 142, 25 } },
    };
}

int VeltraneLayout::scaled (int designValue, float scale) noexcept
{
    // The product in single precision; roundToInt takes exact halves to the even neighbour.
    const float product = (float) designValue * scale;
    return juce::roundToInt (product);
}

juce::Rectangle<int> VeltraneLayout::scaled (juce::Rectangle<int> r, float scale) noexcept
{
    // Rounding each value alone can move edges, e.g. x 1, width 1 at scale 1.5 gives x 2, width 2,
    // right edge 4, where a scaled right edge 2 would be 3.
    return { scaled (r.getX(), scale), scaled (r.getY(), scale), scaled (r.getWidth(), scale), scaled (r.getHeight(), scale) };
}

float VeltraneLayout::scaleForSize (int width, int height) noexcept
{
    // No clamping here. A 2224 by 600 window gives min(1.415, 2.0) = 1.415, so height limits the
    // scale, and zero height gives 0.
    return juce::jmin ((float) height / (float) designHeight, (float) width / (float) designWidth);
}
