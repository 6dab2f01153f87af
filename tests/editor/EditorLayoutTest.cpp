#include "editor/EditorTestSupport.h"
#include "editor/VeltraneLayout.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
using Rect = juce::Rectangle<int>;

std::string describe (Rect r)
{
    return r.toString().toStdString();
}

/** The header row, which is not part of the layout table. */
struct HeaderEntry
{
    const char* name;
    Rect design;
};

const HeaderEntry headerEntries[] = {
    { "previous", { 307, 20, 42, 30 } },
    { "display", { 354, 20, 220, 30 } },
    { "next", { 579, 20, 42, 30 } },
    { "save", { 629, 20, 62, 30 } },
    { "init", { 699, 20, 54, 30 } },
    { "actions", { 761, 20, 44, 30 } },
    { "update", { 858, 20, 142, 25 } },
};

juce::Component* headerComponent (VeltraneAudioProcessorEditor& e, const juce::String& name)
{
    if (name == "previous")
        return &e.previousPresetButton;
    if (name == "display")
        return e.presetDisplay.get();
    if (name == "next")
        return &e.nextPresetButton;
    if (name == "save")
        return &e.savePresetButton;
    if (name == "init")
        return &e.initPresetButton;
    if (name == "actions")
        return &e.presetActionsButton;
    return &e.updateButton;
}

/** An independent rounding of a scaled design value: nearest, exact halves to the even neighbour. */
int roundHalfEven (int value, float scale)
{
    const double product = (double) ((float) value * scale);
    const double lower = std::floor (product);
    const double fraction = product - lower;
    if (fraction > 0.5)
        return (int) lower + 1;
    if (fraction < 0.5)
        return (int) lower;
    return ((long long) lower % 2 == 0) ? (int) lower : (int) lower + 1;
}

Rect expectedAt (Rect design, float scale)
{
    return { roundHalfEven (design.getX(), scale), roundHalfEven (design.getY(), scale), roundHalfEven (design.getWidth(), scale), roundHalfEven (design.getHeight(), scale) };
}

struct LayoutFixture : public ::testing::Test, public EditorFixture
{
};
} // namespace

TEST (VeltraneLayout, DefaultTableHoldsTheTwentyThreeRectangles)
{
    const auto table = VeltraneLayout::makeDefault();
    ASSERT_EQ (table.size(), 23u);

    const std::pair<const char*, Rect> expected[] = {
        { "canvas", { 0, 0, 1112, 424 } },
        { "dynamics panel", { 20, 76, 1072, 336 } },
        { "low meter", { 28, 156, 52, 248 } },
        { "high meter", { 84, 156, 52, 248 } },
        { "low/high", { 144, 156, 92, 112 } },
        { "threshold", { 240, 156, 92, 112 } },
        { "ratio", { 336, 156, 92, 112 } },
        { "knee", { 432, 156, 92, 112 } },
        { "makeup", { 528, 156, 92, 112 } },
        { "transfer", { 624, 156, 240, 248 } },
        { "gain meter", { 868, 156, 104, 248 } },
        { "input meter", { 976, 156, 52, 248 } },
        { "output meter", { 1032, 156, 52, 248 } },
        { "crossover", { 144, 292, 92, 112 } },
        { "attack", { 240, 292, 92, 112 } },
        { "release", { 336, 292, 92, 112 } },
        { "look ahead", { 432, 292, 92, 112 } },
        { "wet/dry", { 528, 292, 92, 112 } },
        { "shape", { 192, 96, 136, 40 } },
        { "direction", { 328, 96, 136, 40 } },
        { "mode", { 464, 96, 136, 40 } },
        { "stereo link", { 600, 96, 136, 40 } },
        { "soft clip", { 952, 96, 148, 40 } },
    };

    for (const auto& [name, rect] : expected)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (table.count (name), 1u);
        EXPECT_EQ (table.at (name), rect) << describe (table.at (name));
    }
}

