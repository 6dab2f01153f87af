#include "lookandfeel/VeltraneTextFit.h"

#include <gtest/gtest.h>

namespace
{
const juce::Font bold (juce::FontOptions (21.0f).withStyle ("Bold"));
const juce::String word ("COMPRESS");

float widthIn (const juce::Font& font) { return juce::GlyphArrangement::getStringWidth (font, word); }
} // namespace

TEST (VeltraneTextFit, ATextThatFitsKeepsItsFont)
{
    const float natural = widthIn (bold);
    for (const float width : { natural, natural + 0.5f, 10.0f * natural })
    {
        const auto fitted = VeltraneTextFit::fitToWidth (bold, word, width);
        EXPECT_EQ (fitted, bold) << width;
    }
    EXPECT_EQ (VeltraneTextFit::fitToWidth (bold, {}, 0.0f), bold);
}

TEST (VeltraneTextFit, ASlightlyTooWideTextIsSetTighterBeforeItIsSetSmaller)
{
    const float natural = widthIn (bold);

    // 2 % too wide: closer letters are enough, the face keeps its size.
    const auto tighter = VeltraneTextFit::fitToWidth (bold, word, 0.98f * natural);
    EXPECT_LE (widthIn (tighter), 0.98f * natural);
    EXPECT_LT (tighter.getExtraKerningFactor(), 0.0f);
    EXPECT_GE (tighter.getExtraKerningFactor(), VeltraneTextFit::tightestLetterSpacing - 1.0e-6f);
    EXPECT_FLOAT_EQ (tighter.getHeight(), bold.getHeight());
    EXPECT_TRUE (tighter.isBold());

    // 12 % too wide: the tightest spacing is not enough, so the face gets a little smaller too.
    const auto smaller = VeltraneTextFit::fitToWidth (bold, word, 0.88f * natural);
    EXPECT_LE (widthIn (smaller), 0.88f * natural);
    EXPECT_FLOAT_EQ (smaller.getExtraKerningFactor(), VeltraneTextFit::tightestLetterSpacing);
    EXPECT_LT (smaller.getHeight(), bold.getHeight());
    EXPECT_GE (smaller.getHeight(), VeltraneTextFit::smallestHeightRatio * bold.getHeight() - 1.0e-4f);
}

TEST (VeltraneTextFit, AFarTooWideTextGetsTheTightestFontAndStillDoesNotFit)
{
    // No squeezing beyond the limits: the caller's ellipsis shortens the rest.
    const float natural = widthIn (bold);
    const auto fitted = VeltraneTextFit::fitToWidth (bold, word, 0.5f * natural);
    EXPECT_FLOAT_EQ (fitted.getExtraKerningFactor(), VeltraneTextFit::tightestLetterSpacing);
    EXPECT_NEAR (fitted.getHeight(), VeltraneTextFit::smallestHeightRatio * bold.getHeight(), 1.0e-3f);
    EXPECT_GT (widthIn (fitted), 0.5f * natural);
}

TEST (VeltraneTextFit, RemembersEachOutcomeForItsOwnFontTextAndWidth)
{
    // The same text and width asked again, and with another font: each answer is the one a fresh
    // measurement gives, not one remembered for something else.
    const auto smaller = bold.withHeight (15.0f);
    const float width = 0.98f * widthIn (bold);
    ASSERT_LE (widthIn (smaller), width);

    const auto first = VeltraneTextFit::fitToWidth (bold, word, width);
    const auto again = VeltraneTextFit::fitToWidth (bold, word, width);
    EXPECT_EQ (again, first);
    EXPECT_LT (again.getExtraKerningFactor(), 0.0f);

    EXPECT_EQ (VeltraneTextFit::fitToWidth (smaller, word, width), smaller);
    EXPECT_EQ (VeltraneTextFit::fitToWidth (bold, "CUT", width), bold);
    EXPECT_EQ (VeltraneTextFit::fitToWidth (bold, word, 2.0f * width), bold);
}
