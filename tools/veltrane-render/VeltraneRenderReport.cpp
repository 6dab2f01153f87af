/*
 * Gathers per-block levels and gain-change extremes during a render and paints them into an image.
 * addBlock() appends blocks in time order and merges short ones into bins of at least 10 ms.
 * draw() lays out a title, a level panel over the upper 60 percent and a gain-change panel below
 * it. It then fills one pixel column per stretch of time from the bins that overlap that stretch.
 * writePng() draws and encodes under a mutex shared by the whole process.
 */
#include "VeltraneRenderReport.h"

#include "lookandfeel/VeltranePalette.h"

#include <cmath>
#include <mutex>

namespace
{
// The level panel spans -60 to +6 dB; any value outside that range is drawn at the nearer edge.
constexpr float levelFloorDb = -60.0f;
constexpr float levelCeilingDb = 6.0f;

const juce::Colour inputColour { 0xff7d8f94 };
const juce::Colour outputColour { 0xffeef6f7 };
const juce::Colour gridColour { 0x30ffffff };
const juce::Colour textColour { 0xffc8d6d9 };

// Silence (-inf) and NaN land on the floor rather than producing an undefined coordinate.
float clampLevel (float db)
{
    return std::isfinite (db) ? juce::jlimit (levelFloorDb, levelCeilingDb, db) : levelFloorDb;
}

/** A step for axis marks that gives about `wanted` marks over `span`: 1, 2 or 5 times a power of 10. */
double niceStep (double span, int wanted)
{
    // For example, a 37 s span with 5 marks wanted gives raw 7.4 and power 1. The steps 1, 2 and 5
    // are too small, so the step is 10. The 1e-9 floor keeps log10 defined when the span is zero.
    const double raw = span / juce::jmax (1, wanted);
    const double power = std::pow (10.0, std::floor (std::log10 (juce::jmax (raw, 1.0e-9))));
    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

juce::String timeLabel (double seconds, double step)
{
    // Switches to minutes and seconds for coarse steps or late times, for example 605 s becomes
    // "10:05". Otherwise sub-second steps get one decimal ("2.5 s") and others none ("30 s").
    if (step >= 60.0 || seconds >= 600.0)
    {
        const auto whole = (int) std::round (seconds);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }
    return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
}

// Serialises drawing and PNG encoding across all reports, for example those of a batch's worker
// threads.
std::mutex drawing;
} // namespace

VeltraneRenderReport::VeltraneRenderReport (double rate)
    : sampleRate (rate)
{
}

void VeltraneRenderReport::addBlock (int frames, float inputLevelDb, float outputLevelDb, float lowestGainChangeDb, float highestGainChangeDb)
{
    // Blocks shorter than a bin are merged into it (their extremes kept), so that tiny blocks over a
    // long file cannot fill the memory: at most one entry per 10 ms.
    const auto binFrames = (juce::int64) std::ceil (sampleRate * 0.01);
    // Merges while the last bin is still shorter than a bin. A merged bin can therefore overrun
    // binFrames by up to one block, and blocks longer than a bin keep their own entry.
    if (! blocks.empty() && blocks.back().end - blocks.back().start < binFrames)
    {
        auto& b = blocks.back();
        b.end += frames;
        b.input = juce::jmax (b.input, inputLevelDb);
        b.output = juce::jmax (b.output, outputLevelDb);
        b.outputLow = juce::jmin (b.outputLow, outputLevelDb);
        b.gainLow = juce::jmin (b.gainLow, lowestGainChangeDb);
        b.gainHigh = juce::jmax (b.gainHigh, highestGainChangeDb);
    }
    else
    {
        // A new entry starts where the previous one ended; the block's output level seeds both its
        // highest and its lowest output.
        blocks.push_back ({ totalFrames, totalFrames + frames, inputLevelDb, outputLevelDb, outputLevelDb, lowestGainChangeDb, highestGainChangeDb });
    }
    totalFrames += frames;
}

juce::Image VeltraneRenderReport::draw (const juce::String& title, int width, int height) const
{
    // Enforces a minimum of 200 by 150 pixels so that the panels keep a positive size after
    // margins and axes.
    width = juce::jmax (200, width);
    height = juce::jmax (150, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (VeltranePalette::background);

    const float margin = 12.0f, axisWidth = 52.0f, titleHeight = 44.0f, timeAxisHeight = 22.0f;
    auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (margin);

    g.setColour (textColour);
    g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
    g.drawFittedText (title, area.removeFromTop (titleHeight).toNearestInt(), juce::Justification::topLeft, 2, 0.8f);

    auto plots = area.withTrimmedLeft (axisWidth);
    const auto timeAxis = plots.removeFromBottom (timeAxisHeight);
    const auto levels = plots.removeFromTop (plots.getHeight() * 0.6f).withTrimmedBottom (8.0f);
    const auto gains = plots.withTrimmedTop (8.0f);

    // The gain panel's range: at least +-6 dB, wider when the file needs it, symmetric.
    float widestGain = 6.0f;
    for (const auto& b : blocks)
        if (std::isfinite (b.gainLow) && std::isfinite (b.gainHigh))
            widestGain = juce::jmax (widestGain, std::abs (b.gainLow), std::abs (b.gainHigh));
    // Rounded up to a multiple of 6 dB and capped at 60, so a file reaching 13 dB gets a range of
    // 18 dB.
    widestGain = juce::jmin (60.0f, (float) (std::ceil (widestGain / 6.0f) * 6.0f));

    const auto levelY = [&levels] (float db)
    { return juce::jmap (clampLevel (db), levelFloorDb, levelCeilingDb, levels.getBottom(), levels.getY()); };
    const auto gainY = [&gains, widestGain] (float db)
    { return juce::jmap (juce::jlimit (-widestGain, widestGain, db), -widestGain, widestGain, gains.getBottom(), gains.getY()); };

    for (const auto& panel : { levels, gains })
    {
        g.setColour (VeltranePalette::inset);
        g.fillRect (panel);
    }

    // Grid and dB labels.
    g.setFont (juce::FontOptions (11.0f));
    // Lines every 6 dB from +6 down to -60. Labels appear only at multiples of 12 (0, -12 and so
    // on), so +6 has a line but no label.
    for (float db = levelCeilingDb; db >= levelFloorDb; db -= 6.0f)
    {
        const float y = levelY (db);
        g.setColour (db == 0.0f ? gridColour.withMultipliedAlpha (2.0f) : gridColour);
        g.drawHorizontalLine ((int) y, levels.getX(), levels.getRight());
        if ((int) db % 12 == 0)
        {
            g.setColour (textColour);
            g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (levels.getX() - axisWidth, y - 7.0f, axisWidth - 6.0f, 14.0f), juce::Justification::centredRight);
        }
    }
    const float gainStep = widestGain > 24.0f ? 12.0f : 6.0f;
    for (float db = -widestGain; db <= widestGain; db += gainStep)
    {
        const float y = gainY (db);
        g.setColour (db == 0.0f ? gridColour.withMultipliedAlpha (2.5f) : gridColour);
        g.drawHorizontalLine ((int) y, gains.getX(), gains.getRight());
        g.setColour (textColour);
        g.drawText ((db > 0.0f ? "+" : "") + juce::String ((int) db) + " dB", juce::Rectangle<float> (gains.getX() - axisWidth, y - 7.0f, axisWidth - 6.0f, 14.0f), juce::Justification::centredRight);
    }

    // Time axis.
    const double duration = juce::jmax (getDurationSeconds(), 1.0e-3);
    // Asks for about one time mark per 110 pixels of width, and never fewer than two.
    const double step = niceStep (duration, juce::jmax (2, (int) (levels.getWidth() / 110.0f)));
    for (double t = 0.0; t <= duration + 1.0e-9; t += step)
    {
        const float x = levels.getX() + (float) (t / duration) * levels.getWidth();
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, levels.getY(), levels.getBottom());
        g.drawVerticalLine ((int) x, gains.getY(), gains.getBottom());
        g.setColour (textColour);
        g.drawText (timeLabel (t, step), juce::Rectangle<float> (x - 40.0f, timeAxis.getY() + 4.0f, 80.0f, 14.0f), juce::Justification::centred);
    }

