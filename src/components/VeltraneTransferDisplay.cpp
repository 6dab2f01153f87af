/*
 * Draws one of two views of the dynamics stage inside a shared casing. One is the static transfer
 * curve, with live level dots and peak-hold markers for the low and high meters; the other is a
 * six-second history of levels and gain change taken from a VeltraneGainHistory. PlotMapping turns
 * dB into plot pixels, and StaticCurve is rebuilt from the current settings on every paint so that
 * curve, dots and markers agree. The peak holds are updated only while the curve view paints, so
 * their timing follows the repaints. A click toggles the views when a history is attached, and a
 * label names the current view.
 */
#include "components/VeltraneTransferDisplay.h"

#include "dsp/GainComputer.h"
#include "lookandfeel/VeltranePalette.h"

#include <cmath>

namespace
{
constexpr float lowestDb = -60.0f;
constexpr float highestDb = 6.0f;
constexpr float rangeDb = highestDb - lowestDb;

// A peak is held for one second, then fades out over a further quarter second.
constexpr double holdMs = 1000.0;
constexpr double fadeMs = 250.0;
// Levels at or below -96 dB never start or renew a hold.
constexpr float captureFloorDb = -96.0f;

const juce::Colour backgroundTop { 0xff14262a };
const juce::Colour backgroundBottom { 0xff091215 };
const juce::Colour markerCore { 0xff0b1619 };

/** Maps dB values to positions in the plot; both axes run from -60 to +6 dB. */
struct PlotMapping
{
    explicit PlotMapping (juce::Rectangle<float> plot)
        : left (plot.getX())
        , top (plot.getY())
        , right (plot.getRight())
        , bottom (plot.getBottom())
    {
    }

    // Clamps to -60 .. +6 and measures from the bottom: -60 gives 0, 0 gives 60, and +6 or
    // anything above gives 66.
    static float axis (float v) noexcept
    {
        if (v < lowestDb)
            return 0.0f;
        if (v > highestDb)
            return rangeDb;
        return v - lowestDb;
    }

    float x (float v) const noexcept { return left + axis (v) * (right - left) / rangeDb; }
    // Screen y grows downwards, so -60 dB maps to the bottom edge and +6 dB to the top.
    float y (float v) const noexcept { return bottom - axis (v) * (bottom - top) / rangeDb; }

    float left, top, right, bottom;
};

/** The static curve as the dynamics stage applies it: input plus gain plus automatic makeup, in dB. */
struct StaticCurve
{
    explicit StaticCurve (const VeltraneTransferDisplay::CurveSettings& settings)
        : computer (DualBandDynamics::GainComputer::fromParameters (settings.threshold, settings.ratio, settings.knee, settings.expand, settings.up))
    {
        // Makeup arrives in percent, so 50 becomes 0.5; values outside 0 .. 100 are held to the
        // ends.
        const float amount = juce::jlimit (0.0f, 1.0f, settings.makeup / 100.0f);
        makeupDb = computer.makeupDb (amount);
    }

    /** Boosts are bounded as the detectors bound them, so the curve shows what is heard. */
    float outputDb (float inputDb) const noexcept { return inputDb + computer.targetDb (inputDb, 0.0f, false) + makeupDb; }

    DualBandDynamics::GainComputer computer;
    float makeupDb = 0.0f;
};

/** A level clamped to the plot's range; anything that is not a number sits at the bottom. */
float clampToPlot (float levelDb) noexcept
{
    // jlimit would hand a NaN back unchanged, so it is caught first.
    if (std::isnan (levelDb))
        return lowestDb;
    return juce::jlimit (lowestDb, highestDb, levelDb);
}

constexpr int gridValues[] = { -60, -48, -36, -24, -12, 0, 6 };

juce::String scaleText (int v)
{
    // Positive values get a plus sign, as in +6; zero and negatives are written as they are.
    return v > 0 ? "+" + juce::String (v) : juce::String (v);
}
} // namespace

VeltraneTransferDisplay::VeltraneTransferDisplay (const DualBandDynamics::MeterValues& valuesToShow, CurveSource curveSource)
    : values (valuesToShow)
    , curveSettings (std::move (curveSource))
{
}

VeltraneTransferDisplay::~VeltraneTransferDisplay() = default;

