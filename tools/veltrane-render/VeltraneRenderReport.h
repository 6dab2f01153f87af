#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The picture --report writes beside an output: the input level, the output level and the gain
    change over the whole file, one value set per processed block, with the settings in the title.

    The renderer adds each block's meter values as it goes (the DRY and WET meters' levels, and the
    smallest and largest gain change the processor published during the block); draw() then paints
    a software image: a level panel (dB, input in grey, output in white) above a gain-change panel
    (boost above the 0 dB line in cyan, cut below it in amber), a time axis in seconds or minutes,
    and the title. Each pixel column shows the extremes of the blocks it covers, so a short
    excursion stays visible however long the file is. No display is needed.

    Collecting is used on one thread; drawing on any (draws are serialised, since JUCE's font
    caches are shared).
*/
class VeltraneRenderReport
{
public:
    explicit VeltraneRenderReport (double sampleRate);

    void addBlock (int frames, float inputLevelDb, float outputLevelDb, float lowestGainChangeDb, float highestGainChangeDb);

    /** The picture, width by height pixels (at least 200 by 150). */
    juce::Image draw (const juce::String& title, int width, int height) const;

    /** The picture as PNG bytes; false when it could not be encoded. */
    bool writePng (const juce::String& title, juce::OutputStream& stream, int width = 1400, int height = 600) const;

    double getDurationSeconds() const { return (double) totalFrames / sampleRate; }

private:
    struct Block
    {
        juce::int64 start, end;
        float input, output, outputLow, gainLow, gainHigh; ///< input and output: the highest level
    };

    double sampleRate;
    juce::int64 totalFrames = 0;
    std::vector<Block> blocks;
};