    // One column per pixel: the extremes of the blocks that overlap its stretch of time (one block
    // may cover many columns of a short file, a column many blocks of a long one).
    const int columns = (int) levels.getWidth();
    if (! blocks.empty() && columns > 0)
    {
        size_t next = 0;
        for (int column = 0; column < columns; ++column)
        {
            const auto columnStart = (juce::int64) std::floor ((double) column / columns * (double) totalFrames);
            // Every column covers at least one frame, so even when there are fewer frames than
            // columns, each column still meets a block.
            const auto columnEnd = juce::jmax (columnStart + 1, (juce::int64) std::ceil ((double) (column + 1) / columns * (double) totalFrames));
            // Column starts only grow, so next never moves back; the whole pass is linear in
            // columns plus blocks.
            while (next < blocks.size() && blocks[next].end <= columnStart)
                ++next;
            float inHigh = levelFloorDb, outLow = levelCeilingDb, outHigh = levelFloorDb;
            // Gain extremes start at 0, so each bar is drawn from the zero line, and a column with
            // only non-finite gains draws no gain bar.
            float gainLow = 0.0f, gainHigh = 0.0f;
            bool any = false;
            for (size_t k = next; k < blocks.size() && blocks[k].start < columnEnd; ++k)
            {
                const auto& b = blocks[k];
                inHigh = juce::jmax (inHigh, clampLevel (b.input));
                outLow = juce::jmin (outLow, clampLevel (b.outputLow));
                outHigh = juce::jmax (outHigh, clampLevel (b.output));
                if (std::isfinite (b.gainLow) && std::isfinite (b.gainHigh))
                {
                    gainLow = juce::jmin (gainLow, b.gainLow);
                    gainHigh = juce::jmax (gainHigh, b.gainHigh);
                }
                any = true;
            }
            // Columns past the last block's end stay empty.
            if (! any)
                continue;

            const float x = levels.getX() + (float) column;
            g.setColour (inputColour.withAlpha (0.55f));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, levelY (inHigh), x + 1.0f, levels.getBottom()));
            g.setColour (outputColour);
            // The output is drawn as a band from its lowest to its highest level, padded by 0.75
            // px, so a steady level still shows as a visible line.
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, levelY (outHigh) - 0.75f, x + 1.0f, levelY (outLow) + 0.75f));

            const float zero = gainY (0.0f);
            // A boost is drawn upward from zero and a cut downward. A column that holds both draws
            // both bars.
            if (gainHigh > 0.0f)
            {
                g.setColour (VeltranePalette::cyan);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, gainY (gainHigh), x + 1.0f, zero));
            }
            if (gainLow < 0.0f)
            {
                g.setColour (VeltranePalette::amber);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, zero, x + 1.0f, gainY (gainLow)));
            }
        }
    }

    // Legends in the panels' corners.
    g.setFont (juce::FontOptions (12.0f));
    auto legend = levels.reduced (8.0f).removeFromTop (16.0f);
    g.setColour (inputColour);
    g.drawText ("input level", legend.removeFromLeft (80.0f), juce::Justification::centredLeft);
    g.setColour (outputColour);
    g.drawText ("output level", legend.removeFromLeft (90.0f), juce::Justification::centredLeft);
    auto gainLegend = gains.reduced (8.0f).removeFromTop (16.0f);
    g.setColour (VeltranePalette::cyan);
    g.drawText ("gain change: boost", gainLegend.removeFromLeft (120.0f), juce::Justification::centredLeft);
    g.setColour (VeltranePalette::amber);
    g.drawText ("cut", gainLegend.removeFromLeft (40.0f), juce::Justification::centredLeft);
    return image;
}

bool VeltraneRenderReport::writePng (const juce::String& title, juce::OutputStream& stream, int width, int height) const
{
    // The lock is held through both drawing and encoding.
    const std::lock_guard<std::mutex> lock (drawing);
    const auto image = draw (title, width, height);
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}
