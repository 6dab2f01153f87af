#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class VeltraneAudioProcessor;

/**
    The graph of the dynamics stage's static input-to-output curve from -60 to +6 dB, with the
    threshold marked, a live dot on the curve for each band's level and a short-lived marker for each
    band's recent peak.

    The editor creates it with the processor, places it and repaints it on every timer tick. Each
    paint reads the current raw parameter values and the "LOW" and "HIGH" levels (atomic loads), so
    the drawing follows parameter changes and levels continuously; the two peak holds are the only
    state and change only while painting. Message thread only. Its design width is 240; drawing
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

    explicit VeltraneTransferDisplay (VeltraneAudioProcessor& processorToShow);
    ~VeltraneTransferDisplay() override;

    void paint (juce::Graphics& g) override;

    /**
        Updates a hold with a band's level at time nowMs: a level above -96 dB starts a capture, a
        higher level within the first second renews it, a level above -96 dB after the first second
        starts a fresh capture, and a hold with nothing new is released 1250 ms after its capture.
    */
    static void updatePeakHold (PeakHold& hold, float levelDb, double nowMs) noexcept;

    /**
        Draws a hold's marker on the curve given by the parameters (raw values; `makeup` in percent)
        inside the plot rectangle: it stands for a second after the capture and fades out over the
        next quarter second.
    */
    static void drawPeakMarker (juce::Graphics& g,
        juce::Rectangle<float> plot,
        const PeakHold& hold,
        double nowMs,
        float threshold,
        float ratio,
        float knee,
        float makeup,
        bool expand,
        bool up,
        juce::Colour colour);

    VeltraneAudioProcessor& processor;
    PeakHold lowHold;
    PeakHold highHold;

    /** The clock of the peak holds, in milliseconds: the high-resolution millisecond counter. */
    std::function<double()> currentTimeMs { []
        { return juce::Time::getMillisecondCounterHiRes(); } };

private:
    std::atomic<float>* thresholdValue = nullptr;
    std::atomic<float>* ratioValue = nullptr;
    std::atomic<float>* kneeValue = nullptr;
    std::atomic<float>* makeupValue = nullptr;
    std::atomic<float>* shapeValue = nullptr;
    std::atomic<float>* directionValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneTransferDisplay)
};
