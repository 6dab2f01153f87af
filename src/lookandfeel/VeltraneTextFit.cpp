#include "lookandfeel/VeltraneTextFit.h"

#include <map>
#include <tuple>
#include <utility>

namespace
{
// The window repaints 30 times a second with the same few labels at the same sizes; laying each one
// out again every time would cost about a millisecond per repaint. So the outcome (spacing and
// height) is remembered per font, text and width.
using FitKey = std::tuple<juce::String, juce::String, float, float, float, bool, juce::String, float>;

FitKey keyFor (const juce::Font& font, const juce::String& text, float width)
{
    return { font.getTypefaceName(), font.getTypefaceStyle(), font.getHeight(), font.getExtraKerningFactor(), font.getHorizontalScale(), font.isUnderlined(), text, width };
}

struct FitCache
{
    static constexpr size_t maximumEntries = 512;

    juce::SpinLock lock;
    std::map<FitKey, std::pair<float, float>> outcomes; // spacing, height
};

FitCache& fitCache()
{
    static FitCache cache;
    return cache;
}
} // namespace

float VeltraneTextFit::textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

juce::Font VeltraneTextFit::fitToWidth (const juce::Font& font, const juce::String& text, float width)
{
    auto& cache = fitCache();
    const auto key = keyFor (font, text, width);
    {
        const juce::SpinLock::ScopedLockType lock (cache.lock);
        const auto found = cache.outcomes.find (key);
        if (found != cache.outcomes.end())
        {
            const auto [spacing, height] = found->second;
            if (spacing == font.getExtraKerningFactor() && height == font.getHeight())
                return font;
            return font.withExtraKerningFactor (spacing).withHeight (height);
        }
    }

    const auto fitted = measureAndFit (font, text, width);

    const juce::SpinLock::ScopedLockType lock (cache.lock);
    if (cache.outcomes.size() >= FitCache::maximumEntries)
        cache.outcomes.clear();
    cache.outcomes[key] = { fitted.getExtraKerningFactor(), fitted.getHeight() };
    return fitted;
}

juce::Font VeltraneTextFit::measureAndFit (const juce::Font& font, const juce::String& text, float width)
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
