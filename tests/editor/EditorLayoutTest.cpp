/*
 * Tests for how the editor lays out its controls: a table of design-unit rectangles from
 * VeltraneLayout is scaled by the editor's factor, and every control is checked to land on the
 * scaled rectangle, inside the window and clear of the others. A second table, the header table,
 * covers the preset bar's parts, which are children of the bar and so are converted into editor
 * coordinates before they are compared. roundHalfEven and expectedAt re-derive the expected pixels
 * on their own so they can be checked against VeltraneLayout::scaled. Further tests cover
 * hit-testing through gaps and blooms, keyboard order, the aspect-ratio constrainer, the meter
 * blooms' margins and the editor's state when it opens.
 */
#include "editor/EditorTestSupport.h"
#include "editor/VeltraneLayout.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
using Rect = juce::Rectangle<int>;

// Renders a rectangle as text for gtest failure messages, since juce::Rectangle has no stream
// operator here.
std::string describe (Rect r)
{
    return r.toString().toStdString();
}

/** The header's parts: the preset bar's, by their names in the header table, and the update button. */
std::vector<std::pair<juce::String, juce::Component*>> headerParts (VeltraneAudioProcessorEditor& e)
{
    // Each name must be a key of VeltraneLayout::makeHeader(), because the layout test looks it up
    // with header.at(name) and would throw on a missing key.
    auto& bar = *e.presetBar;
    return {
        { "previous preset", &bar.previousButton },
        { "preset display", &bar.display },
        { "next preset", &bar.nextButton },
        { "save preset", &bar.saveButton },
        { "init preset", &bar.initButton },
        { "preset actions", &bar.actionsButton },
        { "delta", &e.deltaButton },
        { "update", &e.updateButton },
    };
}

/** A component's bounds in the editor's pixels, wherever it sits below the editor. */
Rect boundsInEditor (VeltraneAudioProcessorEditor& e, juce::Component& c)
{
    // The preset bar's parts report getBounds() relative to the bar, so this converts from the
    // component's own space up to the editor's before comparing with scaled header rectangles.
    return e.getLocalArea (&c, c.getLocalBounds());
}

/** An independent rounding of a scaled design value: nearest, exact halves to the even neighbour. */
int roundHalfEven (int value, float scale)
{
    // The product is formed in float, as a scale factor is, and only then widened. For 307 × 1.5 =
    // 460.5 the floor is 460 and the fraction is exactly 0.5, so the tie rule decides.
    const double product = (double) ((float) value * scale);
    const double lower = std::floor (product);
    const double fraction = product - lower;
    if (fraction > 0.5)
        return (int) lower + 1;
    if (fraction < 0.5)
        return (int) lower;
    // Tie case: 460.5 keeps the even 460, while 463.5 (from 309 × 1.5) has an odd floor of 463 and
    // goes up to 464.
    return ((long long) lower % 2 == 0) ? (int) lower : (int) lower + 1;
}

// Scales x, y, width and height separately rather than the edges, so at 1.25 a design x of 240 and
// width of 92 give 300 and 115.
Rect expectedAt (Rect design, float scale)
{
    return { roundHalfEven (design.getX(), scale), roundHalfEven (design.getY(), scale), roundHalfEven (design.getWidth(), scale), roundHalfEven (design.getHeight(), scale) };
}

// EditorFixture supplies the editor and processor that the TEST_F cases below use.
struct LayoutFixture : public ::testing::Test, public EditorFixture
{
};
} // namespace

