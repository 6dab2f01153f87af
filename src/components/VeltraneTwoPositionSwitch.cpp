/*
 * Paints the slide switch and turns clicks and the Right, Space and Left keys into state changes.
 * `paint` and `labelLayout` both take their geometry from `slot()`, so the slot, the thumb and the
 * labels stay lined up at any size. All user input goes through `setStateFromUser`, which stores
 * `isOn` before calling `onToggle`, so a callback that reads `isOn` already sees the new state.
 */
#include "components/VeltraneTwoPositionSwitch.h"

#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltraneTextFit.h"

namespace
{
// The ends of the vertical gradients: the slot goes from dark at its top edge to lighter at its
// bottom, and the thumb from light to dark.
const juce::Colour slotTop { 0xff0b1417 };
const juce::Colour slotBottom { 0xff1a292d };
const juce::Colour thumbTop { 0xff657e83 };
const juce::Colour thumbBottom { 0xff1a2c31 };
} // namespace

VeltraneTwoPositionSwitch::VeltraneTwoPositionSwitch (const juce::String& captionText, const juce::String& firstLabelText, const juce::String& secondLabelText)
    : caption (captionText)
    , firstLabel (firstLabelText)
    , secondLabel (secondLabelText)
{
    // Without keyboard focus `keyPressed` is never called, so the Right, Space and Left keys would
    // do nothing.
    setWantsKeyboardFocus (true);
}

VeltraneTwoPositionSwitch::~VeltraneTwoPositionSwitch() = default;

void VeltraneTwoPositionSwitch::setStateFromUser (bool newState)
{
    isOn = newState;
    repaint();
    if (onToggle != nullptr)
        onToggle (newState);
}

void VeltraneTwoPositionSwitch::mouseDown (const juce::MouseEvent&)
{
    // Any button flips the switch, the right one included; there is no drag.
    setStateFromUser (! isOn);
}

bool VeltraneTwoPositionSwitch::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Modified presses return false, so they pass on to other key listeners instead of being
    // swallowed here.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::spaceKey)
    {
        // Space only ever switches on, so a repeated press never turns the switch back off.
        if (! isOn)
            setStateFromUser (true);
        // The key is consumed even when the switch is already on, so it does not travel further.
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        if (isOn)
            setStateFromUser (false);
        // As with Right, Left is consumed even when the switch is already off.
        return true;
    }

    return false;
}

VeltraneTwoPositionSwitch::Slot VeltraneTwoPositionSwitch::slot() const noexcept
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Everything scales with the height: at h = 40, s = 1; at h = 100, s is clamped to 2.
    const float s = juce::jlimit (1.0f, 2.0f, h / 40.0f);
    // The slot leaves 42s of width for the label overhang, kept between 54s and 82s; e.g. w = 120,
    // s = 1 gives ws = clamp(78, 54, 82) = 78.
    const float ws = juce::jlimit (54.0f * s, 82.0f * s, w - 42.0f * s);
    // Centred horizontally; the top is at 9s, capped at the height. In the example: left 21, top
    // 9, height 10.5, bottom 19.5, centre 60.
    return { s, (w - ws) / 2.0f, juce::jmin (h, 9.0f * s), ws, 10.5f * s };
}

