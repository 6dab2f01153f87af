#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "components/VeltraneGainHistory.h"
#include "dsp/MeterValues.h"

#include <functional>

/**
    The graph of the dynamics stage's static input-to-output curve from -60 to +6 dB, with the
    threshold marked, a live dot on the curve for each band's level and a short-lived marker for each
    band's recent peak.

    With a gain history to show (`history`), a click switches between the curve and the history
    view: the last six seconds of input level, output level and gain change (boosts above the 0 dB
    line in cyan, cuts below it in amber) on the same dB scale, scrolling from right to left. A
    caption in the top right corner names the view and says that a click switches.

    The editor creates it with the processor's meter values and a source of the curve's settings
    (which reads the raw parameter values), places it and repaints it on every timer tick. Each paint
    asks the source for the settings and reads the "LOW" and "HIGH" levels (atomic loads), so the
    drawing follows parameter changes and levels continuously; the two peak holds are the only state
    and change only while painting. The meter values must outlive the display. Message thread only. Its design width is 240; drawing
    scales with the width up to twice that.
*/
class VeltraneTransferDisplay : public juce::Component
{
public:
    /** The recent peak of one band, captured while painting. */
    struct PeakHold
    {
        float value = -100.0f; ///< dB
        double timeMs = 0.0; ///< time of the capture, on the high-resolution millisecond counter
        bool active = false;
    };

    /** The settings that shape the curve, as raw parameter values. */
    struct CurveSettings
    {
        float threshold = -18.0f; ///< dB
        float ratio = 3.0f;
        float knee = 6.0f; ///< dB
        float makeup = 100.0f; ///< percent of the automatic makeup
        bool expand = false; ///< shape "EXPAND" rather than "COMPRESS"
        bool up = false; ///< direction "UP" rather than "DOWN"
    };

    /** Gives the current settings; called on the message thread whenever the display paints. */
    using CurveSource = std::function<CurveSettings()>;

    /** A display of the given meter values; without a curve source it draws the default settings. */
    VeltraneTransferDisplay (const DualBandDynamics::MeterValues& valuesToShow, CurveSource curveSource);
    ~VeltraneTransferDisplay() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Shows the history view (with a history to show) or the curve view. */
    void setShowsHistory (bool shouldShowHistory);
    bool showsHistory() const noexcept { return showHistory && history != nullptr; }

    /**
        Updates a hold with a band's level at time nowMs: a level above -96 dB starts a capture, a
        higher level within the first second renews it, a level above -96 dB after the first second
        starts a fresh capture, and a hold with nothing new is released 1250 ms after its capture.
    */
    static void updatePeakHold (PeakHold& hold, float levelDb, double nowMs) noexcept;

    /**
        Draws a hold's marker on the curve given by the settings inside the plot rectangle: it
        stands for a second after the capture and fades out over the next quarter second.
    */
    static void drawPeakMarker (juce::Graphics& g,
        juce::Rectangle<float> plot,
        const PeakHold& hold,
        double nowMs,
        const CurveSettings& settings,
        juce::Colour colour);

    const DualBandDynamics::MeterValues& values;
    CurveSource curveSettings;
    /** The gain history of the history view, owned by the editor; none: the curve alone. */
    const VeltraneGainHistory* history = nullptr;
    PeakHold lowHold;
    PeakHold highHold;

    /** The clock of the peak holds, in milliseconds: the high-resolution millisecond counter. */
    std::function<double()> currentTimeMs { []
        { return juce::Time::getMillisecondCounterHiRes(); } };

private:
    void paintCurveView (juce::Graphics& g, juce::Rectangle<float> plot, float s);
    void paintHistoryView (juce::Graphics& g, juce::Rectangle<float> plot, float s);

    bool showHistory = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneTransferDisplay)
};