// Three phases. While inactive, a level above the floor starts a hold. Within the hold, only a
// higher level replaces it and restarts the timer. After the hold, any level above the floor takes
// over, even a lower one; otherwise the hold ends once the fade has run out. Example: -10 dB at 0
// ms, then -20 dB at 500 ms, keeps -10. -20 dB at 1100 ms replaces it, while -100 dB at 1100 ms
// leaves -10 fading until 1250 ms.
void VeltraneTransferDisplay::updatePeakHold (PeakHold& hold, float levelDb, double nowMs) noexcept
{
    if (! hold.active)
    {
        if (levelDb > captureFloorDb)
        {
            hold.value = levelDb;
            hold.timeMs = nowMs;
            hold.active = true;
        }
        return;
    }

    // Age counts from the last time the value was set, not from the first capture.
    const double age = nowMs - hold.timeMs;

    if (age < holdMs)
    {
        if (levelDb > hold.value)
        {
            hold.value = levelDb;
            hold.timeMs = nowMs;
        }
        return;
    }

    if (levelDb > captureFloorDb)
    {
        hold.value = levelDb;
        hold.timeMs = nowMs;
    }
    else if (age >= holdMs + fadeMs)
    {
        hold.active = false;
    }
}

void VeltraneTransferDisplay::drawPeakMarker (juce::Graphics& g,
    juce::Rectangle<float> plot,
    const PeakHold& hold,
    double nowMs,
    const CurveSettings& settings,
    juce::Colour colour)
{
    if (! hold.active)
        return;

    double fade = 1.0;
    // Example: a hold set at 0 ms and seen at 1125 ms gives (1250 - 1125) / 250 = 0.5.
    if (nowMs > hold.timeMs + holdMs)
        fade = juce::jmin ((hold.timeMs + holdMs + fadeMs - nowMs) / fadeMs, 1.0);

    // Past the fade the marker is hidden, even while updatePeakHold has not yet ended the hold.
    if (fade <= 0.0)
        return;

    const auto f = (float) fade;
    const PlotMapping map (plot);
    const StaticCurve curve (settings);
    const float level = clampToPlot (hold.value);
    const float x = map.x (level);
    // The marker sits on the curve at the held input level, so it moves when the settings change.
    const float y = map.y (curve.outputDb (level));

    g.setColour (colour.withAlpha (0.06f * f));
    g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
    g.setColour (colour.withAlpha (0.78f * f));
    g.drawEllipse (x - 2.9f, y - 2.9f, 5.8f, 5.8f, 0.95f);
    g.setColour (markerCore.withAlpha (0.92f * f));
    g.fillEllipse (x - 1.55f, y - 1.55f, 3.1f, 3.1f);
}

void VeltraneTransferDisplay::setShowsHistory (bool shouldShowHistory)
{
    if (showHistory != shouldShowHistory)
    {
        showHistory = shouldShowHistory;
        // Repaints only on an actual change.
        repaint();
    }
}

void VeltraneTransferDisplay::mouseUp (const juce::MouseEvent& event)
{
    // Toggles only on a click without a drag, only when a history is attached, and not on a
    // popup-menu click.
    if (history != nullptr && event.mouseWasClicked() && ! event.mods.isPopupMenu())
        setShowsHistory (! showHistory);
}

void VeltraneTransferDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Scale from the 240-pixel design width, held to 1 .. 2.
    const float s = juce::jlimit (1.0f, 2.0f, w / 240.0f);
    const float pad = 8.0f * s;

    const float left = pad + 28.0f * s;
    const float top = pad + 18.0f * s;
    // jmax keeps the plot from turning inside out on small components; later drawing checks right
    // > left and bottom > top before using it.
    const float right = juce::jmax (w - pad, left);
    const float bottom = juce::jmax (h - pad - 28.0f * s, top);
    const juce::Rectangle<float> plot (left, top, right - left, bottom - top);

    // Casing.
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (0.0f, 1.5f, w, h, 5.0f);
    g.setGradientFill (juce::ColourGradient (backgroundTop, w / 2.0f, 0.0f, backgroundBottom, w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (VeltranePalette::cyan.withAlpha (0.32f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 0.75f);

    if (showsHistory())
        paintHistoryView (g, plot, s);
    else
        paintCurveView (g, plot, s);

    // Which view this is, and that a click switches (only where there is another view).
    if (history != nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha (0.46f));
        g.setFont (juce::FontOptions (7.5f * s).withStyle ("Regular"));
        // fromUTF8 is used because the literals carry UTF-8 bytes.
        g.drawText (juce::String::fromUTF8 (showsHistory() ? "HISTORY 6 s \xc2\xb7 CLICK: CURVE" : "CURVE \xc2\xb7 CLICK: HISTORY"),
            juce::Rectangle<float> (w * 0.35f, 5.0f * s, w * 0.65f - 7.0f * s, 10.0f * s),
            juce::Justification::right,
            false);
    }
}

void VeltraneTransferDisplay::paintCurveView (juce::Graphics& g, juce::Rectangle<float> plot, float s)
{
    const float left = plot.getX();
    const float top = plot.getY();
    const float right = plot.getRight();
    const float bottom = plot.getBottom();
    const PlotMapping map (plot);

    for (const int v : gridValues)
    {
        g.setColour (juce::Colours::white.withAlpha (v == 0 ? 0.16f : 0.10f));
        // Skips the grid lines of a plot with no width or height.
        if (right > left)
            g.drawHorizontalLine (juce::roundToInt (map.y ((float) v)), left, right);
        if (bottom > top)
            g.drawVerticalLine (juce::roundToInt (map.x ((float) v)), top, bottom);
    }

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // The unity diagonal from -60 / -60 to +6 / +6, against which the curve's cut or boost can be
    // read.
    g.drawLine (left, bottom, right, top, 0.75f);

    g.setColour (juce::Colours::white.withAlpha (0.72f));
    g.setFont (juce::FontOptions (10.5f * s).withStyle ("Regular"));

    for (const int v : gridValues)
    {
        const auto text = scaleText (v);
        const float y = map.y ((float) v);
        const float x = map.x ((float) v);
        // The same values label the output axis on the left and the input axis below, one text
        // each.
        g.drawText (text, juce::Rectangle<int> ((int) s, (int) (y - 6.0f * s), (int) (23.0f * s), (int) (12.0f * s)), juce::Justification::right, false);
        g.drawText (text, juce::Rectangle<int> ((int) (x - 14.0f * s), (int) (bottom + 3.0f * s), (int) (28.0f * s), (int) (12.0f * s)), juce::Justification::centred, false);
    }

    g.setColour (juce::Colours::white.withAlpha (0.56f));
    g.setFont (juce::FontOptions (8.0f * s).withStyle ("Regular"));
    g.drawText ("OUTPUT", juce::Rectangle<int> ((int) (6.0f * s), (int) (top - 21.0f * s), (int) (34.0f * s), (int) (10.0f * s)), juce::Justification::left, false);
    g.drawText ("INPUT", juce::Rectangle<int> ((int) (right - 35.0f * s), (int) (bottom + 16.0f * s), (int) (34.0f * s), (int) (9.0f * s)), juce::Justification::right, false);

    // Without a source, default settings are drawn.
    const auto settings = curveSettings != nullptr ? curveSettings() : CurveSettings {};
    const StaticCurve curve (settings);

    // Threshold mark: short dashes down the plot.
    {
        g.setColour (VeltranePalette::cyan.withAlpha (0.25f));
        const float x = map.x (settings.threshold);
        // Dashes 2.5 long every 6 pixels; the last one is cut off at the bottom.
        for (float y = top + 1.0f; y < bottom; y += 6.0f)
            g.drawLine (x, y, x, juce::jmin (y + 2.5f, bottom), 0.8f);
    }

    // The curve, 97 points over the whole range.
    juce::Path curvePath;
    for (int i = 0; i <= 96; ++i)
    {
        // i = 0 gives -60 dB and i = 96 gives +6, a step of 66 / 96 = 0.6875 dB.
        const float input = (float) i / 96.0f * rangeDb + lowestDb;
        const juce::Point<float> point (map.x (input), map.y (curve.outputDb (input)));
        if (i == 0)
            curvePath.startNewSubPath (point);
        else
            curvePath.lineTo (point);
    }

    {
        // A copy of the curve, closed down to both bottom corners, gives the filled area under it;
        // the curve itself stays open for stroking.
        auto area = curvePath;
        area.lineTo (right, bottom);
        area.lineTo (left, bottom);
        area.closeSubPath();
        const float x = left + (right - left) / 2.0f;
        g.setGradientFill (juce::ColourGradient (VeltranePalette::cyan.withAlpha (0.14f), x, top, VeltranePalette::cyan.withAlpha (0.015f), x, bottom, false));
        g.fillPath (area);
    }

    const auto strokeCurve = [&] (juce::Colour c, float thickness)
    {
        g.setColour (c);
        g.strokePath (curvePath, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Three strokes, from wide and faint to thin and bright, make the glow; the thin one is drawn
    // last, on top.
    strokeCurve (VeltranePalette::cyan.withAlpha (0.075f), 8.0f);
    strokeCurve (VeltranePalette::cyan.withAlpha (0.22f), 4.0f);
    strokeCurve (VeltranePalette::cyan.brighter (0.25f), 1.25f);

    // Peak holds and their markers.
    const double now = currentTimeMs();
    const float lowLevel = values.meters[DualBandDynamics::MeterValues::low].levelDb.load();
    const float highLevel = values.meters[DualBandDynamics::MeterValues::high].levelDb.load();
    // Holds advance once per curve-view paint, with the same clock reading for both bands.
    updatePeakHold (lowHold, lowLevel, now);
    updatePeakHold (highHold, highLevel, now);

    // Markers are drawn before the live dots so that the dots stay on top.
    drawPeakMarker (g, plot, lowHold, now, settings, VeltranePalette::amber);
    drawPeakMarker (g, plot, highHold, now, settings, VeltranePalette::cyan);

    // Live dots on the curve.
    const auto drawDot = [&] (float levelDb, juce::Colour c)
    {
        const float level = clampToPlot (levelDb);
        const float x = map.x (level);
        const float y = map.y (curve.outputDb (level));
        g.setColour (c.withAlpha (0.18f));
        g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
        g.setColour (c.withAlpha (0.72f));
        g.fillEllipse (x - 3.2f, y - 3.2f, 6.4f, 6.4f);
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.fillEllipse (x - 1.2f, y - 1.2f, 2.4f, 2.4f);
    };
    drawDot (lowLevel, VeltranePalette::amber);
    drawDot (highLevel, VeltranePalette::cyan);
}

void VeltraneTransferDisplay::paintHistoryView (juce::Graphics& g, juce::Rectangle<float> plot, float s)
{
    const float left = plot.getX();
    const float top = plot.getY();
    const float right = plot.getRight();
    const float bottom = plot.getBottom();
    const PlotMapping map (plot);

    // The dB grid and scale of the curve view; seconds across, now at the right.
    for (const int v : gridValues)
    {
        g.setColour (juce::Colours::white.withAlpha (v == 0 ? 0.16f : 0.10f));
        if (right > left)
            g.drawHorizontalLine (juce::roundToInt (map.y ((float) v)), left, right);
    }
    // secondX (0) is the right edge and secondX (6) the left edge.
    const auto secondX = [&] (int secondsAgo)
    { return right - (float) secondsAgo / 6.0f * (right - left); };
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    for (int t = 0; t <= 6; ++t)
        if (bottom > top)
            g.drawVerticalLine (juce::roundToInt (secondX (t)), top, bottom);

    g.setColour (juce::Colours::white.withAlpha (0.72f));
    g.setFont (juce::FontOptions (10.5f * s).withStyle ("Regular"));
    for (const int v : gridValues)
    {
        const float y = map.y ((float) v);
        g.drawText (scaleText (v), juce::Rectangle<int> ((int) s, (int) (y - 6.0f * s), (int) (23.0f * s), (int) (12.0f * s)), juce::Justification::right, false);
    }
    // Labels every two seconds: 0, -2s, -4s and -6s.
    for (int t = 0; t <= 6; t += 2)
    {
        const float x = secondX (t);
        const auto text = t == 0 ? juce::String ("0") : "-" + juce::String (t) + "s";
        g.drawText (text, juce::Rectangle<int> ((int) (x - 14.0f * s), (int) (bottom + 3.0f * s), (int) (28.0f * s), (int) (12.0f * s)), juce::Justification::centred, false);
    }

    g.setColour (juce::Colours::white.withAlpha (0.56f));
    g.setFont (juce::FontOptions (8.0f * s).withStyle ("Regular"));
    g.drawText ("LEVEL", juce::Rectangle<int> ((int) (6.0f * s), (int) (top - 21.0f * s), (int) (34.0f * s), (int) (10.0f * s)), juce::Justification::left, false);
    g.drawText ("TIME", juce::Rectangle<int> ((int) (right - 35.0f * s), (int) (bottom + 16.0f * s), (int) (34.0f * s), (int) (9.0f * s)), juce::Justification::right, false);

    // Without a history, or in a plot with no area, only the grid and labels are shown.
    if (history == nullptr || right <= left || bottom <= top)
        return;

    // One column per 1/30 s: the newest ends at the right edge and moves left as its time passes.
    const int n = VeltraneGainHistory::numColumns;
    const float step = (right - left) / (float) n;
    // shift is the part of the newest column's time already spent, in pixels.
    const float shift = history->newestColumnFraction (currentTimeMs()) * step;
    // columnLeft (age) reduces to right - age × step - shift. At fraction 0 the newest column lies
    // just past the right edge and slides in as its time passes, and the older columns move left
    // with it. Example: with a plot 180 px wide, step 1 and fraction 0.5, age 0 starts at right -
    // 0.5.
    const auto columnLeft = [&] (int age)
    { return right - (float) (age + 1) * step - shift + step; };

    juce::Graphics::ScopedSaveState clipToPlot (g);
    // The clip keeps columns that lie partly past either edge inside the plot; the saved state
    // undoes it when the method returns.
    g.reduceClipRegion (plot.getSmallestIntegerContainer());

    // Gain change: a bar per column from the 0 dB line to each extreme, boosts cyan, cuts amber;
    // each drawn as one stepped outline, so that every pixel row crosses only a few edges.
    const float zeroY = map.y (0.0f);
    // Builds one closed outline: from the zero line at the oldest column's left, along each
    // column's extreme from oldest to newest, then back to the zero line after the newest.
    const auto steppedArea = [&] (auto extremeY)
    {
        juce::Path area;
        area.startNewSubPath (columnLeft (n - 1), zeroY);
        for (int age = n - 1; age >= 0; --age)
        {
            const float y = extremeY (history->column (age));
            const float x = columnLeft (age);
            area.lineTo (x, y);
            area.lineTo (x + step, y);
        }
        area.lineTo (columnLeft (0) + step, zeroY);
        area.closeSubPath();
        return area;
    };
    g.setColour (VeltranePalette::amber.withAlpha (0.55f));
    // Only cuts below 0 dB reach down; a column with no gain or no cut stays on the zero line and
    // adds no area.
    g.fillPath (steppedArea ([&] (const VeltraneGainHistory::Column& c)
        { return c.hasGain && c.lowestGainDb < 0.0f ? map.y (clampToPlot (c.lowestGainDb)) : zeroY; }));
    g.setColour (VeltranePalette::cyan.withAlpha (0.55f));
    // The boost outline follows the highest extreme above 0 dB, by the same rule.
    g.fillPath (steppedArea ([&] (const VeltraneGainHistory::Column& c)
        { return c.hasGain && c.highestGainDb > 0.0f ? map.y (clampToPlot (c.highestGainDb)) : zeroY; }));

    // Input and output levels as lines through the columns' middles.
    const auto levelPath = [&] (float VeltraneGainHistory::Column::*level)
    {
        // The member pointer picks inputDb or outputDb, so one builder serves both lines.
        juce::Path path;
        for (int age = n - 1; age >= 0; --age)
        {
            // Each point sits at the middle of its column, oldest first.
            const juce::Point<float> point (columnLeft (age) + step * 0.5f, map.y (clampToPlot (history->column (age).*level)));
            if (age == n - 1)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        return path;
    };
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    // Input is drawn fainter, thinner and first, so the output line lies on top.
    g.strokePath (levelPath (&VeltraneGainHistory::Column::inputDb), juce::PathStrokeType (1.0f * s));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.strokePath (levelPath (&VeltraneGainHistory::Column::outputDb), juce::PathStrokeType (1.2f * s));
}
