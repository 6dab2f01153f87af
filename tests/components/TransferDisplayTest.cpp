#include "components/ComponentRendering.h"
#include "components/VeltraneTransferDisplay.h"
#include "dsp/MeterValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Plot of a display at its design width of 240 (scale 1), 248 high.
constexpr int displayWidth = 240;
constexpr int displayHeight = 248;
constexpr float left = 36.0f, top = 26.0f, right = 232.0f, bottom = 212.0f;

float axis (float v) { return juce::jlimit (0.0f, 66.0f, v + 60.0f); }
float xOf (float v) { return left + axis (v) * (right - left) / 66.0f; }
float yOf (float v) { return bottom - axis (v) * (bottom - top) / 66.0f; }

/** The brightest green in the 3 x 3 pixels around a plot point: high on the curve's bright stroke. */
int greenAround (const juce::Image& image, float inputDb, float outputDb)
{
    const int x = (int) xOf (inputDb), y = (int) yOf (outputDb);
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmax (best, (int) image.getPixelAt (x + dx, y + dy).getGreen());
    return best;
}

struct TransferDisplayTest : ::testing::Test
{
    void setLevels (float lowDb, float highDb)
    {
        values.meters[DualBandDynamics::MeterValues::low].levelDb = lowDb;
        values.meters[DualBandDynamics::MeterValues::high].levelDb = highDb;
    }

    /** A display of the fixture's meter values whose curve follows `curve`, as it is when it paints. */
    std::unique_ptr<VeltraneTransferDisplay> makeDisplay()
    {
        return std::make_unique<VeltraneTransferDisplay> (values, [this]
            { return curve; });
    }

    DualBandDynamics::MeterValues values;
    VeltraneTransferDisplay::CurveSettings curve;
};

struct CurveCase
{
    const char* name;
    float threshold, ratio, knee, makeup, shape, direction;
    std::vector<std::pair<float, float>> onCurve;
    std::vector<std::pair<float, float>> offCurve;
};

class TransferCurve : public TransferDisplayTest, public ::testing::WithParamInterface<CurveCase>
{
};
} // namespace

TEST_P (TransferCurve, PassesThroughTheStaticCurveWithMakeup)
{
    const auto& param = GetParam();
    curve = { param.threshold, param.ratio, param.knee, param.makeup, param.shape > 0.5f, param.direction > 0.5f };
    setLevels (-100.0f, -100.0f);

    const auto display = makeDisplay();
    const auto image = ComponentRendering::render (*display, displayWidth, displayHeight);

    for (const auto& [input, output] : param.onCurve)
        EXPECT_GT (greenAround (image, input, output), 175) << "(" << input << ", " << output << ") should be on the curve";
    for (const auto& [input, output] : param.offCurve)
        EXPECT_LT (greenAround (image, input, output), 130) << "(" << input << ", " << output << ") should be off the curve";
}