// Checks the design tables alone, with no editor, in design units.
TEST (VeltraneLayout, EveryControlHasARectangleInsideTheCanvasAndNoTwoOverlap)
{
    const auto table = VeltraneLayout::makeDefault();
    const auto header = VeltraneLayout::makeHeader();
    const Rect canvas (0, 0, VeltraneLayout::designWidth, VeltraneLayout::designHeight);
    // The canvas entry must be exactly the design size, because the other entries are checked
    // against it.
    ASSERT_EQ (table.at ("canvas"), canvas);

    // The controls: everything but the canvas and the panel behind the dynamics controls.
    std::vector<std::pair<juce::String, Rect>> controls;
    for (const auto& [name, area] : table)
        if (name != "canvas" && name != "dynamics panel")
            controls.emplace_back (name, area);
    for (const auto& entry : header)
        controls.push_back (entry);
    // 23 table controls plus the 8 header parts; adding or removing an entry without updating this
    // count fails here.
    EXPECT_EQ (controls.size(), 23u + 8u);

    for (const auto& [name, area] : controls)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (area.isEmpty());
        EXPECT_TRUE (canvas.contains (area)) << describe (area);
    }

    // Each unordered pair is compared once, since j starts after i.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i].second.intersects (controls[j].second)) << controls[i].first << " and " << controls[j].first;

    // The dynamics controls stand on the panel, below the header.
    const auto panel = table.at ("dynamics panel");
    EXPECT_TRUE (canvas.contains (panel));
    // Every header part's bottom must lie strictly above the panel's top edge.
    for (const auto& [name, area] : header)
        EXPECT_LT (area.getBottom(), panel.getY()) << name;
}

TEST (VeltraneLayout, ScalingRoundsEachValueWithHalvesToEven)
{
    struct Case
    {
        int value;
        float scale;
        int expected;
    };
    // The commented products are the ties: 460.5 and 52.5 round down to even, 463.5 and 37.5 round
    // up to even.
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

// Checks the editor's real component bounds at four sizes, each exactly the design size times its
// scale.
TEST_F (LayoutFixture, EveryControlStandsAtItsScaledRectangleInsideTheWindowWithoutOverlap)
{
    const auto table = VeltraneLayout::makeDefault();
    const auto header = VeltraneLayout::makeHeader();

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

    // With the update notice shown, as it is after a newer release was announced.
    editor->showUpdateAvailable ("1.0.2");

    // Every entry of the table has its component.
    ASSERT_EQ (editor->componentsByName.size(), table.size());
    // Together with the size check above, this makes the table names and componentsByName match
    // one for one, with no null component.
    for (const auto& [name, design] : table)
        ASSERT_NE (editor->componentsByName.at (name), nullptr) << name;

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        editor->setSize (size.width, size.height);
        EXPECT_FLOAT_EQ (editor->scale, size.scale);

        std::vector<std::pair<juce::String, Rect>> controls;
        for (const auto& [name, component] : editor->componentsByName)
        {
            SCOPED_TRACE (name.toStdString());
            const auto bounds = component->getBounds();
            // The canvas fills the whole window rather than its scaled design rectangle.
            const auto expected = name == "canvas" ? Rect (0, 0, size.width, size.height) : expectedAt (table.at (name), size.scale);
            EXPECT_EQ (bounds, expected) << describe (bounds);
            if (name != "canvas" && name != "dynamics panel")
                controls.emplace_back (name, bounds);
        }

        // Header parts are checked against the header table after conversion into editor pixels,
        // then join the overlap check with the table controls.
        for (const auto& [name, component] : headerParts (*editor))
        {
            SCOPED_TRACE (name.toStdString());
            const auto bounds = boundsInEditor (*editor, *component);
            EXPECT_EQ (bounds, expectedAt (header.at (name), size.scale)) << describe (bounds);
            controls.emplace_back (name, bounds);
        }

        for (const auto& [name, bounds] : controls)
            EXPECT_TRUE (editor->getLocalBounds().contains (bounds)) << name << " " << describe (bounds);

        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (controls[i].second.intersects (controls[j].second)) << controls[i].first << " and " << controls[j].first;
    }

    // The examples: the preset display's place, ties go to the even neighbour, doubled rectangles at 2x.
    editor->setSize (1112, 424);
    // At 1x the design values come through unchanged.
    EXPECT_EQ (boundsInEditor (*editor, editor->presetBar->display), Rect (354, 20, 220, 30));
    editor->setSize (1668, 636);
    // A tie value that goes to its even neighbour at 1.5.
    EXPECT_EQ (boundsInEditor (*editor, editor->presetBar->previousButton).getX(), 460);
    editor->setSize (1390, 530);
    // These match the 240 and 92 cases at 1.25 in the rounding test.
    EXPECT_EQ (editor->thresholdSlider.getX(), 300);
    EXPECT_EQ (editor->thresholdSlider.getWidth(), 115);
    editor->setSize (2224, 848);
    // At 2x the rounding is exact, so this is the design rectangle (952, 96, 148, 40) doubled.
    EXPECT_EQ (editor->softClipSwitch->getBounds(), Rect (1904, 192, 296, 80));
}