void VeltraneTwoPositionSwitch::paint (juce::Graphics& g)
{
    // Slot.
    const auto place = slot();
    const float s = place.scale;
    const float ws = place.width;
    const float hs = place.height;
    const float xs = place.left;
    const float ts = place.top;
    const float bs = place.bottom();
    const float cx = place.centreX();

    g.setColour (juce::Colours::black.withAlpha (0.48f));
    g.fillRoundedRectangle (xs, ts + 1.2f, ws, hs, 3.5f);
    g.setGradientFill (juce::ColourGradient (slotTop, 0.0f, ts, slotBottom, 0.0f, bs, false));
    g.fillRoundedRectangle (xs, ts, ws, hs, 3.5f);
    g.setColour (juce::Colours::black.withAlpha (0.76f));
    g.drawRoundedRectangle (xs + 0.5f, ts + 0.5f, juce::jmax (ws - 1.0f, 0.0f), juce::jmax (hs - 1.0f, 0.0f), 3.5f, 0.9f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawLine (xs + 4.0f, ts + 0.7f, xs + ws - 4.0f, ts + 0.7f, 0.65f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawLine (cx, ts + 2.0f, cx, bs - 2.0f, 0.65f);

    // Thumb, centred on the quarter point of its side of the slot.
    const float wt = 22.0f * s;
    // The thumb is inset 1.1 from the slot's top and bottom edges.
    const float ht = hs - 2.2f;
    const float yt = ts + 1.1f;
    // Subtracting half the thumb width (22s) centres it; e.g. on, with xs = 21 and ws = 78, the
    // thumb spans 68.5 to 90.5, centred at 79.5 = 21 + 0.75 × 78.
    const float xt = xs + (isOn ? 0.75f : 0.25f) * ws - 11.0f * s;

    g.setColour (VeltranePalette::cyan.withAlpha (0.055f));
    // The two glow layers extend the thumb's rectangle outward; the `jmax` calls keep widths and
    // heights from going negative.
    g.fillRoundedRectangle (xt - 4.0f, yt - 2.0f, juce::jmax (wt + 8.0f, 0.0f), juce::jmax (ht + 4.0f, 0.0f), 3.0f);
    g.setColour (VeltranePalette::cyan.withAlpha (0.13f));
    g.fillRoundedRectangle (xt - 1.5f, yt - 1.0f, juce::jmax (wt + 3.0f, 0.0f), juce::jmax (ht + 2.0f, 0.0f), 2.4f);
    g.setColour (juce::Colours::black.withAlpha (0.58f));
    g.fillRoundedRectangle (xt, yt + 1.0f, wt, ht, 2.3f);
    g.setGradientFill (juce::ColourGradient (thumbTop, 0.0f, yt, thumbBottom, 0.0f, yt + ht, false));
    g.fillRoundedRectangle (xt, yt, wt, ht, 2.3f);
    g.setColour (VeltranePalette::cyan.withAlpha (0.62f));
    g.drawRoundedRectangle (xt + 0.35f, yt + 0.35f, juce::jmax (wt - 0.7f, 0.0f), juce::jmax (ht - 0.7f, 0.0f), 2.0f, 0.65f);
    g.setColour (juce::Colours::white.withAlpha (0.32f));
    g.drawLine (xt + 2.5f, yt + 0.6f, xt + wt - 2.5f, yt + 0.6f, 0.65f);

    // Position labels under the slot; the current one is brighter.
    for (const auto& label : labelLayout())
    {
        g.setFont (label.font);
        g.setColour (juce::Colours::white.withAlpha (label.current ? 0.98f : 0.76f));
        g.drawText (label.text, label.area, label.justification, true);
    }
}

std::array<VeltraneTwoPositionSwitch::Label, 2> VeltraneTwoPositionSwitch::labelLayout() const
{
    const auto h = (float) getHeight();
    const auto place = slot();
    const float s = place.scale;
    const float ws = place.width;
    const float xs = place.left;
    const float bs = place.bottom();
    const float cx = place.centreX();

    // The label row starts just under the slot and spans 12 units beyond it on either side, split
    // into two halves.
    const float labelTop = bs - 0.5f * s;
    // The row runs from just above the slot's bottom edge to the component's bottom, and is never
    // shorter than 8.5s, even when the component ends sooner.
    const float labelHeight = juce::jmax (h - bs + 0.5f * s, 8.5f * s);
    // E.g. ws = 78, s = 1 gives a half width of 51 and a label box 49 wide.
    const float halfWidth = juce::jmax ((ws + 24.0f * s) / 2.0f, 0.0f);
    const float boxWidth = juce::jmax (halfWidth - 2.0f, 0.0f);
    const float boxHeight = juce::jmax (labelHeight - 2.0f, 0.0f);

    const juce::Font nominal (juce::FontOptions (10.5f * s).withStyle ("Bold"));
    // The first label starts 12s left of the slot and the second at the slot's centre; each box is
    // inset by 1. In the example they start at 10 and 61.
    const juce::Rectangle<float> firstArea (xs - 12.0f * s + 1.0f, labelTop + 1.0f, boxWidth, boxHeight);
    const juce::Rectangle<float> secondArea (cx + 1.0f, labelTop + 1.0f, boxWidth, boxHeight);

    return { {
        { firstLabel, firstArea, VeltraneTextFit::fitToWidth (nominal, firstLabel, boxWidth), juce::Justification::centredLeft, ! isOn },
        { secondLabel, secondArea, VeltraneTextFit::fitToWidth (nominal, secondLabel, boxWidth), juce::Justification::centredRight, isOn },
    } };
}