TEST (VeltraneLayout, ScalingRoundsEachValueWithHalvesToEven)
{
    struct Case
    {
        int value;
        float scale;
        int expected;
    };
    const Case cases[] = {
        { 307, 1.5f, 460 }, // 460.5
        { 309, 1.5f, 464 }, // 463.5
        { 240, 1.25f, 300 },
        { 92, 1.25f, 115 },
        { 42, 1.25f, 52 }, // 52.5
        { 30, 1.25f, 38 }, // 37.5
        { 1112, 2.0f, 2224 },
        { 24, 1.0f, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " x " + juce::String (c.scale));
        EXPECT_EQ (VeltraneLayout::scaled (c.value, c.scale), c.expected);
    }
}

TEST_F (LayoutFixture, EveryComponentStandsAtItsScaledRectangle)
{
    const auto table = VeltraneLayout::makeDefault();

    struct Size
    {
        int width, height;
        float scale;
    };
    const Size sizes[] = {
        { 1112, 424, 1.0f },
        { 1390, 530, 1.25f },
        { 1668, 636, 1.5f },
        { 2224, 848, 2.0f },
    };

    ASSERT_EQ (editor->componentsByName.size(), 23u);

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        editor->setSize (size.width, size.height);
        EXPECT_FLOAT_EQ (editor->scale, size.scale);

        for (const auto& [name, design] : table)
        {
            SCOPED_TRACE (name.toStdString());
            auto* component = editor->componentsByName.at (name);
            ASSERT_NE (component, nullptr);
            const auto expected = name == "canvas" ? Rect (0, 0, size.width, size.height) : expectedAt (design, size.scale);
            EXPECT_EQ (component->getBounds(), expected) << describe (component->getBounds());
        }

        for (const auto& entry : headerEntries)
        {
            SCOPED_TRACE (entry.name);
            EXPECT_EQ (headerComponent (*editor, entry.name)->getBounds(), expectedAt (entry.design, size.scale));
        }
    }

    // The examples: ties go to the even neighbour, doubled rectangles at 2x.
    editor->setSize (1668, 636);
    EXPECT_EQ (editor->previousPresetButton.getX(), 460);
    editor->setSize (1390, 530);
    EXPECT_EQ (editor->thresholdSlider.getX(), 300);
    EXPECT_EQ (editor->thresholdSlider.getWidth(), 115);
    editor->setSize (2224, 848);
    EXPECT_EQ (editor->softClipSwitch->getBounds(), Rect (1904, 192, 296, 80));
}

TEST_F (LayoutFixture, AHostThatIgnoresTheAspectRatioGetsTheSmallerScale)
{
    editor->setSize (1668, 424);
    EXPECT_FLOAT_EQ (editor->scale, 1.0f);
    EXPECT_EQ (editor->presetDisplay->getBounds(), Rect (354, 20, 220, 30));
    EXPECT_EQ (editor->outputMeter->getBounds(), Rect (1032, 156, 52, 248));
    EXPECT_EQ (editor->canvas.getBounds(), Rect (0, 0, 1668, 424));
    EXPECT_EQ (editor->layout.at ("canvas"), Rect (0, 0, 1112, 424));

    // Too tall instead of too wide: the width decides.
    editor->setSize (1390, 848);
    EXPECT_FLOAT_EQ (editor->scale, 1.25f);
    EXPECT_EQ (editor->thresholdSlider.getBounds(), Rect (300, 195, 115, 140));
}

