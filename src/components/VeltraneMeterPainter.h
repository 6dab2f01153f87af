#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Drawing shared by the level meter and the gain meter: the casing behind a meter, the well that
    holds the segments, and the lit and unlit LED segments.

    Called from the meters' paint methods on the message thread; stateless.
*/
struct VeltraneMeterPainter
{
    /** The casing of a W by H meter: shadow, body, dark and coloured edges and the top highlight. */
    static void drawCasing (juce::Graphics& g, float width, float height, juce::Colour edgeColour);

    /**
        The well whose top-left corner is at (x, y), 22 wide and h high: first its glow, an outline
        in glowColour 4.5 pixels beyond it on either side and 3 above and below, then the dark well
        with its black edge and the highlight along its top.
    */
    static void drawWell (juce::Graphics& g, float x, float y, float h, juce::Colour glowColour);

    /** A lit or unlit segment at (x, y, 16, h) in colour c (see below). */
    static void drawSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c, bool lit, bool withOutline);

    /** A lit segment at (x, y, 16, h) in colour c, with its two glow layers. Draws nothing when h <= 0. */
    static void drawLitSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c);

    /**
        An unlit segment at (x, y, 16, h); the level meter adds a faint outline in colour c.
        Draws nothing when h <= 0.
    */
    static void drawUnlitSegment (juce::Graphics& g, float x, float y, float h, juce::Colour c, bool withOutline);

    /** Width of every segment. */
    static constexpr float segmentWidth = 16.0f;
};
