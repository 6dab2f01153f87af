#pragma once

#include "lookandfeel/CorvalleLookAndFeel.h"

/**
    Veltrane's product style on top of the house style (in its flat variant): machined knobs with a
    glowing value ring, rubber preset buttons with drawn chevrons, lit toggle buttons, dark combo boxes,
    popup menus with a cyan accent and the knobs' value read-outs.

    Style keys (component IDs, exact match): "BipolarRotary" on a knob draws its value ring from
    twelve o'clock towards the value; "PresetRubber" on a button selects the rubber body and its text
    (a "<" or ">" text becomes a drawn chevron); "LitRubber" draws the same rubber button, lit in the
    palette's amber with dark text while its toggle state is on. Popup items coloured exactly
    VeltranePalette::cyan are drawn as the marked current item.

    The editor owns one instance and installs it on itself; popup menus have to be handed it
    explicitly (juce::PopupMenu::setLookAndFeel). No state besides the base's `flatStyle`.
    Message thread only.
*/
class VeltraneLookAndFeel : public CorvalleLookAndFeel
{
public:
    VeltraneLookAndFeel();
    ~VeltraneLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&,
        juce::Button&,
        const juce::Colour& backgroundColour,
        bool shouldDrawButtonAsHighlighted,
        bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&,
        juce::TextButton&,
        bool shouldDrawButtonAsHighlighted,
        bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics&,
        juce::ToggleButton&,
        bool shouldDrawButtonAsHighlighted,
        bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&,
        int width,
        int height,
        const juce::PopupMenu::Options&) override;

    void drawPopupMenuItemWithOptions (juce::Graphics&,
        const juce::Rectangle<int>& area,
        bool isHighlighted,
        const juce::PopupMenu::Item& item,
        const juce::PopupMenu::Options&) override;

    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&,
        const juce::Rectangle<int>& area,
        const juce::String& sectionName,
        const juce::PopupMenu::Options&) override;

    juce::Font getPopupMenuFont() override;

    void drawPopupMenuUpDownArrowWithOptions (juce::Graphics&,
        int width,
        int height,
        bool isScrollUpArrow,
        const juce::PopupMenu::Options&) override;

    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
        bool isSeparator,
        int standardMenuItemHeight,
        int& idealWidth,
        int& idealHeight,
        const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&,
        int width,
        int height,
        bool isButtonDown,
        int buttonX,
        int buttonY,
        int buttonW,
        int buttonH,
        juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&,
        int x,
        int y,
        int width,
        int height,
        float sliderPosProportional,
        float rotaryStartAngle,
        float rotaryEndAngle,
        juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneLookAndFeel)
};
