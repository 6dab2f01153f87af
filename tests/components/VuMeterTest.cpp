/*
 * Renders a VU meter component into an image and checks its colours at positions derived from the
 * meter's design geometry. The fixture writes a level and a peak into slot 2 of its MeterValues,
 * builds a fresh meter on that slot and renders it at the requested size. Helpers in the anonymous
 * namespace turn segment indices and peak decibels into pixel rows. The tests cover how many
 * segments light and in which colour, the faint glow in the well, and the peak line and its pill.
 * They also cover the scale that appears only from the design width, and a meter too short for
 * segments.
 */
#include "components/ComponentRendering.h"
#include "components/VeltraneVuMeter.h"
#include "dsp/MeterValues.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

namespace
{
// Geometry of a meter at its design size of 52 by 248.
constexpr int meterWidth = 52;
constexpr int meterHeight = 248;
// 248 - 56 = 192 pixels, the height over which the -60 to +6 dB range is laid out.
constexpr float hh = meterHeight - 56.0f;
// The 16 segments share hh less 30 pixels: (192 - 30) / 16 = 10.125 pixels each, and the pitch
// adds a 2-pixel gap for 12.125.
constexpr float segmentHeight = (hh - 30.0f) / 16.0f;
constexpr float pitch = segmentHeight + 2.0f;
// 192 + 33 = 225, the bottom edge from which the segments stack upward.
constexpr float base = hh + 33.0f;
// 26 - 3 + 8 = 31, an x inside the segment column.
constexpr int columnCentreX = meterWidth / 2 - 3 + 8;

// For segment 1: 225 - 12.125 + 2 + 5.0625 = 219.94, truncated to row 219.
int segmentCentreY (int i)
{
    return (int) (base - (float) i * pitch + 2.0f + segmentHeight / 2.0f);
}

float peakLineY (float peakDb)
{
    // Maps -60 to +6 dB linearly onto hh, clamped at both ends; -6 dB lies 54 / 66 * 192 = 157.1
    // pixels up, at y 67.9, and 0 dB lies at y 50.5.
    return base - hh * juce::jlimit (0.0f, 1.0f, (peakDb + 60.0f) / 66.0f);
}

bool looksCyan (juce::Colour c) { return c.getBlue() > 190 && c.getGreen() > 160 && c.getRed() < 120; }
bool looksAmber (juce::Colour c) { return c.getRed() > 190 && c.getGreen() > 120 && c.getBlue() < 140; }
// Unlit allows a dim fill, as long as no channel reaches 90.
bool looksUnlit (juce::Colour c) { return ComponentRendering::maxChannel (c) < 90; }

struct VuMeterTest : ::testing::Test
{
    // Each call overwrites the level and peak of slot 2, the slot the meter is built to show, and
    // constructs a new meter before rendering it.
    juce::Image renderMeter (float levelDb, float peakDb, juce::Colour colour = VeltranePalette::cyan, int width = meterWidth, int height = meterHeight)
    {
        values.meters[2].levelDb = levelDb;
        values.meters[2].peakDb = peakDb;
        VeltraneVuMeter meter (values, 2, colour, "HIGH");
        return ComponentRendering::render (meter, width, height);
    }

    DualBandDynamics::MeterValues values;
};

struct SegmentCase
{
    const char* name;
    float levelDb;
    int litSegments; // segments 1..litSegments lit, the rest unlit
};

class VuMeterSegments : public VuMeterTest, public ::testing::WithParamInterface<SegmentCase>
{
};
} // namespace

// Segments above litSegments must be unlit. Lit segments 1 to 11 must be cyan and 12 to 16 amber,
// even though the meter itself is built amber. A peak of -100 dB clamps the peak line to the
// bottom.
TEST_P (VuMeterSegments, LightsSegmentsUpToTheLevelInCyanBelowMinus12AndAmberAbove)
{
    const auto param = GetParam();
    // An amber meter: the segment colours do not depend on the meter's own colour.
    const auto image = renderMeter (param.levelDb, -100.0f, VeltranePalette::amber);

    for (int i = 1; i <= 16; ++i)
    {
        SCOPED_TRACE ("segment " + std::to_string (i));
        const auto c = ComponentRendering::pixel (image, columnCentreX, segmentCentreY (i));
        if (i > param.litSegments)
            EXPECT_TRUE (looksUnlit (c)) << c.toDisplayString (true);
        else if (i <= 11)
            EXPECT_TRUE (looksCyan (c)) << c.toDisplayString (true);
        else
            EXPECT_TRUE (looksAmber (c)) << c.toDisplayString (true);
    }
}