INSTANTIATE_TEST_SUITE_P (Settings,
    TransferCurve,
    ::testing::Values (
        // Defaults: 12 dB above unity up to -21 dB, through the knee, slope 1/3 through (0, 0) to (+6, +2).
        CurveCase { "Defaults", -18.0f, 3.0f, 6.0f, 100.0f, 0.0f, 0.0f, { { -54.0f, -42.0f }, { -30.0f, -18.0f }, { -21.0f, -9.0f }, { -18.0f, -6.5f }, { -15.0f, -5.0f }, { -6.0f, -2.0f }, { 0.0f, 0.0f }, { 6.0f, 2.0f } }, { { -30.0f, -30.0f }, { -30.0f, -24.0f }, { 0.0f, -6.0f }, { -48.0f, -48.0f } } },
        // Ratio 1 without makeup lies on the unity line.
        CurveCase { "Unity", -18.0f, 1.0f, 6.0f, 0.0f, 0.0f, 0.0f, { { -54.0f, -54.0f }, { -36.0f, -36.0f }, { -18.0f, -18.0f }, { 0.0f, 0.0f }, { 6.0f, 6.0f } }, { { -36.0f, -30.0f }, { -18.0f, -12.0f }, { -18.0f, -24.0f } } },
        // Downward expansion below -40 dB at 2:1, hard knee, no makeup; below -66 dB output the curve sits on the plot's edge.
        CurveCase { "ExpandDown", -40.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f, { { -50.0f, -60.0f }, { -45.0f, -50.0f }, { -30.0f, -30.0f }, { 0.0f, 0.0f } }, { { -50.0f, -50.0f }, { -45.0f, -45.0f } } },
        // Upward expansion at 20:1 above -60 dB asks for far more than the +48 dB boost the dynamics
        // allow; bounded, and with full makeup, everything above about -57.5 dB comes out as it went in.
        CurveCase { "ExpandUpBeyondTheBoost", -60.0f, 20.0f, 0.0f, 100.0f, 1.0f, 1.0f, { { -45.0f, -45.0f }, { -30.0f, -30.0f }, { -12.0f, -12.0f }, { 0.0f, 0.0f } }, { { -30.0f, -54.0f }, { -12.0f, -30.0f } } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST_F (TransferDisplayTest, ScaleFactorFollowsTheWidthBetweenOneAndTwo)
{
    // The -60 dB grid line runs down the plot's left edge, pad + 28 s = 36 s from the side.
    const std::pair<int, int> cases[] = { { 200, 36 }, { 240, 36 }, { 360, 54 }, { 480, 72 }, { 720, 72 } };

    for (const auto& [width, expectedLeft] : cases)
    {
        setLevels (-100.0f, -100.0f);
        const auto display = makeDisplay();
        const auto image = ComponentRendering::render (*display, width, displayHeight);
        // A row at -54 dB output: below the curve (which starts at -48 dB), clear of the unity line and the dots.
        const float s = juce::jlimit (1.0f, 2.0f, (float) width / 240.0f);
        const float plotTop = 26.0f * s, plotBottom = (float) displayHeight - 36.0f * s;
        const int row = (int) (plotBottom - 6.0f * (plotBottom - plotTop) / 66.0f);

        SCOPED_TRACE ("width " + std::to_string (width));
        const auto onLine = ComponentRendering::pixel (image, expectedLeft, row);
        const auto besideLine = ComponentRendering::pixel (image, expectedLeft + 2, row);
        EXPECT_GT (ComponentRendering::brightness (onLine), ComponentRendering::brightness (besideLine) + 30);
    }
}

TEST_F (TransferDisplayTest, ThresholdDashesStandAtTheThreshold)
{
    for (const float threshold : { -18.0f, -30.0f })
    {
        SCOPED_TRACE ("threshold " + std::to_string (threshold));
        curve.threshold = threshold;
        setLevels (-100.0f, -100.0f);
        const auto display = makeDisplay();
        const auto image = ComponentRendering::render (*display, displayWidth, displayHeight);

        // The first dash covers top + 1 to top + 3.5, the next starts at top + 7.
        const int x = (int) xOf (threshold);
        const auto dash = ComponentRendering::pixel (image, x, (int) top + 2);
        const auto gap = ComponentRendering::pixel (image, x, (int) top + 5);
        EXPECT_GT ((int) dash.getBlue(), (int) gap.getBlue() + 15);

        const int elsewhere = (int) xOf (threshold == -18.0f ? -30.0f : -18.0f);
        const auto noDash = ComponentRendering::pixel (image, elsewhere, (int) top + 2);
        EXPECT_LT (std::abs ((int) noDash.getBlue() - (int) ComponentRendering::pixel (image, elsewhere, (int) top + 5).getBlue()), 5);
    }
}

TEST_F (TransferDisplayTest, LiveDotsSitOnTheCurveAtTheBandLevel)
{
    // Silence puts both dots at the -60 dB end of the curve, which is at -48 dB with the defaults.
    setLevels (-100.0f, -100.0f);
    const auto display = makeDisplay();
    auto image = ComponentRendering::render (*display, displayWidth, displayHeight);
    auto core = ComponentRendering::pixel (image, (int) xOf (-60.0f), (int) yOf (-48.0f));
    EXPECT_GT (juce::jmin (core.getRed(), core.getGreen(), core.getBlue()), 200) << core.toDisplayString (true);

    // A band at -30 dB sits at the curve's -18 dB output; the white core shows against the cyan curve.
    setLevels (-100.0f, -30.0f);
    image = ComponentRendering::render (*display, displayWidth, displayHeight);
    core = ComponentRendering::pixel (image, (int) xOf (-30.0f), (int) yOf (-18.0f));
    EXPECT_GT ((int) core.getRed(), 200) << core.toDisplayString (true);
}

TEST (TransferDisplayPeakHold, CapturesRenewsAndReleases)
{
    struct Step
    {
        double nowMs;
        float levelDb;
        bool active;
        float value;
        double timeMs;
    };

    const Step steps[] = {
        { 0.0, -97.0f, false, -100.0f, 0.0 }, // below -96 dB: nothing to hold
        { 100.0, -50.0f, true, -50.0f, 100.0 }, // first capture
        { 600.0, -40.0f, true, -40.0f, 600.0 }, // higher within the second: renewed
        { 1000.0, -45.0f, true, -40.0f, 600.0 }, // lower within the second: kept
        { 1599.0, -30.0f, true, -30.0f, 1599.0 }, // higher, 999 ms on: renewed
        { 2599.0, -35.0f, true, -35.0f, 2599.0 }, // a second on: a fresh capture, even lower
        { 3500.0, -100.0f, true, -35.0f, 2599.0 },
        { 3700.0, -100.0f, true, -35.0f, 2599.0 }, // fading, still held
        { 3849.0, -100.0f, false, -35.0f, 2599.0 }, // released 1250 ms after the capture
        { 3900.0, -96.0f, false, -35.0f, 2599.0 },
        { 4000.0, -95.9f, true, -95.9f, 4000.0 },
    };

    VeltraneTransferDisplay::PeakHold hold;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("at " + std::to_string (step.nowMs) + " ms");
        VeltraneTransferDisplay::updatePeakHold (hold, step.levelDb, step.nowMs);
        EXPECT_EQ (hold.active, step.active);
        EXPECT_FLOAT_EQ (hold.value, step.value);
        EXPECT_DOUBLE_EQ (hold.timeMs, step.timeMs);
    }
}

TEST_F (TransferDisplayTest, PeakMarkerStandsOneSecondAndFadesOverAQuarter)
{
    double now = 10000.0;
    VeltraneTransferDisplay display (values, nullptr);
    display.currentTimeMs = [&now]
    { return now; };

    // Capture -20 dB on the low band, then silence: the dots move away to the -60 dB corner.
    setLevels (-20.0f, -100.0f);
    ComponentRendering::render (display, displayWidth, displayHeight);
    setLevels (-100.0f, -100.0f);

    // The marker's dark core sits on the curve at -20 dB (output -8.06 dB with the defaults).
    const int x = (int) xOf (-20.0f);
    const int y = (int) yOf (-20.0f - (2.0f / 3.0f) / 12.0f + 12.0f);
    const auto brightnessAt = [&] (double timeMs)
    {
        now = timeMs;
        return ComponentRendering::brightness (ComponentRendering::pixel (ComponentRendering::render (display, displayWidth, displayHeight), x, y));
    };

    VeltraneTransferDisplay reference (values, nullptr);
    const int withoutMarker = ComponentRendering::brightness (ComponentRendering::pixel (ComponentRendering::render (reference, displayWidth, displayHeight), x, y));

    const int justCaptured = brightnessAt (10000.0);
    const int afterOneSecond = brightnessAt (11000.0);
    const int halfFaded = brightnessAt (11125.0);
    const int almostGone = brightnessAt (11249.0);
    EXPECT_TRUE (display.lowHold.active);
    const int released = brightnessAt (11250.0);

    EXPECT_LT (justCaptured, withoutMarker / 3);
    EXPECT_EQ (afterOneSecond, justCaptured);
    EXPECT_GT (halfFaded, justCaptured + 60);
    EXPECT_LT (halfFaded, withoutMarker - 60);
    EXPECT_GT (almostGone, halfFaded);
    EXPECT_FALSE (display.lowHold.active);
    EXPECT_EQ (released, withoutMarker);
}
