#include "lookandfeel/VeltraneTextFit.h"

float VeltraneTextFit::textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

juce::Font VeltraneTextFit::fitToWidth (const juce::Font& font, const juce::String& text, float width)
{
    if (text.isEmpty() || textWidth (font, text) <= width)
        return font;

    // Letter spacing first, in steps of 1 % of the height; then the face, in steps of 2 %, at the
    // tightest spacing. A label is at most a few glyphs, so the dozen layouts this may take are cheap.
    const float spacingStep = 0.01f;
    const int spacingSteps = juce::roundToInt (-tightestLetterSpacing / spacingStep);
    const float baseSpacing = font.getExtraKerningFactor();

    for (int step = 1; step <= spacingSteps; ++step)
    {
        const auto candidate = font.withExtraKerningFactor (baseSpacing - (float) step * spacingStep);
        if (textWidth (candidate, text) <= width)
            return candidate;
    }

    const auto tightest = font.withExtraKerningFactor (baseSpacing + tightestLetterSpacing);
    const float heightStep = 0.02f;
    const int heightSteps = juce::roundToInt ((1.0f - smallestHeightRatio) / heightStep);
    auto candidate = tightest;

    for (int step = 1; step <= heightSteps; ++step)
    {
        candidate = tightest.withHeight (font.getHeight() * (1.0f - (float) step * heightStep));
        if (textWidth (candidate, text) <= width)
            return candidate;
    }

    return candidate;
}
