#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Corvalle's house style: LookAndFeel_V4 with a dark colour table, and text buttons, combo boxes and
    linear and rotary sliders redrawn in a plain style.

    A control picks a drawing variant by its component ID, compared exactly with the style keys of
    VeltraneStyleKeys ("BareSelector", "MatrixSelector", "CompactSelector", "IlvexCompactSelector",
    "NoArrow" for combo boxes; "MatrixAmount", "EffectAmount", "ProminentLinear" for horizontal linear
    sliders). Everything else is inherited from LookAndFeel_V4.

    With `flatStyle` false (after construction) outlines are drawn and slider parts have square
    corners; a derived style sets it true to drop the outlines, round the slider parts and thin the
    default horizontal slider.

    Message thread only, like every look-and-feel.
*/
class CorvalleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CorvalleLookAndFeel();
    ~CorvalleLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&,
        juce::Button&,
        const juce::Colour& backgroundColour,
        bool shouldDrawButtonAsHighlighted,
        bool shouldDrawButtonAsDown) override;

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

    void drawLinearSlider (juce::Graphics&,
        int x,
        int y,
        int width,
        int height,
        float sliderPos,
        float minSliderPos,
        float maxSliderPos,
        juce::Slider::SliderStyle,
        juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&,
        int x,
        int y,
        int width,
        int height,
        float sliderPosProportional,
        float rotaryStartAngle,
        float rotaryEndAngle,
        juce::Slider&) override;

    /** False: outlines and square slider parts. True: no outlines, rounded slider parts. */
    bool flatStyle = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvalleLookAndFeel)
};
