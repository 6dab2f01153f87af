/*
 * Checks a two-position switch component through its drawn pixels, its keyboard handling and its
 * mouse handling. The thumb cases render the switch at several sizes in both states and probe one
 * pixel row across the thumb and the slot. The key cases send one key press and compare three
 * things: whether it was consumed, the final state and every state passed to onToggle. Two plain
 * tests cover mouse buttons and the constructor's starting values. Each test builds its own
 * switch, so no state carries between cases.
 */
#include "components/ComponentInput.h"
#include "components/ComponentRendering.h"
#include "components/VeltraneTwoPositionSwitch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One render size with the thumb centre expected for each state, the thumb width and the pixel row
// to sample.
struct ThumbCase
{
    const char* name;
    int width, height;
    float quarterOff, quarterOn; // the slot's quarter points
    // Width of the thumb in pixels; the probes sit 3 pixels inside and 3 pixels outside each edge,
    // at half this width from the centre.
    float thumbWidth;
    int row; // a pixel row through the thumb's middle
};

class SwitchThumb : public ::testing::TestWithParam<ThumbCase>
{
};

// The thumb body is a grey-green gradient; the empty slot beside it is near black. Pixels are
// weighed by their alpha, as they would show over a black window.
int shownGreen (juce::Colour c) { return (int) c.getGreen() * (int) c.getAlpha() / 255; }
// The thumb needs more than 60 and the slot less than 50, so a pixel between 50 and 60, such as a
// blended edge, passes neither; e.g. green 200 at alpha 128 shows 200 * 128 / 255 = 100 and counts
// as thumb.
bool looksLikeThumb (juce::Colour c) { return shownGreen (c) > 60; }
bool looksLikeSlot (juce::Colour c) { return shownGreen (c) < 50; }

// One key press from a given starting state, with whether keyPressed should consume it, the state
// afterwards and the exact values onToggle should receive, in order.
struct KeyCase
{
    const char* name;
    bool initiallyOn;
    juce::KeyPress key;
    bool consumed;
    bool finallyOn;
    // An empty list means the callback must not fire at all, even when the key is consumed.
    std::vector<bool> reported;
};

class SwitchKeys : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

// In each state, three points must read as thumb: the centre and one point 3 pixels inside each
// edge. The points 3 pixels outside each edge and the other side's quarter point must read as
// slot. For DesignSize off, with centre 47.5 and half width 11, the inside probes land on x 39 and
// 55, the outside probes on 33 and 61, and the other quarter on 88.
TEST_P (SwitchThumb, SitsOnTheQuarterPointOfItsSide)
{
    const auto param = GetParam();
    VeltraneTwoPositionSwitch toggle ("SHAPE", "COMPRESS", "EXPAND");

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        // The state is set directly, without going through the key or mouse handlers, so only
        // drawing is exercised.
        toggle.isOn = on;
        const auto image = ComponentRendering::render (toggle, param.width, param.height);
        const float centre = on ? param.quarterOn : param.quarterOff;
        const float other = on ? param.quarterOff : param.quarterOn;
        const float halfThumb = param.thumbWidth / 2.0f;

        EXPECT_TRUE (looksLikeThumb (image.getPixelAt ((int) centre, param.row)));
        // The int casts truncate, so fractional positions fall on the pixel to their left.
        EXPECT_TRUE (looksLikeThumb (image.getPixelAt ((int) (centre - halfThumb + 3.0f), param.row)));
        EXPECT_TRUE (looksLikeThumb (image.getPixelAt ((int) (centre + halfThumb - 3.0f), param.row)));
        EXPECT_TRUE (looksLikeSlot (image.getPixelAt ((int) (centre - halfThumb - 3.0f), param.row)));
        EXPECT_TRUE (looksLikeSlot (image.getPixelAt ((int) (centre + halfThumb + 3.0f), param.row)));
        EXPECT_TRUE (looksLikeSlot (image.getPixelAt ((int) other, param.row)));
    }
}

