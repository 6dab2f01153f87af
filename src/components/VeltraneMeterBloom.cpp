/*
 * Paints a radial glow whose height and strength follow either the gain change or one level meter,
 * read from the shared atomics on every paint. The glow is centred on the meter's column, and that
 * column is clipped out.
 */
#include "components/VeltraneMeterBloom.h"

#include "lookandfeel/VeltranePalette.h"

#include <cmath>

VeltraneMeterBloom::VeltraneMeterBloom (const DualBandDynamics::MeterValues& valuesToShow, juce::Colour bloomColour, int bloomKind, int indexOfMeter)
    : values (valuesToShow)
    , kind (bloomKind)
    , meterIndex (indexOfMeter)
    , colour (bloomColour)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

VeltraneMeterBloom::~VeltraneMeterBloom() = default;

void VeltraneMeterBloom::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Mirrors the meter's well height: it takes off the 24-unit margin on each side, then the
    // meter's own 74 units, and keeps the meter's minimum of 24.
    const float hh = juce::jmax (juce::jmax (height - 48.0f, 0.0f) - 74.0f, 24.0f);
    const float cx = juce::jmax (width - 48.0f, 0.0f) / 2.0f + 24.0f;

    float intensity = 0.0f;
    float y = 0.0f;
    juce::Colour glowColour;

    if (kind == gainKind)
    {
        const float gain = juce::jlimit (-24.0f, 24.0f, values.gainChangeDb.load());
        intensity = juce::jmin (std::abs (gain) / 24.0f, 1.0f);
        glowColour = gain >= 0.0f ? VeltranePalette::cyan : VeltranePalette::amber;
        // 0 dB sits at the well's centre and ±24 dB at its ends; the centre is the meter's hh / 2
        // + 34 plus the 24-unit margin.
        y = hh / 2.0f + 58.0f - gain * hh / 48.0f;
    }
    else
    {
        // An index outside the meters reads as -100 dB, which leaves intensity at 0 and draws
        // nothing.
        const bool validIndex = juce::isPositiveAndBelow (meterIndex, (int) values.meters.size());
        const float level = validIndex ? values.meters[(size_t) meterIndex].levelDb.load() : -100.0f;
        // Linear from -60 dB (0) to +6 dB (1); for example, -27 dB gives 33 / 66 = 0.5.
        intensity = level < -60.0f ? 0.0f : (level > 6.0f ? 1.0f : juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 66.0f));
        glowColour = level > -12.0f ? VeltranePalette::amber : colour;
        y = hh + 58.0f - hh * intensity;
    }

    // Written so that a value that is not a number draws nothing as well.
    if (! (intensity > 0.001f))
        return;

    // The meter's own column stays clear of the glow.
    g.excludeClipRegion (juce::Rectangle<int> (juce::roundToInt (cx - 11.0f), 55, 22, juce::roundToInt (hh + 6.0f)));

    // A radial gradient of radius 43 that fades to nothing, filling an ellipse a little flatter
    // than it is wide.
    juce::ColourGradient gradient (glowColour.withAlpha (0.3f * intensity), cx, y, glowColour.withAlpha (0.0f), cx + 43.0f, y, true);
    gradient.addColour (0.32, glowColour.withAlpha (0.135f * intensity));
    gradient.addColour (0.66, glowColour.withAlpha (0.04f * intensity));
    gradient.addColour (0.86, glowColour.withAlpha (0.008f * intensity));
    g.setGradientFill (gradient);
    g.fillEllipse (cx - 43.0f, y - 38.0f, 86.0f, 76.0f);
}