TEST_F (LayoutFixture, ThePresetBarCoversItsPartsAndLeavesTheGapsBetweenThemToTheWindow)
{
    editor->setVisible (true); // only visible components are found under a point
    for (const auto& size : { std::pair<int, int> { 1112, 424 }, { 1668, 636 } })
    {
        editor->setSize (size.first, size.second);
        auto& bar = *editor->presetBar;

        Rect parts;
        // The union of the children must equal the bar's own bounds, so the bar is no larger than
        // its outermost parts.
        for (auto* child : bar.getChildren())
        {
            EXPECT_TRUE (bar.getLocalBounds().contains (child->getBounds()));
            parts = parts.isEmpty() ? child->getBounds() : parts.getUnion (child->getBounds());
        }
        EXPECT_EQ (parts, bar.getLocalBounds());

        // Between "<" and the display, and between the display and ">", a click reaches the window.
        const auto previous = boundsInEditor (*editor, bar.previousButton);
        const auto display = boundsInEditor (*editor, bar.display);
        // The midpoint between "<" and the display resolves to the editor itself, not to the bar,
        // so the bar claims no clicks in its gaps.
        EXPECT_EQ (editor->getComponentAt (juce::Point<int> ((previous.getRight() + display.getX()) / 2, display.getCentreY())), editor.get());
        EXPECT_EQ (editor->getComponentAt (display.getCentre()), &bar.display);
        EXPECT_EQ (editor->getComponentAt (previous.getCentre()), &bar.previousButton);
    }
}

TEST_F (LayoutFixture, TheHeaderButtonsComeFirstInTheKeyboardOrderFromLeftToRight)
{
    auto& bar = *editor->presetBar;
    bar.loadNextPreset(); // "<" is enabled from the second preset on

    std::vector<juce::Component*> focusable;
    // The traverser lists components that may not take focus, so only those that want keyboard
    // focus are kept.
    for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        if (c->getWantsKeyboardFocus())
            focusable.push_back (c);

    const std::vector<juce::Component*> expected = { &bar.previousButton, &bar.nextButton, &bar.saveButton, &bar.initButton, &bar.actionsButton, &editor->deltaButton, editor->shapeSwitch.get() };
    ASSERT_GE (focusable.size(), expected.size());
    // Only the leading entries are compared: the header buttons in order, then the shape switch as
    // the first control after them.
    EXPECT_EQ (std::vector<juce::Component*> (focusable.begin(), focusable.begin() + (long) expected.size()), expected);

    // The bar is no element of its own for assistive technology: its parts stand in the window.
    EXPECT_EQ (bar.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::ignored);
}

TEST_F (LayoutFixture, TheSwitchRowIsTraversedFromLeftToRight)
{
    std::vector<juce::Component*> switches;
    // dynamic_cast keeps only the two-position switches, in traversal order.
    for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        if (dynamic_cast<VeltraneTwoPositionSwitch*> (c) != nullptr)
            switches.push_back (c);

    const std::vector<juce::Component*> expected = { editor->shapeSwitch.get(), editor->directionSwitch.get(), editor->modeSwitch.get(), editor->stereoLinkSwitch.get(), editor->stereoModeSwitch.get(), editor->externalKeySwitch.get(), editor->softClipSwitch.get() };
    EXPECT_EQ (switches, expected);
    for (auto* c : expected)
        EXPECT_TRUE (c->getWantsKeyboardFocus());
    EXPECT_TRUE (editor->deltaButton.getWantsKeyboardFocus());
}

