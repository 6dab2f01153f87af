/*
 * Renders the gain meter off-screen at chosen sizes and gains, then checks pixels at computed
 * positions. It covers which of the eight segments above and below the centre light, cyan for
 * boost and amber for cut, and how the dB readout rounds. It also covers the width from which the
 * scale labels appear, and that a meter too short for segments ignores the gain. The geometry
 * constants reproduce the meter's layout so each probe lands on a segment's centre.
 */
#include "components/ComponentRendering.h"
#include "components/VeltraneGainMeter.h"
#include "dsp/MeterValues.h"

#include <gtest/gtest.h>

namespace
{
// Geometry of the gain meter at its design size of 104 by 248.
constexpr int meterWidth = 104;
constexpr int meterHeight = 248;
constexpr float hh = meterHeight - 74.0f;
constexpr float half = hh / 2.0f;
constexpr float centreY = hh / 2.0f + 34.0f;
// With hh 174 and half 87 at design size, each of the eight segments per side is (87 - 14) / 8 =
// 9.125 high, and pitch adds a 2 pixel gap for 11.125.
constexpr float segmentHeight = (half - 14.0f) / 8.0f;
constexpr float pitch = segmentHeight + 2.0f;
constexpr int columnCentreX = meterWidth / 2;

// Segment n counts outwards from centreY (121): boost segment 1 probes at (int) (121 - 11.125 + 2
// + 4.5625) = 116 and segment 8 at 38, while cut segment 1 starts right at the centre and probes
// at 125, segment 8 at 203.
int boostCentreY (int n) { return (int) (centreY - (float) n * pitch + 2.0f + segmentHeight / 2.0f); }
int cutCentreY (int n) { return (int) (centreY + (float) (n - 1) * pitch + segmentHeight / 2.0f); }

bool looksCyan (juce::Colour c) { return c.getBlue() > 190 && c.getGreen() > 160 && c.getRed() < 120; }
bool looksAmber (juce::Colour c) { return c.getRed() > 190 && c.getGreen() > 120 && c.getBlue() < 140; }
bool looksUnlit (juce::Colour c) { return ComponentRendering::maxChannel (c) < 90; }

struct GainMeterTest : ::testing::Test
{
    // Writes the gain into the fixture's values before building a fresh meter over them, so each
    // render shows exactly that gain.
    juce::Image renderMeter (float gainDb, int width = meterWidth, int height = meterHeight)
    {
        values.gainChangeDb = gainDb;
        VeltraneGainMeter meter (values);
        return ComponentRendering::render (meter, width, height);
    }

    DualBandDynamics::MeterValues values;
};

struct GainCase
{
    const char* name;
    float gainDb;
    int litBoost;
    int litCut;
};

class GainMeterSegments : public GainMeterTest, public ::testing::WithParamInterface<GainCase>
{
};
} // namespace

TEST_P (GainMeterSegments, LightsThreeDbPerSegmentBoostCyanUpwardsAndCutAmberDownwards)
{
    const auto param = GetParam();
    const auto image = renderMeter (param.gainDb);

    for (int n = 1; n <= 8; ++n)
    {
        SCOPED_TRACE ("segment " + std::to_string (n));
        const auto boost = ComponentRendering::pixel (image, columnCentreX, boostCentreY (n));
        const auto cut = ComponentRendering::pixel (image, columnCentreX, cutCentreY (n));

        if (n <= param.litBoost)
            EXPECT_TRUE (looksCyan (boost)) << boost.toDisplayString (true);
        else
            EXPECT_TRUE (looksUnlit (boost)) << boost.toDisplayString (true);

        if (n <= param.litCut)
            EXPECT_TRUE (looksAmber (cut)) << cut.toDisplayString (true);
        else
            EXPECT_TRUE (looksUnlit (cut)) << cut.toDisplayString (true);
    }
}

INSTANTIATE_TEST_SUITE_P (GainChanges,
    GainMeterSegments,
    ::testing::Values (GainCase { "NoChange", 0.0f, 0, 0 },
        GainCase { "Minus2p9", -2.9f, 0, 0 },
        GainCase { "Minus3", -3.0f, 0, 1 },
        GainCase { "Minus11", -11.0f, 0, 3 },
        GainCase { "Minus24", -24.0f, 0, 8 },
        GainCase { "Minus60", -60.0f, 0, 8 },
        GainCase { "Plus2p9", 2.9f, 0, 0 },
        GainCase { "Plus3", 3.0f, 1, 0 },
        GainCase { "Plus23p9", 23.9f, 7, 0 },
        GainCase { "Plus24", 24.0f, 8, 0 },
        GainCase { "Plus100", 100.0f, 8, 0 }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (GainMeterReadout, OneDecimalHalvesAwayFromZeroMinusSignKept)
{
    // Halves go away from zero on both sides, and a negative value that rounds to zero keeps its
    // minus sign.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0.0 dB" },
        { -0.04f, "-0.0 dB" },
        { 0.04f, "0.0 dB" },
        { 2.25f, "2.3 dB" },
        { -2.25f, "-2.3 dB" },
        { 0.75f, "0.8 dB" },
        { 1.25f, "1.3 dB" },
        { 2.34f, "2.3 dB" },
        { -3.0f, "-3.0 dB" },
        { 12.0f, "12.0 dB" },
        { -23.96f, "-24.0 dB" },
    };

    for (const auto& [gain, text] : cases)
        EXPECT_EQ (VeltraneGainMeter::readoutText (gain), juce::String (text)) << "gain " << gain;
}

TEST_F (GainMeterTest, ScaleIsDrawnOnlyFrom72PixelsWide)
{
    // The "12" label, left of the column, at centreY - half / 2.
    const juce::Rectangle<int> labelArea (2, (int) (centreY - 12.0f * half / 24.0f - 5.0f), 19, 10);

    // The label box starts at (int) (121 - 43.5 - 5) = 72; at 72 pixels wide the scale shows
    // there, at 71 it stays dark.
    EXPECT_GT (ComponentRendering::brightestIn (renderMeter (0.0f, 72), labelArea), 120);
    EXPECT_LT (ComponentRendering::brightestIn (renderMeter (0.0f, 71), labelArea), 90);
}

TEST_F (GainMeterTest, TooShortForSegmentsDrawsNoSegments)
{
    // At 100 pixels high the segment height would be negative: the column looks the same at any gain.
    const juce::Rectangle<int> column (meterWidth / 2 - 10, 33, 20, 26);
    // At height 100, hh is 26 and half 13, and the probed area spans y 33 to 58 around the centre
    // at 47; renders at 0, +30 and -30 dB must match there.
    EXPECT_TRUE (ComponentRendering::sameInArea (renderMeter (0.0f, meterWidth, 100), renderMeter (30.0f, meterWidth, 100), column));
    EXPECT_TRUE (ComponentRendering::sameInArea (renderMeter (0.0f, meterWidth, 100), renderMeter (-30.0f, meterWidth, 100), column));
}