// The design slot runs from x 27 and is 82 wide, so its quarter points are 27 + 20.5 = 47.5 and 27
// + 61.5 = 88.5; instances are named after each case's name field.
INSTANTIATE_TEST_SUITE_P (Sizes,
    SwitchThumb,
    ::testing::Values (
        // Design size: slot 82 wide from x 27, 10.5 high from y 9; thumb 22 x 8.3.
        ThumbCase { "DesignSize", 136, 40, 47.5f, 88.5f, 22.0f, 14 },
        // Wider: the slot stops at 82.
        ThumbCase { "Wide", 300, 40, 129.5f, 170.5f, 22.0f, 14 },
        // The narrower switches of the row's gap (108 wide): slot 66 wide from x 21.
        ThumbCase { "RowGap", 108, 40, 37.5f, 70.5f, 22.0f, 14 },
        // Narrower: the slot stays 54 wide and overflows.
        ThumbCase { "Narrow", 60, 40, 16.5f, 43.5f, 22.0f, 14 },
        // Twice the height: everything doubles (slot 164 from x 54, from y 18; thumb 44 wide).
        ThumbCase { "DoubleHeight", 272, 80, 95.0f, 177.0f, 44.0f, 28 }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// Comparing whole vectors checks both how many callbacks fired and their values.
TEST_P (SwitchKeys, FollowsTheKeyboardRules)
{
    const auto& param = GetParam();
    VeltraneTwoPositionSwitch toggle ("STEREO LINK", "OFF", "ON");
    toggle.isOn = param.initiallyOn;
    std::vector<bool> reported;
    toggle.onToggle = [&reported] (bool state)
    { reported.push_back (state); };

    EXPECT_EQ (toggle.keyPressed (param.key), param.consumed);
    EXPECT_EQ (toggle.isOn, param.finallyOn);
    EXPECT_EQ (reported, param.reported);
}

// Right and Space switch on, and Left switches off. Keys that are already satisfied are still
// consumed. Any shift, ctrl or alt modifier, and any other key, makes keyPressed return false and
// leaves the state alone.
INSTANTIATE_TEST_SUITE_P (Keys,
    SwitchKeys,
    ::testing::Values (
        KeyCase { "RightTurnsOn", false, juce::KeyPress (juce::KeyPress::rightKey), true, true, { true } },
        KeyCase { "SpaceTurnsOn", false, juce::KeyPress (juce::KeyPress::spaceKey), true, true, { true } },
        KeyCase { "SpaceOnAnOnSwitchIsConsumedAndChangesNothing", true, juce::KeyPress (juce::KeyPress::spaceKey), true, true, {} },
        KeyCase { "RightOnAnOnSwitchIsConsumedAndChangesNothing", true, juce::KeyPress (juce::KeyPress::rightKey), true, true, {} },
        KeyCase { "LeftTurnsOff", true, juce::KeyPress (juce::KeyPress::leftKey), true, false, { false } },
        KeyCase { "LeftOnAnOffSwitchIsConsumedAndChangesNothing", false, juce::KeyPress (juce::KeyPress::leftKey), true, false, {} },
        KeyCase { "ShiftRightPassesOn", false, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0), false, false, {} },
        KeyCase { "CtrlLeftPassesOn", true, juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0), false, true, {} },
        KeyCase { "AltSpacePassesOn", false, juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0), false, false, {} },
        KeyCase { "UpPassesOn", false, juce::KeyPress (juce::KeyPress::upKey), false, false, {} },
        KeyCase { "ReturnPassesOn", true, juce::KeyPress (juce::KeyPress::returnKey), false, true, {} },
        KeyCase { "LetterPassesOn", false, juce::KeyPress ('a'), false, false, {} }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// A press of any button toggles the switch, wherever it lands; releases and drags never change it.
TEST (TwoPositionSwitch, AnyMouseButtonFlipsItAndReportsTheNewState)
{
    VeltraneTwoPositionSwitch toggle ("MODE", "NORMAL", "FISHY");
    toggle.setSize (136, 40);
    std::vector<bool> reported;

    // Without a callback the state still flips.
    toggle.mouseDown (ComponentInput::mouseEvent (toggle, { 20.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (toggle.isOn);

    toggle.onToggle = [&reported] (bool state)
    { reported.push_back (state); };
    // A right press at the same point toggles back to off and reports false.
    toggle.mouseDown (ComponentInput::mouseEvent (toggle, { 20.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (toggle.isOn);
    // A middle press elsewhere in the switch still toggles rather than choosing a side, so the
    // state goes on and true is reported.
    toggle.mouseDown (ComponentInput::mouseEvent (toggle, { 100.0f, 30.0f }, juce::ModifierKeys::middleButtonModifier));
    EXPECT_TRUE (toggle.isOn);

    // Releasing and dragging do nothing.
    toggle.mouseUp (ComponentInput::mouseEvent (toggle, { 20.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    toggle.mouseDrag (ComponentInput::mouseEvent (toggle, { 90.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (toggle.isOn);
    // Only the two presses made after onToggle was set appear; the first press leaves no entry.
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));
}

// The constructor keeps the three strings as given, starts off, and asks for keyboard focus, which
// a JUCE component needs before keyPressed is called.
TEST (TwoPositionSwitch, WantsKeyboardFocusAndStartsOff)
{
    VeltraneTwoPositionSwitch toggle ("SOFT CLIP", "OFF", "ON");
    EXPECT_TRUE (toggle.getWantsKeyboardFocus());
    EXPECT_FALSE (toggle.isOn);
    EXPECT_EQ (toggle.caption, "SOFT CLIP");
    EXPECT_EQ (toggle.firstLabel, "OFF");
    EXPECT_EQ (toggle.secondLabel, "ON");
}
