#include "components/VeltraneGainMeter.h"

#include "components/VeltraneMeterPainter.h"
#include "lookandfeel/VeltranePalette.h"

#include <cmath>

namespace
{
constexpr int segmentsPerSide = 8;
constexpr float dbPerSegment = 3.0f;
} // namespace

VeltraneGainMeter::VeltraneGainMeter (const DualBandDynamics::MeterValues& valuesToShow)
    : values (valuesToShow)
{
}

VeltraneGainMeter::~VeltraneGainMeter() = default;

juce::String VeltraneGainMeter::readoutText (float gainDb)
{
    // The stream formatting behind juce::String (double, 1) rounds exact ties such as 2.25 to the
    // even digit; the read-out rounds them away from zero. A float times ten is exact in double
    // precision, so std::round sees the true value. -0.04 rounds to -0.0 and keeps its sign.
    const double tenths = std::round ((double) gainDb * 10.0);
    return juce::String (tenths / 10.0, 1) + " dB";
}

void VeltraneGainMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float s = juce::jlimit (1.0f, 2.0f, width / 104.0f);
    const float mid = width / 2.0f;

    VeltraneMeterPainter::drawCasing (g, width, height, VeltranePalette::cyan);

    g.setColour (juce::Colours::white.withAlpha (0.78f));
    g.setFont (juce::FontOptions (9.5f * s).withStyle ("Bold"));
    g.drawText ("GAIN CHANGE", juce::Rectangle<float> (4.0f * s, 4.0f * s, juce::jmax (width - 8.0f * s, 0.0f), juce::jmax (16.0f * s, 0.0f)), juce::Justification::centred, true);

    const float gain = values.gainChangeDb.load();

    float hh = height - 74.0f;
    float half = 0.0f, centreY = 0.0f, wellHeight = 0.0f;
    if (hh > 24.0f)
    {
        half = hh / 2.0f;
        centreY = hh / 2.0f + 34.0f;
        wellHeight = juce::jmax (hh + 6.0f, 0.0f);
    }
    else
    {
        hh = 24.0f;
        half = 12.0f;
        centreY = 46.0f;
        wellHeight = 30.0f;
    }

    // Well, with a glow that is cyan for boost, amber for cut and grows with the amount.
    VeltraneMeterPainter::drawWell (g, mid - 11.0f, 31.0f, wellHeight, (gain >= 0.0f ? VeltranePalette::cyan : VeltranePalette::amber).withAlpha (0.085f * juce::jmin (std::abs (gain) / 24.0f, 1.0f)));

    // Segments: n-th boost segment lights at +3n dB, n-th cut segment at -3n dB.
    const float segmentHeight = (half - 14.0f) / (float) segmentsPerSide;
    const float pitch = segmentHeight + 2.0f;
    const float segmentX = mid - 8.0f;

    const auto drawSegment = [&] (float y, bool lit)
    {
        const auto c = y + segmentHeight / 2.0f < centreY ? VeltranePalette::cyan : VeltranePalette::amber;
        VeltraneMeterPainter::drawSegment (g, segmentX, y, segmentHeight, c, lit, false);
    };

    for (int n = 1; n <= segmentsPerSide; ++n)
    {
        const float step = dbPerSegment * (float) n;
        drawSegment (centreY - (float) n * pitch + 2.0f, gain >= step);
        drawSegment (centreY + (float) (n - 1) * pitch, gain <= -step);
    }

    g.setColour (juce::Colours::white.withAlpha (0.74f));
    g.drawLine (mid - 10.0f, centreY, mid + 10.0f, centreY, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (juce::FontOptions (16.0f * s).withStyle ("Bold"));
    g.drawText (readoutText (gain), juce::Rectangle<float> (0.0f, hh + 34.0f + 8.0f * s, width, juce::jmax (22.0f * s, 0.0f)), juce::Justification::centred, true);

    if (getWidth() >= 72)
    {
        g.setColour (juce::Colours::white.withAlpha (0.76f));
        g.setFont (juce::FontOptions (9.5f * s).withStyle ("Regular"));

        for (const int v : { 24, 12, 0, -12, -24 })
        {
            const juce::Rectangle<int> area ((int) (-s),
                (int) (centreY - (float) v * half / 24.0f - 5.0f * s),
                (int) (mid - 8.0f - 5.0f * s),
                (int) (10.0f * s));
            g.drawText (juce::String (v), area, juce::Justification::right, true);
        }
    }
}
