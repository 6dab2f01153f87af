#include "components/ComponentInput.h"
#include "components/ComponentRendering.h"
#include "components/VeltraneGainHistory.h"
#include "components/VeltraneTransferDisplay.h"
#include "dsp/MeterValues.h"

#include <gtest/gtest.h>

#include <cmath>

using Range = DualBandDynamics::GainChangeExtremes::Range;

namespace
{
constexpr double columnMs = VeltraneGainHistory::columnMs;

Range gainOf (float lowest, float highest) { return { lowest, highest, true }; }
const Range noGain {};

/** Ticks a history every `tickMs` from `fromMs` to `toMs`, quiet (gain 0 dB) except for one tick
    at `excursionMs` that carries a cut of `cutDb`; returns the time of the last tick. */
double tickThrough (VeltraneGainHistory& history, double fromMs, double toMs, double tickMs, double excursionMs, float cutDb)
{
    double t = fromMs;
    bool excursionDone = false;
    for (; t <= toMs; t += tickMs)
    {
        const bool excursion = ! excursionDone && t >= excursionMs;
        excursionDone = excursionDone || excursion;
        history.advance (t, -20.0f, -22.0f, excursion ? gainOf (cutDb, 0.0f) : gainOf (0.0f, 0.0f));
    }
    return t - tickMs;
}

/** Ages of the columns whose lowest gain change is below -1 dB. */
std::vector<int> agesOfCuts (const VeltraneGainHistory& history)
{
    std::vector<int> ages;
    for (int age = 0; age < VeltraneGainHistory::numColumns; ++age)
        if (history.column (age).hasGain && history.column (age).lowestGainDb < -1.0f)
            ages.push_back (age);
    return ages;
}
} // namespace

TEST (GainHistory, ColumnsFollowTheClockNotTheTicks)
{
    // The same excursion, with the editor ticking every 10, 33 and 47 ms: it lands the same time
    // back in the history, and it is never lost between columns.
    for (const double tickMs : { 10.0, 33.0, 47.0 })
    {
        SCOPED_TRACE (tickMs);
        VeltraneGainHistory history;
        const double last = tickThrough (history, 1000.0, 5000.0, tickMs, 3000.0, -12.0f);

        const auto ages = agesOfCuts (history);
        ASSERT_FALSE (ages.empty());
        EXPECT_EQ (history.column (ages.front()).lowestGainDb, -12.0f);
        // 3000 ms happened about (last - 3000) / columnMs columns ago, give or take the tick.
        const double expectedAge = (last - 3000.0) / columnMs;
        EXPECT_NEAR (ages.front(), expectedAge, tickMs / columnMs + 1.0);
        // A tick covers at most its own time: the excursion spans no more columns than that.
        EXPECT_LE ((int) ages.size(), (int) std::ceil (tickMs / columnMs) + 1);
    }
}

TEST (GainHistory, KeepsSixSecondsAndStartsAgainWhenTheClockGoesBack)
{
    VeltraneGainHistory history;
    double t = tickThrough (history, 0.0, 1000.0, 33.0, 500.0, -9.0f);
    EXPECT_EQ (agesOfCuts (history).size(), 1u);

    // Six seconds later the excursion has scrolled out.
    t = tickThrough (history, t + 33.0, t + 6100.0, 33.0, 1.0e9, 0.0f);
    EXPECT_TRUE (agesOfCuts (history).empty());
    EXPECT_TRUE (history.column (VeltraneGainHistory::numColumns - 1).hasGain);

    // A clock that goes back (a new counter) starts an empty history.
    history.advance (10.0, -30.0f, -30.0f, gainOf (-3.0f, -3.0f));
    EXPECT_TRUE (history.column (0).hasGain);
    EXPECT_FALSE (history.column (1).hasGain);

    // Ticks without processed blocks leave columns without gain, with their levels.
    history.advance (10.0 + 3.0 * columnMs, -40.0f, -41.0f, noGain);
    EXPECT_FALSE (history.column (0).hasGain);
    EXPECT_EQ (history.column (0).inputDb, -40.0f);
    EXPECT_EQ (history.column (0).outputDb, -41.0f);
}

TEST (GainHistory, TheTransferDisplaySwitchesViewsOnAClickAndDrawsCutsAndBoosts)
{
    DualBandDynamics::MeterValues values;
    VeltraneGainHistory history;
    VeltraneTransferDisplay display (values, nullptr);
    display.currentTimeMs = []
    { return 0.0; };

    // Without a history there is only the curve.
    display.setBounds (0, 0, 240, 248);
    const auto click = [&display]
    { display.mouseUp (ComponentInput::mouseEvent (display, { 120.0f, 120.0f }, {})); };
    click();
    EXPECT_FALSE (display.showsHistory());

    display.history = &history;
    const auto curveView = ComponentRendering::render (display, 240, 248);
    click();
    ASSERT_TRUE (display.showsHistory());

    // The older half of the history cuts by 24 dB, the newer half boosts by 6 dB.
    for (int i = 0; i < VeltraneGainHistory::numColumns; ++i)
        history.advance (-1.0e5 + i * columnMs, -20.0f, -20.0f, i < 90 ? gainOf (-24.0f, -24.0f) : gainOf (6.0f, 6.0f));
    display.currentTimeMs = []
    { return -1.0e5 + 179.0 * columnMs; };
    const auto historyView = ComponentRendering::render (display, 240, 248);
    EXPECT_FALSE (ComponentRendering::sameInArea (curveView, historyView, { 36, 26, 196, 186 }));

    // Plot 36..232 across, 0 dB at y 212 - 60 / 66 * 186; a cut on the left below it, a boost on
    // the right above it.
    const int zeroY = (int) (212.0f - 60.0f / 66.0f * 186.0f);
    const auto amberish = [] (juce::Colour c)
    { return c.getRed() > c.getBlue() + 40; };
    const auto cyanish = [] (juce::Colour c)
    { return c.getBlue() > c.getRed() + 40; };
    EXPECT_TRUE (amberish (ComponentRendering::pixel (historyView, 80, zeroY + 30)));
    EXPECT_FALSE (amberish (ComponentRendering::pixel (historyView, 80, zeroY - 10)));
    EXPECT_TRUE (cyanish (ComponentRendering::pixel (historyView, 190, zeroY - 8)));
    EXPECT_FALSE (cyanish (ComponentRendering::pixel (historyView, 190, zeroY + 30)));

    click();
    EXPECT_FALSE (display.showsHistory());
    EXPECT_TRUE (ComponentRendering::sameInArea (curveView, ComponentRendering::render (display, 240, 248), { 0, 0, 240, 248 }));
}
