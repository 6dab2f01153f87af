/*
 * Draws one meter entirely within `paint`: casing and label, a well whose glow follows the level,
 * sixteen segments, the peak line and a dB scale. Level and peak are loaded once per paint, and
 * every vertical position maps -60..+6 dB linearly onto the hh pixels that end at `base`.
 */
#include "components/VeltraneVuMeter.h"

#include "components/VeltraneMeterPainter.h"
#include "lookandfeel/VeltranePalette.h"

namespace
{
constexpr int numSegments = 16;
const juce::Colour peakAtFullLevel { 0xffff3b30 };
} // namespace

VeltraneVuMeter::VeltraneVuMeter (const DualBandDynamics::MeterValues& valuesToShow, int indexOfMeter, juce::Colour meterColour, const juce::String& meterLabel)
    : values (valuesToShow)
    , meterIndex (indexOfMeter)
    , colour (meterColour)
    , label (meterLabel)
{
}

VeltraneVuMeter::~VeltraneVuMeter() = default;

void VeltraneVuMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Only the label and scale fonts use s; the vertical layout is in unscaled pixels.
    const float s = juce::jlimit (1.0f, 2.0f, width / 52.0f);
    const float mid = width / 2.0f;

    VeltraneMeterPainter::drawCasing (g, width, height, colour);

    g.setColour (juce::Colours::white.withAlpha (0.78f));
    g.setFont (juce::FontOptions (9.5f * s).withStyle ("Bold"));
    g.drawText (label, juce::Rectangle<float> (3.0f * s, 3.0f * s, juce::jmax (width - 6.0f * s, 0.0f), juce::jmax (15.0f * s, 0.0f)), juce::Justification::centred, true);

    // At the design height of 248, hh = 192 and the well is 198 tall. Heights of 74 or less pin hh
    // at 18 with a 24-tall well.
    float hh = height - 56.0f;
    float wellHeight = 0.0f;
    if (hh <= 18.0f)
    {
        hh = 18.0f;
        wellHeight = 24.0f;
    }
    else
    {
        wellHeight = hh + 6.0f;
    }

    // An out-of-range index reads as -100 dB: no segment lights and the peak line sits white at
    // the bottom.
    const bool validIndex = juce::isPositiveAndBelow (meterIndex, (int) values.meters.size());
    const float level = validIndex ? values.meters[(size_t) meterIndex].levelDb.load() : -100.0f;
    const float peak = validIndex ? values.meters[(size_t) meterIndex].peakDb.load() : -100.0f;

    // Well, with a glow that grows with the level and turns amber above -12 dB.
    {
        // The glow's alpha rises from 0 at -60 dB to 0.085 at +6 dB and stays there above it; e.g.
        // -27 dB gives v = 0.5, alpha 0.0425.
        const float v = (level + 60.0f) / 66.0f;
        const float alpha = v < 0.0f ? 0.0f : (v > 1.0f ? 0.085f : 0.085f * v);
        VeltraneMeterPainter::drawWell (g, mid - 6.0f, 30.0f, wellHeight, (level > -12.0f ? VeltranePalette::amber : colour).withAlpha (alpha));
    }
    g.setColour (VeltranePalette::cyan.withAlpha (0.055f));
    g.drawLine (mid - 5.4f, 32.0f, mid - 5.4f, 30.0f + wellHeight - 2.0f, 0.65f);

    // Segments, bottom to top; the top five (above -12 dB) are amber on every meter.
    const float segmentHeight = (hh - 30.0f) / (float) numSegments;
    const float pitch = segmentHeight + 2.0f;
    const float base = hh + 33.0f;
    const float segmentX = mid - 3.0f;

    // With hh = 192: segments are 10.125 tall on a 12.125 pitch, from y = 214.875 (i = 1) up to y
    // = 33 (i = 16).
    for (int i = 1; i <= numSegments; ++i)
    {
        const float y = base - (float) i * pitch + 2.0f;
        // Each segment covers 66/16 = 4.125 dB and lights at level ≥ threshold. Segment 12 is at
        // -10.5 and segment 11 at -14.625, which is why exactly the top five are amber.
        const float threshold = 66.0f * (float) i / (float) numSegments - 60.0f;
        const auto segmentColour = threshold > -12.0f ? VeltranePalette::amber : VeltranePalette::cyan;

        VeltraneMeterPainter::drawSegment (g, segmentX, y, segmentHeight, segmentColour, level >= threshold, true);
    }

    // Peak-hold line: white up to -6 dB, then from amber towards red, with a wash and a pill.
    {
        // E.g. peak 0 dB with hh = 192 and base 225 gives y = 225 − 192 × 60/66 ≈ 50.5.
        const float yPeak = base - hh * juce::jlimit (0.0f, 1.0f, (peak + 60.0f) / 66.0f);
        // q goes from 0 at -6 dB (amber) to 1 at 0 dB (red) and stays at 1 above; e.g. -3 dB gives
        // q = 0.5 and a pill alpha of 0.185.
        const float q = juce::jlimit (0.0f, 1.0f, (peak + 6.0f) / 6.0f);
        const auto peakColour = VeltranePalette::amber.interpolatedWith (peakAtFullLevel, q);
        auto lineColour = juce::Colours::white;

        if (peak > -6.0f)
        {
            const float a = 0.11f + 0.15f * q;
            g.setColour (peakColour.withAlpha (0.22f * a));
            g.fillRoundedRectangle (mid - 11.0f, 29.0f, 32.0f, juce::jmax (hh + 8.0f, 0.0f), 4.0f);
            g.setColour (peakColour.withAlpha (a));
            g.fillRoundedRectangle (mid - 7.0f, yPeak - 2.4f, 24.0f, 4.8f, 2.0f);
            lineColour = peakColour;
        }

        g.setColour (lineColour.withAlpha (0.94f));
        g.drawLine (mid - 4.0f, yPeak, mid + 14.0f, yPeak, 1.15f);
    }

    // dB scale, only when there is room for it.
    if (getWidth() >= 52)
    {
        g.setColour (juce::Colours::white.withAlpha (0.76f));
        g.setFont (juce::FontOptions (9.5f * s).withStyle ("Regular"));

        for (const int v : { 6, 0, -12, -24, -48 })
        {
            // Each label is 10s tall, centred on its dB height, and right-aligned to end 6s left
            // of the segments' x.
            const juce::Rectangle<int> area ((int) (-3.0f * s),
                (int) (base - (float) (v + 60) * hh / 66.0f - 5.0f * s),
                (int) (mid - 3.0f - 3.0f * s),
                (int) (10.0f * s));
            g.drawText (juce::String (v), area, juce::Justification::right, true);
        }
    }
}