TEST_F (LayoutFixture, TheAddedControlsFillTheirGapsAndTheUpdateNoticeNeverCoversDelta)
{
    editor->setVisible (true); // only visible components are found under a point
    editor->showUpdateAvailable ("1.0.2");
    ASSERT_TRUE (editor->updateButton.isVisible());

    for (const auto& size : { std::pair<int, int> { 1112, 424 }, { 1390, 530 }, { 1668, 636 }, { 2224, 848 } })
    {
        editor->setSize (size.first, size.second);
        SCOPED_TRACE (editor->scale);

        // The two added switches stand on the switch row, in the gap between stereo link and soft
        // clip, the stereo-mode switch first.
        const auto link = editor->stereoLinkSwitch->getBounds();
        const auto clip = editor->softClipSwitch->getBounds();
        const auto stereoMode = editor->stereoModeSwitch->getBounds();
        const auto externalKey = editor->externalKeySwitch->getBounds();
        // Both added switches must fit between the stereo link and soft clip switches, on the same
        // row and with the same height.
        for (const auto& added : { stereoMode, externalKey })
        {
            EXPECT_GE (added.getX(), link.getRight()) << describe (added);
            EXPECT_LE (added.getRight(), clip.getX()) << describe (added);
            EXPECT_EQ (added.getY(), link.getY());
            EXPECT_EQ (added.getHeight(), link.getHeight());
        }
        EXPECT_LE (stereoMode.getRight(), externalKey.getX());

        // DELTA sits in the header row right of the preset buttons and left of the update notice.
        const auto delta = editor->deltaButton.getBounds();
        const auto actions = boundsInEditor (*editor, editor->presetBar->actionsButton);
        const auto update = editor->updateButton.getBounds();
        EXPECT_GT (delta.getX(), actions.getRight());
        EXPECT_LT (delta.getRight(), update.getX());
        EXPECT_EQ (delta.getY(), actions.getY());
        EXPECT_EQ (delta.getHeight(), actions.getHeight());
        EXPECT_TRUE (editor->getLocalBounds().contains (update));

        // Every pixel of DELTA answers the mouse as DELTA, and the notice still answers as itself.
        for (int y = delta.getY(); y < delta.getBottom(); ++y)
            for (int x = delta.getX(); x < delta.getRight(); ++x)
                if (editor->getComponentAt (x, y) != &editor->deltaButton)
                    FAIL() << "DELTA covered at " << x << ", " << y;
        // The update notice must still be hit at its own centre while DELTA is fully uncovered.
        EXPECT_EQ (editor->getComponentAt (update.getCentre()), &editor->updateButton);
    }
}

TEST_F (LayoutFixture, AHostThatIgnoresTheAspectRatioGetsTheSmallerScale)
{
    // The width allows 1.5 but the height only 1.0, and the smaller scale wins.
    editor->setSize (1668, 424);
    EXPECT_FLOAT_EQ (editor->scale, 1.0f);
    EXPECT_EQ (boundsInEditor (*editor, editor->presetBar->display), Rect (354, 20, 220, 30));
    EXPECT_EQ (editor->outputMeter->getBounds(), Rect (1032, 156, 52, 248));
    EXPECT_EQ (editor->canvas.getBounds(), Rect (0, 0, 1668, 424));
    // Resizing leaves the layout table in design units; only component bounds are scaled.
    EXPECT_EQ (editor->layout.at ("canvas"), Rect (0, 0, 1112, 424));

    // Too tall instead of too wide: the width decides.
    editor->setSize (1390, 848);
    // Width gives 1.25 and height gives 2.0, so 1.25 is used, turning the threshold's (240, 156,
    // 92, 112) into (300, 195, 115, 140).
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
        // These sizes give exactly 1112 × 424 and 2224 × 848.
        editor->setSize (juce::roundToInt (1112 * scale), juce::roundToInt (424 * scale));
        ASSERT_EQ (editor->meterBlooms.size(), 5u);

        const juce::Component* meters[] = { editor->inputMeter.get(), editor->lowMeter.get(), editor->highMeter.get(), editor->gainMeter.get(), editor->outputMeter.get() };
        // The margin is 24 at 1x and 48 at 2x, so an input bloom of (952, 132, 100, 296) implies
        // an input meter at (976, 156, 52, 248).
        const int m = juce::roundToInt (24.0f * scale);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (editor->meterBlooms[i]->getBounds(), meters[i]->getBounds().expanded (m)) << i;

        EXPECT_EQ (editor->meterBlooms[0]->getBounds(), expectedInputBloom);
    }

    // Each bloom follows its meter within one tick, whatever moved the meter.
    editor->setSize (1112, 424);
    // Moving the gain meter by hand bypasses the layout; one timer tick must bring its bloom
    // along: 100 − 24 = 76 and 104 + 48 = 152.
    editor->gainMeter->setBounds (100, 100, 104, 248);
    editor->timerCallback();
    EXPECT_EQ (editor->meterBlooms[3]->getBounds(), Rect (76, 76, 152, 296));
}

