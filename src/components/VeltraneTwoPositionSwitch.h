#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    A small slide switch: a dark horizontal slot with a lit thumb on the left (off) or the right (on),
    and the names of the two positions underneath.

    It knows nothing about parameters. The user flips it with any mouse button, or with Right/Space
    (on) and Left (off) without Shift, Ctrl or Alt; every change the user makes is reported through
    `onToggle`. The owner reads and writes `isOn` directly and repaints after writing; such a write
    reports nothing. The caption is stored for the owner, who paints it. The owner may give it a
    tooltip (none by default). Message thread only.
*/
class VeltraneTwoPositionSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    VeltraneTwoPositionSwitch (const juce::String& captionText, const juce::String& firstLabelText, const juce::String& secondLabelText);
    ~VeltraneTwoPositionSwitch() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Where and in which font a position label is drawn. */
    struct Label
    {
        juce::String text;
        juce::Rectangle<float> area; ///< the text is kept within it, shortened with an ellipsis if it still does not fit
        juce::Font font;
        juce::Justification justification;
        bool current; ///< the label of the current position, drawn brighter
    };

    /** The two position labels for the current size and state, first (left) then second (right).
        A label too wide for its half of the row at the nominal font gets a little less letter
        spacing, or a slightly smaller face, so that it shows in full. */
    std::array<Label, 2> labelLayout() const;

    std::function<void (bool)> onToggle;
    juce::String caption;
    juce::String firstLabel;
    juce::String secondLabel;
    bool isOn = false;

private:
    /** The slot's place in the component, shared by the painting and the label layout. */
    struct Slot
    {
        float scale; ///< s: the height over 40, clamped to 1 to 2
        float left, top, width, height; ///< xs, ts, ws, hs
        float bottom() const noexcept { return top + height; }
        float centreX() const noexcept { return left + width / 2.0f; }
    };

    Slot slot() const noexcept;

    /** Sets the state as the user asked, repaints and reports it. */
    void setStateFromUser (bool newState);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneTwoPositionSwitch)
};
