/*
 * Renders the bloom glow around a level meter and around a gain meter, then checks alpha and
 * colour at computed points. No glow may appear at silence or without gain change, and the level
 * glow follows the level in the bloom's colour and turns amber above +6 dB. The glow must leave
 * the meter's column clear, and for gain it must be cyan above the middle and amber below. Each
 * render helper writes the fixture's meter values first and then builds a fresh bloom over them.
 */
#include "components/ComponentRendering.h"
#include "components/VeltraneMeterBloom.h"
#include "dsp/MeterValues.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

namespace
{
// A bloom around a level meter at design size: 24 pixels beyond 52 by 248 on every side.
constexpr int bloomWidth = 100;
constexpr int bloomHeight = 296;
// 296 - 48 is the meter's own 248, and removing 74 more leaves 174 for the scale; the level
// formulas below put the scale's top at y 58 and its bottom at 58 + 174 = 232.
constexpr float hh = bloomHeight - 48.0f - 74.0f;
constexpr int cx = 50;
constexpr int probeX = cx + 15; // just beside the meter's column, which the glow leaves clear

bool fullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

struct MeterBloomTest : ::testing::Test
{
    juce::Image renderLevelBloom (float levelDb, juce::Colour colour)
    {
        // Band 1's level is written, matching the band index handed to the bloom.
        values.meters[1].levelDb = levelDb;
        VeltraneMeterBloom bloom (values, colour, VeltraneMeterBloom::levelKind, 1);
        return ComponentRendering::render (bloom, bloomWidth, bloomHeight);
    }

    juce::Image renderGainBloom (float gainDb)
    {
        values.gainChangeDb = gainDb;
        VeltraneMeterBloom bloom (values, VeltranePalette::cyan, VeltraneMeterBloom::gainKind, 0);
        // 152 wide is the 104 wide gain meter plus a 24 pixel margin on each side, so its centre
        // is at x 76.
        return ComponentRendering::render (bloom, 152, bloomHeight);
    }

    DualBandDynamics::MeterValues values;
};
} // namespace

TEST_F (MeterBloomTest, DrawsNothingAtSilenceOrWithoutGainChange)
{
    EXPECT_TRUE (fullyTransparent (renderLevelBloom (-100.0f, VeltranePalette::cyan)));
    EXPECT_TRUE (fullyTransparent (renderLevelBloom (-60.0f, VeltranePalette::amber)));
    EXPECT_TRUE (fullyTransparent (renderGainBloom (0.0f)));
}

TEST_F (MeterBloomTest, LevelGlowRisesWithTheLevelInTheBloomColourUpToMinus12)
{
    // -30 dB is 30 of the scale's 66 dB above its bottom: 232 - 174 * 30 / 66 = 152.9, truncated
    // to 152.
    const float y = hh + 58.0f - hh * (30.0f / 66.0f); // -30 dB
    const auto image = renderLevelBloom (-30.0f, VeltranePalette::cyan);
    const auto glow = ComponentRendering::pixel (image, probeX, (int) y);

    EXPECT_GT (glow.getAlpha(), 8);
    EXPECT_GT (glow.getBlue(), glow.getRed());
    // Brighter at its own height than well below it.
    EXPECT_GT (glow.getAlpha(), ComponentRendering::pixel (image, probeX, (int) y + 30).getAlpha());
}

TEST_F (MeterBloomTest, LevelAboveSixDbGlowsAmberAtFullIntensityEvenForACyanBloom)
{
    const auto image = renderLevelBloom (10.0f, VeltranePalette::cyan);
    // Y 58 is the scale's top, where a level past the range is expected to glow.
    const auto glow = ComponentRendering::pixel (image, probeX, 58);

    EXPECT_GT (glow.getRed(), glow.getBlue());
    // Full intensity: 0.3 at the centre, about 0.13 fifteen pixels out.
    EXPECT_GT (glow.getAlpha(), 25);
}

TEST_F (MeterBloomTest, MeterColumnStaysClear)
{
    const auto image = renderLevelBloom (0.0f, VeltranePalette::amber);
    // 0 dB sits 60 of 66 dB up, at y 73; the clear band runs from x 39 to 60, with glow starting
    // at 38 and 61.
    const float y = hh + 58.0f - hh * (60.0f / 66.0f);

    EXPECT_EQ (ComponentRendering::pixel (image, cx, (int) y).getAlpha(), 0);
    EXPECT_EQ (ComponentRendering::pixel (image, cx - 11, (int) y).getAlpha(), 0);
    EXPECT_EQ (ComponentRendering::pixel (image, cx + 10, (int) y).getAlpha(), 0);
    EXPECT_GT (ComponentRendering::pixel (image, cx - 12, (int) y).getAlpha(), 0);
    EXPECT_GT (ComponentRendering::pixel (image, cx + 11, (int) y).getAlpha(), 0);
}

TEST_F (MeterBloomTest, GainGlowIsCyanAboveTheMiddleForBoostAndAmberBelowForCut)
{
    const int gainProbeX = 76 + 15;
    // Gain spans ±24 dB over hh around the middle at 145, so 12 dB is a quarter of hh: boostY =
    // (int) (145 - 43.5) = 101 and cutY = 188.
    const int boostY = (int) (hh / 2.0f + 58.0f - 12.0f * hh / 48.0f);
    const int cutY = (int) (hh / 2.0f + 58.0f + 12.0f * hh / 48.0f);

    const auto boost = renderGainBloom (12.0f);
    EXPECT_GT (ComponentRendering::pixel (boost, gainProbeX, boostY).getBlue(), ComponentRendering::pixel (boost, gainProbeX, boostY).getRed());
    EXPECT_GT (ComponentRendering::pixel (boost, gainProbeX, boostY).getAlpha(), ComponentRendering::pixel (boost, gainProbeX, cutY).getAlpha());

    const auto cut = renderGainBloom (-12.0f);
    EXPECT_GT (ComponentRendering::pixel (cut, gainProbeX, cutY).getRed(), ComponentRendering::pixel (cut, gainProbeX, cutY).getBlue());
    EXPECT_GT (ComponentRendering::pixel (cut, gainProbeX, cutY).getAlpha(), ComponentRendering::pixel (cut, gainProbeX, boostY).getAlpha());

    // Beyond -24 dB the glow stays at the bottom end of the range, at full intensity.
    const auto deep = renderGainBloom (-40.0f);
    const auto atBottom = ComponentRendering::pixel (deep, gainProbeX, (int) (hh + 58.0f));
    EXPECT_GT (atBottom.getRed(), atBottom.getBlue());
    EXPECT_GT (atBottom.getAlpha(), 25);
}