// Each segment covers 66 / 16 = 4.125 dB, and segment n lights from -60 + n * 4.125 dB. Segment 1
// therefore needs -55.875 (-55.9 misses), -12 still lights only 11, segment 12 needs -10.5, and
// segment 16 needs +6. Levels of +6 and above light all 16.
INSTANTIATE_TEST_SUITE_P (Levels,
    VuMeterSegments,
    ::testing::Values (SegmentCase { "Silence", -100.0f, 0 },
        SegmentCase { "JustBelowFirst", -55.9f, 0 },
        SegmentCase { "FirstSegment", -55.875f, 1 },
        SegmentCase { "Minus12", -12.0f, 11 },
        SegmentCase { "Minus11p9", -11.9f, 11 },
        SegmentCase { "FirstAmber", -10.5f, 12 },
        SegmentCase { "JustBelowTop", 5.9f, 15 },
        SegmentCase { "Top", 6.0f, 16 },
        SegmentCase { "AboveRange", 40.0f, 16 }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// The probe strip is x 14 to 16 by y 60 to 199. The sums are differences from the silent render,
// so the outline and background cancel. At -12 dB blue must beat twice the red by 100 in the cyan
// meter, and at -11.9 dB red must dominate: the glow turns amber before the top lit segment
// changes.
TEST_F (VuMeterTest, WellGlowIsInTheMeterColourAtMinus12AndAmberJustAbove)
{
    // The glow is faint: sum its tint down the outline's left edge (x = W/2 - 10.5) against silence.
    const juce::Rectangle<int> edge (meterWidth / 2 - 12, 60, 3, 140);
    const auto silent = renderMeter (-100.0f, -100.0f);

    // Sums can go negative where a pixel is darker than in silence.
    const auto tint = [&] (const juce::Image& image)
    {
        int red = 0, blue = 0;
        for (int y = edge.getY(); y < edge.getBottom(); ++y)
            for (int x = edge.getX(); x < edge.getRight(); ++x)
            {
                red += (int) image.getPixelAt (x, y).getRed() - (int) silent.getPixelAt (x, y).getRed();
                blue += (int) image.getPixelAt (x, y).getBlue() - (int) silent.getPixelAt (x, y).getBlue();
            }
        return std::make_pair (red, blue);
    };

    const auto [redAtMinus12, blueAtMinus12] = tint (renderMeter (-12.0f, -100.0f));
    const auto [redJustAbove, blueJustAbove] = tint (renderMeter (-11.9f, -100.0f));

    EXPECT_GT (blueAtMinus12, 2 * redAtMinus12 + 100);
    EXPECT_GT (redJustAbove, 2 * blueJustAbove + 100);
}

// Each case renders silence with only a peak and samples x 31 on the row that mostCoveredRow picks
// for a 1.15-pixel line at peakLineY. White needs every channel above 120 and the channels within
// 40 of each other. Red needs red above 200, green below 110 and blue below 100.
TEST_F (VuMeterTest, PeakLineIsWhiteUpToMinus6AndRedAtFullLevel)
{
    struct Case
    {
        float peakDb;
        bool white;
    };

    for (const auto& c : { Case { -100.0f, true }, Case { -30.0f, true }, Case { -6.0f, true }, Case { 0.0f, false }, Case { 3.0f, false } })
    {
        SCOPED_TRACE ("peak " + std::to_string (c.peakDb));
        const auto image = renderMeter (-100.0f, c.peakDb);
        const int row = ComponentRendering::mostCoveredRow (peakLineY (c.peakDb), 1.15f);
        const auto line = ComponentRendering::pixel (image, meterWidth / 2 + 5, row);

        if (c.white)
        {
            EXPECT_GT (juce::jmin (line.getRed(), line.getGreen(), line.getBlue()), 120) << line.toDisplayString (true);
            EXPECT_LT (ComponentRendering::maxChannel (line) - juce::jmin (line.getRed(), line.getGreen(), line.getBlue()), 40);
        }
        else
        {
            EXPECT_GT ((int) line.getRed(), 200) << line.toDisplayString (true);
            EXPECT_LT ((int) line.getGreen(), 110);
            EXPECT_LT ((int) line.getBlue(), 100);
        }
    }
}

// Both renders are sampled on the 0 dB row. At -6 dB the line sits near y 68, so only the pill's
// presence differs. It must raise red by more than 30 and widen the red-over-green margin by more
// than 20.
TEST_F (VuMeterTest, PeakAboveMinus6AddsAPillBesideTheLine)
{
    // Left of the line's start, inside the pill: only the wash and the pill change this pixel.
    const int x = meterWidth / 2 - 5;
    const int row = ComponentRendering::mostCoveredRow (peakLineY (0.0f), 1.15f);
    const auto withoutPill = ComponentRendering::pixel (renderMeter (-100.0f, -6.0f), x, row);
    const auto withPill = ComponentRendering::pixel (renderMeter (-100.0f, 0.0f), x, row);

    EXPECT_GT ((int) withPill.getRed() - (int) withoutPill.getRed(), 30);
    EXPECT_GT ((int) withPill.getRed() - (int) withPill.getGreen(), (int) withoutPill.getRed() - (int) withoutPill.getGreen() + 20);
}

TEST_F (VuMeterTest, ScaleIsDrawnOnlyFromTheDesignWidth)
{
    // The "-12" label sits left of the column, around base - 48 * hh / 66.
    const int labelTop = (int) (base - 48.0f * hh / 66.0f - 5.0f);
    const juce::Rectangle<int> labelArea (3, labelTop, 14, 10);

    EXPECT_GT (ComponentRendering::brightestIn (renderMeter (-100.0f, -100.0f, VeltranePalette::cyan, 52), labelArea), 120);
    EXPECT_LT (ComponentRendering::brightestIn (renderMeter (-100.0f, -100.0f, VeltranePalette::cyan, 51), labelArea), 90);
}

// At height 80, hh is 24, so (24 - 30) / 16 is negative. Identical pixels at -100 and +6 dB in x
// 19 to 43 and y 30 to 55 show that no segment is drawn.
TEST_F (VuMeterTest, TooShortForSegmentsDrawsNoSegments)
{
    // At 80 pixels high the segment height would be negative: the column looks the same at any level.
    const juce::Rectangle<int> column (meterWidth / 2 - 7, 30, 25, 26);
    const auto silent = renderMeter (-100.0f, -100.0f, VeltranePalette::cyan, meterWidth, 80);
    const auto loud = renderMeter (6.0f, -100.0f, VeltranePalette::cyan, meterWidth, 80);

    EXPECT_TRUE (ComponentRendering::sameInArea (silent, loud, column));
}
