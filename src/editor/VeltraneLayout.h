#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/**
    The table of named rectangles that places the editor's dynamics controls, meters and displays on
    the design canvas of 1112 by 424 units, the fixed rectangles of the header row, and the rule by
    which design units become pixels.

    The editor assigns makeDefault() to its `layout` once while it is built and scales every entry by
    its current scale factor in resized(); the header row (the preset bar's parts and the update
    button) is placed from makeHeader(). Plain functions without state; any thread.
*/
struct VeltraneLayout
{
    /** Names compare as framework strings (code-point order). */
    using Table = std::map<juce::String, juce::Rectangle<int>>;

    /** Width of the design canvas. */
    static constexpr int designWidth = 1112;
    /** Height of the design canvas. */
    static constexpr int designHeight = 424;

    /** The 25 default rectangles in design units, built fresh on every call: the 23 of the first
        release and, in the gap of the switch row between stereo link and soft clip, "stereo mode"
        and "external key". */
    static Table makeDefault();

    /** The eight header rectangles in design units, built fresh on every call: "previous preset",
        "preset display", "next preset", "save preset", "init preset", "preset actions", "delta"
        (the DELTA button, right of the preset buttons) and "update" (right of DELTA, so that the
        update notice never covers it). They are not part of the editable table. */
    static Table makeHeader();

    /** A design value in pixels: juce::roundToInt of the single-precision product (halves to even). */
    static int scaled (int designValue, float scale) noexcept;

    /** A design rectangle in pixels; x, y, width and height are scaled and rounded separately. */
    static juce::Rectangle<int> scaled (juce::Rectangle<int> designRectangle, float scale) noexcept;

    /** The scale factor of an editor of this size: the smaller of width / 1112 and height / 424. */
    static float scaleForSize (int width, int height) noexcept;
};