TEST_F (LayoutFixture, BloomsGlowOverTheMetersWithoutTakingTheMouse)
{
    // Expected values per bloom, in meter order input, low, high, gain, output; only the gain
    // meter's bloom has kind 1.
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
        // getInterceptsMouseClicks fills both flags; both false means neither the bloom nor any
        // child takes clicks.
        bloom.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    // A click in the input meter's bloom margin reaches what lies below it: the gain meter, whose
    // own bloom covers the spot as well.
    editor->setVisible (true); // only visible components are found under a point
    // A point 6 px left of the input meter lies inside its 24 px bloom margin, and the asserts
    // confirm it also lies on the gain meter.
    const auto insideMargin = editor->inputMeter->getBounds().getCentre().withX (editor->inputMeter->getX() - 6);
    ASSERT_TRUE (editor->meterBlooms[0]->getBounds().contains (insideMargin));
    ASSERT_TRUE (editor->gainMeter->getBounds().contains (insideMargin));
    // The click reaches the gain meter rather than either bloom, because the blooms pass mouse
    // clicks through.
    EXPECT_EQ (editor->getComponentAt (insideMargin), editor->gainMeter.get());
}

TEST_F (LayoutFixture, ResizingIsLimitedToOneToTwoTimesAtTheDesignAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    // The fixed ratio is the design width over the design height, with limits from 1x to 2x.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1112.0 / 424.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1112);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2224);
    EXPECT_EQ (constrainer->getMinimumHeight(), 424);
    EXPECT_EQ (constrainer->getMaximumHeight(), 848);

    // An oversized request clamps to the 2x maximum, and an undersized one to the 1x minimum,
    // keeping the ratio.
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
    // A new editor keeps the canvas hidden and repaints on a 33 ms timer.
    EXPECT_FALSE (editor->canvas.isVisible());
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
    EXPECT_EQ (&editor->getLookAndFeel(), editor->productLookAndFeel.get());
}

TEST_F (LayoutFixture, LayoutEntriesWithoutComponentsAndComponentsWithoutEntriesAreLeftAlone)
{
    // An entry with no component is ignored, and knee, once removed from the table, keeps the
    // bounds set by hand.
    editor->layout["no such component"] = { 1, 2, 3, 4 };
    editor->layout.erase ("knee");
    editor->kneeSlider.setBounds (5, 6, 70, 80);
    editor->layout["canvas"] = { 9, 9, 9, 9 };

    editor->setSize (1390, 530);

    EXPECT_EQ (editor->kneeSlider.getBounds(), Rect (5, 6, 70, 80));
    // Resizing restores the canvas entry to the design size even after it was overwritten.
    EXPECT_EQ (editor->layout.at ("canvas"), Rect (0, 0, 1112, 424));
    // Unchanged entries still scale: the ratio slider's design (336, 156, 92, 112) at 1.25 gives
    // (420, 195, 115, 140).
    EXPECT_EQ (editor->ratioSlider.getBounds(), Rect (420, 195, 115, 140));
}