TEST_F (LayoutFixture, BloomsReachTwentyFourScaledUnitsBeyondTheirMeters)
{
    const std::pair<float, Rect> inputBlooms[] = {
        { 1.0f, { 952, 132, 100, 296 } },
        { 2.0f, { 1904, 264, 200, 592 } },
    };

    for (const auto& [scale, expectedInputBloom] : inputBlooms)
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (1112 * scale), juce::roundToInt (424 * scale));
        ASSERT_EQ (editor->meterBlooms.size(), 5u);

        const juce::Component* meters[] = { editor->inputMeter.get(), editor->lowMeter.get(), editor->highMeter.get(), editor->gainMeter.get(), editor->outputMeter.get() };
        const int m = juce::roundToInt (24.0f * scale);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (editor->meterBlooms[i]->getBounds(), meters[i]->getBounds().expanded (m)) << i;

        EXPECT_EQ (editor->meterBlooms[0]->getBounds(), expectedInputBloom);
    }

    // Each bloom follows its meter within one tick, whatever moved the meter.
    editor->setSize (1112, 424);
    editor->gainMeter->setBounds (100, 100, 104, 248);
    editor->timerCallback();
    EXPECT_EQ (editor->meterBlooms[3]->getBounds(), Rect (76, 76, 152, 296));
}

TEST_F (LayoutFixture, BloomsGlowOverTheMetersWithoutTakingTheMouse)
{
    const juce::Colour colours[] = { VeltranePalette::amber, VeltranePalette::amber, VeltranePalette::cyan, VeltranePalette::cyan, VeltranePalette::cyan };
    const int kinds[] = { 0, 0, 0, 1, 0 };
    const int indices[] = { 0, 1, 2, 0, 3 };

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& bloom = *editor->meterBlooms[i];
        EXPECT_EQ (bloom.colour, colours[i]);
        EXPECT_EQ (bloom.kind, kinds[i]);
        EXPECT_EQ (bloom.meterIndex, indices[i]);
        EXPECT_TRUE (bloom.isAlwaysOnTop());
        bool self = true, children = true;
        bloom.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    // A click in the middle of the input meter's bloom margin reaches what lies below it.
    const auto insideMargin = editor->inputMeter->getBounds().getCentre().withX (editor->inputMeter->getX() - 10);
    EXPECT_NE (editor->getComponentAt (insideMargin), editor->meterBlooms[0].get());
}

TEST_F (LayoutFixture, ResizingIsLimitedToOneToTwoTimesAtTheDesignAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1112.0 / 424.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1112);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2224);
    EXPECT_EQ (constrainer->getMinimumHeight(), 424);
    EXPECT_EQ (constrainer->getMaximumHeight(), 848);

    editor->setBoundsConstrained ({ 0, 0, 5000, 2000 });
    EXPECT_EQ (editor->getWidth(), 2224);
    EXPECT_EQ (editor->getHeight(), 848);
    editor->setBoundsConstrained ({ 0, 0, 500, 200 });
    EXPECT_EQ (editor->getWidth(), 1112);
    EXPECT_EQ (editor->getHeight(), 424);
}

TEST_F (LayoutFixture, ANewEditorOpensAtDesignSizeWithTheUpdateButtonHidden)
{
    EXPECT_EQ (editor->getWidth(), 1112);
    EXPECT_EQ (editor->getHeight(), 424);
    EXPECT_FLOAT_EQ (editor->scale, 1.0f);
    EXPECT_FALSE (editor->updateButton.isVisible());
    EXPECT_EQ (editor->updateButton.getButtonText(), "Update available");
    EXPECT_FALSE (editor->canvas.isVisible());
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
    EXPECT_EQ (&editor->getLookAndFeel(), editor->productLookAndFeel.get());
}

TEST_F (LayoutFixture, LayoutEntriesWithoutComponentsAndComponentsWithoutEntriesAreLeftAlone)
{
    editor->layout["no such component"] = { 1, 2, 3, 4 };
    editor->layout.erase ("knee");
    editor->kneeSlider.setBounds (5, 6, 70, 80);
    editor->layout["canvas"] = { 9, 9, 9, 9 };

    editor->setSize (1390, 530);

    EXPECT_EQ (editor->kneeSlider.getBounds(), Rect (5, 6, 70, 80));
    EXPECT_EQ (editor->layout.at ("canvas"), Rect (0, 0, 1112, 424));
    EXPECT_EQ (editor->ratioSlider.getBounds(), Rect (420, 195, 115, 140));
}
