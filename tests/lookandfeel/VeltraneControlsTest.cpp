#include "lookandfeel/RenderProbe.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using RenderProbe::inkBounds;
using RenderProbe::maxAlpha;
using RenderProbe::near;
using RenderProbe::over;
using RenderProbe::render;
using RenderProbe::untouched;

namespace
{
const juce::Colour controlBody { 0xff162226 };
const juce::Colour rubberTop { 0xff35464b };
const juce::Colour rubberBottom { 0xff1b2b2f };
const juce::Colour rubberBottomPressed { 0xff121d20 };

struct ControlsFixture : public ::testing::Test
{
    VeltraneLookAndFeel lnf;

    /** A text button with the product look-and-feel, the text, the ID and the size. */
    std::unique_ptr<juce::TextButton> button (const juce::String& text, const juce::String& id, int w, int h)
    {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setComponentID (id);
        b->setLookAndFeel (&lnf);
        b->setSize (w, h);
        return b;
    }

    juce::Image text (juce::TextButton& b, bool highlighted = false, bool down = false)
    {
        return render (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g)
            { lnf.drawButtonText (g, b, highlighted, down); });
    }

    juce::Image background (juce::Button& b, bool highlighted = false, bool down = false)
    {
        return render (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g)
            { lnf.drawButtonBackground (g, b, juce::Colours::red, highlighted, down); });
    }
};
} // namespace

//==============================================================================
TEST_F (ControlsFixture, SwitchesTheHouseStyleFlatAndKeepsItsColours)
{
    CorvalleLookAndFeel house;
    EXPECT_TRUE (lnf.flatStyle);

    for (int id : { (int) juce::Slider::rotarySliderFillColourId, (int) juce::ComboBox::backgroundColourId, (int) juce::TextButton::buttonColourId, (int) juce::PopupMenu::highlightedBackgroundColourId, (int) juce::Slider::backgroundColourId })
        EXPECT_EQ (lnf.findColour (id), house.findColour (id));
}

//==============================================================================
TEST_F (ControlsFixture, RubberButtonDrawsChevronsForSingleAngleBracketsOnly)
{
    // 42 x 30 (s = 1): "<" runs from the tips (24.5, 9) and (24.5, 21) to the vertex (17.5, 15),
    // stroked 1.8 wide; ">" mirrors it about x = 21.
    const auto left = text (*button ("<", "PresetRubber", 42, 30));
    EXPECT_EQ (inkBounds (left), juce::Rectangle<int> (16, 8, 10, 14));
    EXPECT_GT (left.getPixelAt (17, 14).getAlpha(), 100);
    EXPECT_EQ (left.getPixelAt (17, 9).getAlpha(), 0);
    EXPECT_GT (left.getPixelAt (24, 9).getAlpha(), 100);

    const auto right = text (*button (">", "PresetRubber", 42, 30));
    EXPECT_EQ (inkBounds (right), juce::Rectangle<int> (16, 8, 10, 14));
    EXPECT_GT (right.getPixelAt (24, 14).getAlpha(), 100);
    EXPECT_EQ (right.getPixelAt (24, 9).getAlpha(), 0);
    EXPECT_GT (right.getPixelAt (17, 9).getAlpha(), 100);

    // Anything else is text: "<<" in a bold 11 font is far shorter than a chevron.
    for (auto other : { "<<", "< ", "<>" })
    {
        const auto ink = inkBounds (text (*button (other, "PresetRubber", 42, 30)));
        EXPECT_FALSE (ink.isEmpty()) << other;
        EXPECT_LE (ink.getHeight(), 10) << other;
    }

    // Without the key "<" is the framework's glyph, as is "<" on a button whose key differs in case.
    for (auto id : { "", "presetRubber", "PresetRubber " })
    {
        const auto ink = inkBounds (text (*button ("<", id, 42, 30)));
        EXPECT_FALSE (ink.isEmpty()) << "'" << id << "'";
        EXPECT_LE (ink.getHeight(), 10) << "'" << id << "'";
    }
}

TEST_F (ControlsFixture, ChevronScalesItsTipsButNotItsVertexOffset)
{
    // 84 x 60 (s = 2): tips at (49, 18) and (49, 42), vertex at 42 - 3.5 = 38.5 (not 42 - 7), width 3.6.
    const auto image = text (*button ("<", "PresetRubber", 84, 60));
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (36, 16, 15, 28));
    EXPECT_EQ (image.getPixelAt (35, 30).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (37, 30).getAlpha(), 100);

    // Beyond twice the design height the scale stays 2; pressing moves it down by a pixel.
    EXPECT_EQ (inkBounds (text (*button ("<", "PresetRubber", 84, 90))), juce::Rectangle<int> (36, 31, 15, 28));
    EXPECT_EQ (inkBounds (text (*button ("<", "PresetRubber", 84, 60), false, true)), juce::Rectangle<int> (36, 17, 15, 28));
}

TEST_F (ControlsFixture, RubberTextAlphaFollowsEnablementAndHighlight)
{
    struct Case
    {
        bool enabled, highlighted;
        float alpha;
    };

    for (auto c : { Case { true, false, 0.82f }, Case { true, true, 0.94f }, Case { false, false, 0.3f }, Case { false, true, 0.3f } })
    {
        auto b = button (">", "PresetRubber", 84, 60);
        b->setEnabled (c.enabled);
        const auto image = text (*b, c.highlighted);
        EXPECT_NEAR (maxAlpha (image), 255.0f * c.alpha, 1.5f) << c.enabled << c.highlighted;
        EXPECT_NEAR (image.getPixelAt (44, 30).getRed(), 255, 3) << "white";
    }

    // Text other than a chevron moves down by a pixel when pressed.
    auto save = button ("SAVE", "PresetRubber", 62, 30);
    EXPECT_EQ (inkBounds (text (*save, false, true)), inkBounds (text (*save)).translated (0, 1));
}

//==============================================================================
TEST_F (ControlsFixture, RubberButtonShadowOnlyWhenEnabledAndResting)
{
    // The bottom row of a 42 x 30 button: the body (bottom at 29.2) covers a fifth of it, the
    // shadow (bottom at 31) all of it.
    struct Case
    {
        bool enabled, down;
        float alpha;
    };

    for (auto c : { Case { true, false, 1.0f - 0.68f * 0.8f }, Case { false, false, 0.2f }, Case { true, true, 1.0f }, Case { false, true, 1.0f } })
    {
        auto b = button ("SAVE", "PresetRubber", 42, 30);
        b->setEnabled (c.enabled);
        EXPECT_NEAR (background (*b, false, c.down).getPixelAt (21, 29).getAlpha(), 255.0f * c.alpha, 2.5f) << c.enabled << c.down;
    }
}

TEST_F (ControlsFixture, RubberButtonBodyAndHighlights)
{
    auto b = button ("SAVE", "PresetRubber", 42, 30);
    const float h = 30.0f - 1.6f;

    // The body's vertical gradient runs from 0.8 to 0.8 + h in both states (it does not move
    // with the pressed body); the pressed bottom colour is darker.
    const auto at = [&] (juce::Colour bottom, float y)
    {
        return juce::ColourGradient (rubberTop, 0.0f, 0.8f, bottom, 0.0f, 0.8f + h, false).getColourAtPosition ((y + 0.5f - 0.8f) / h);
    };
    EXPECT_TRUE (near (background (*b).getPixelAt (21, 15), at (rubberBottom, 15.0f), 3));
    EXPECT_TRUE (near (background (*b, false, true).getPixelAt (21, 15), at (rubberBottomPressed, 15.0f), 3));

    // Highlighting brightens the top colour, but only when enabled.
    EXPECT_NE (background (*b, true).getPixelAt (21, 5), background (*b).getPixelAt (21, 5));
    b->setEnabled (false);
    EXPECT_EQ (background (*b, true).getPixelAt (21, 5), background (*b).getPixelAt (21, 5));

    // The top highlight (y 1.6, 0.7 wide: 70 % of row 1) is white at 0.05 when disabled and 0.12
    // when enabled: recover the body from the disabled pixel and predict the enabled one.
    const auto disabled = background (*b).getPixelAt (21, 1);
    b->setEnabled (true);
    const auto enabled = background (*b).getPixelAt (21, 1);

    for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
    {
        const float body = ((float) (disabled.*channel)() - 255.0f * 0.035f) / (1.0f - 0.035f);
        EXPECT_NEAR ((float) (enabled.*channel)(), body + (255.0f - body) * 0.084f, 2.0f);
    }
}

TEST_F (ControlsFixture, LitRubberIsTheRubberButtonWhileOffAndLightsInAmberWhileOn)
{
    using RenderProbe::sameImage;

    auto rubber = button ("DELTA", "PresetRubber", 58, 30);
    auto lit = button ("DELTA", "LitRubber", 58, 30);

    // Off, it is the preset buttons' rubber in every state; a preset button never lights, even
    // with its toggle state on.
    for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { false, true } })
    {
        SCOPED_TRACE (juce::String ((int) highlighted) + juce::String ((int) down));
        EXPECT_TRUE (sameImage (background (*lit, highlighted, down), background (*rubber, highlighted, down)));
        EXPECT_TRUE (sameImage (text (*lit, highlighted, down), text (*rubber, highlighted, down)));

        rubber->setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (sameImage (background (*rubber, highlighted, down), background (*lit, highlighted, down)));
        rubber->setToggleState (false, juce::dontSendNotification);
    }

    // On, the body is amber at the top and darkens downwards, further while pressed; the top
    // highlight is brighter than on the dark rubber.
    lit->setToggleState (true, juce::dontSendNotification);
    const auto resting = background (*lit);
    const auto pressed = background (*lit, false, true);
    EXPECT_TRUE (near (resting.getPixelAt (29, 4), VeltranePalette::amber, 24));
    EXPECT_LT (resting.getPixelAt (29, 25).getBrightness(), resting.getPixelAt (29, 4).getBrightness());
    EXPECT_LT (pressed.getPixelAt (29, 25).getBrightness(), resting.getPixelAt (29, 25).getBrightness());
    for (const auto& image : { resting, pressed })
    {
        const auto body = image.getPixelAt (29, 15);
        EXPECT_GT (body.getRed(), body.getGreen());
        EXPECT_GT (body.getGreen(), body.getBlue());
    }

    // The text is dark on it (the window's background colour), and white again when off.
    const auto ink = [this] (juce::TextButton& b)
    {
        const auto image = text (b);
        juce::Colour strongest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        return strongest;
    };
    const auto onInk = ink (*lit);
    EXPECT_GT (onInk.getAlpha(), 200);
    EXPECT_TRUE (near (onInk.withAlpha ((juce::uint8) 255), VeltranePalette::background, 3));
    lit->setToggleState (false, juce::dontSendNotification);
    EXPECT_GT (ink (*lit).getRed(), 240);
}

TEST_F (ControlsFixture, DefaultButtonIsLitWhenOnAndBrightensWhenTouched)
{
    struct Case
    {
        bool on, highlighted, down;
        juce::Colour body, border, highlight;
    };

    const auto cyan = VeltranePalette::cyan;
    const auto white = juce::Colours::white;
    const Case cases[] = {
        { false, false, false, controlBody, juce::Colour (0xff52686d), white.withAlpha (0.17f) },
        { false, true, false, controlBody.brighter (0.08f), juce::Colour (0xff52686d), white.withAlpha (0.17f) },
        { true, false, false, cyan, cyan.brighter (0.35f), white },
        { true, false, true, cyan.brighter (0.08f), cyan.brighter (0.35f), white },
    };

    for (const auto& c : cases)
    {
        auto b = button ("", "", 60, 24);
        b->setToggleState (c.on, juce::dontSendNotification);
        const auto image = background (*b, c.highlighted, c.down);

        EXPECT_TRUE (near (image.getPixelAt (30, 12), c.body, 1)) << c.on << c.highlighted << c.down;

        // Row 1: 12.5 % of the border (0.85 wide about y 0.7, alpha 0.85) and 65 % of the top
        // highlight (0.7 wide about y 1.3).
        const auto border = c.border.withAlpha (0.85f * 0.125f);
        EXPECT_TRUE (near (image.getPixelAt (30, 1), over (over (c.body, border), c.highlight.withMultipliedAlpha (0.65f)), 3)) << c.on << c.highlighted << c.down;

        // Bottom row: the full shadow at 0.35 under 30 % of the body and 72.5 % of the border.
        EXPECT_NEAR (image.getPixelAt (30, 23).getAlpha(), 255.0f * (1.0f - 0.65f * 0.7f * (1.0f - 0.85f * 0.725f)), 2.5f);
    }
}

TEST_F (ControlsFixture, ToggleButtonDrawsTheDefaultBodyAndItsText)
{
    juce::ToggleButton toggle ("STEREO LINK");
    toggle.setLookAndFeel (&lnf);
    toggle.setSize (120, 24);

    const auto draw = [&]
    {
        return render (120, 24, [&] (juce::Graphics& g)
            { lnf.drawToggleButton (g, toggle, false, false); });
    };

    // On: cyan body, text in the product background colour.
    toggle.setToggleState (true, juce::dontSendNotification);
    auto image = draw();
    EXPECT_TRUE (near (image.getPixelAt (4, 12), VeltranePalette::cyan, 1));

    int darkest = 255 * 3;
    juce::Colour darkestPixel;
    for (int y = 4; y < 20; ++y)
        for (int x = 10; x < 110; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() + p.getGreen() + p.getBlue() < darkest)
            {
                darkest = p.getRed() + p.getGreen() + p.getBlue();
                darkestPixel = p;
            }
        }
    EXPECT_TRUE (near (darkestPixel, VeltranePalette::background, 3));

    // Off: dark body, text white at 0.88.
    toggle.setToggleState (false, juce::dontSendNotification);
    image = draw();
    EXPECT_TRUE (near (image.getPixelAt (4, 12), controlBody, 1));

    int brightest = 0;
    juce::Colour brightestPixel;
    for (int y = 4; y < 20; ++y)
        for (int x = 10; x < 110; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() + p.getGreen() + p.getBlue() > brightest)
            {
                brightest = p.getRed() + p.getGreen() + p.getBlue();
                brightestPixel = p;
            }
        }
    EXPECT_TRUE (near (brightestPixel, over (controlBody, juce::Colours::white.withAlpha (0.88f)), 3));

    // With the rubber key the toggle gets the rubber body.
    toggle.setComponentID ("PresetRubber");
    EXPECT_FALSE (near (draw().getPixelAt (4, 12), controlBody, 3));
    toggle.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (ControlsFixture, ComboBoxHasNoArrowForAnyKeyAndBrightensWhenActive)
{
    for (auto id : { "", "NoArrow", "BareSelector", "CompactSelector" })
    {
        juce::ComboBox box;
        box.setComponentID (id);
        box.setLookAndFeel (&lnf);
        box.setSize (120, 24);

        for (auto down : { false, true })
        {
            const auto image = render (120, 24, [&] (juce::Graphics& g)
                { lnf.drawComboBox (g, 120, 24, down, 90, 0, 30, 24, box); });
            const auto body = down ? controlBody.brighter (0.08f) : controlBody;

            EXPECT_TRUE (near (image.getPixelAt (60, 12), body, 1)) << "'" << id << "'";
            EXPECT_TRUE (untouched (image, { 88, 4, 28, 16 }, image.getPixelAt (60, 12))) << "'" << id << "'";
        }

        box.setLookAndFeel (nullptr);
    }
}

TEST_F (ControlsFixture, ComboBoxTextIsCentredInsideTheBorderWithTheBaseFont)
{
    // The house style's combo-box keys are not consulted here: every box, "NoArrow" and
    // "CompactSelector" included, gets the framework's combo-box font.
    juce::LookAndFeel_V4 framework;

    for (auto id : { "", "NoArrow", "CompactSelector", "BareSelector" })
    {
        juce::ComboBox box;
        box.setComponentID (id);
        box.setSize (120, 24);
        juce::Label ours, base;

        lnf.positionComboBoxText (box, ours);
        framework.positionComboBoxText (box, base);

        EXPECT_EQ (ours.getBounds(), juce::Rectangle<int> (5, 1, 110, 22)) << "'" << id << "'";
        EXPECT_EQ (ours.getJustificationType(), juce::Justification::centred) << "'" << id << "'";
        EXPECT_EQ (ours.getFont(), base.getFont()) << "'" << id << "'";
    }
}

//==============================================================================
namespace
{
juce::Label* readOutOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
} // namespace

TEST_F (ControlsFixture, KnobReadOutIsBoldTextThatGrowsWithTheKnob)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lnf);
    auto* label = readOutOf (knob);
    ASSERT_NE (label, nullptr);

    label->setText ("-18.0 dB", juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label->setColour (juce::Label::outlineColourId, juce::Colours::green);

    const auto inkHeightAt = [&] (int knobHeight)
    {
        knob.setSize (184, knobHeight);
        label->setBounds (0, 0, 184, 60);
        const auto image = render (184, 60, [&] (juce::Graphics& g)
            { lnf.drawLabel (g, *label); });

        // No background and no outline.
        EXPECT_TRUE (untouched (image, { 0, 0, 184, 2 }, juce::Colours::transparentBlack));
        EXPECT_TRUE (untouched (image, { 0, 0, 2, 60 }, juce::Colours::transparentBlack));

        // Centred.
        const auto ink = inkBounds (image);
        EXPECT_NEAR (ink.getCentreX(), 92, 2);
        EXPECT_NEAR (ink.getCentreY(), 30, 2);
        return ink.getHeight();
    };

    const int h112 = inkHeightAt (112);
    EXPECT_GE (h112, 7);
    EXPECT_NEAR (inkHeightAt (224), 2 * h112, 2);
    EXPECT_EQ (inkHeightAt (300), inkHeightAt (224));
    EXPECT_EQ (inkHeightAt (50), h112);

    // While edited the stored text is still drawn.
    knob.setSize (92, 112);
    label->setBounds (0, 74, 92, 19);
    label->setEditable (true);
    label->showEditor();
    ASSERT_TRUE (label->isBeingEdited());
    EXPECT_FALSE (inkBounds (render (92, 19, [&] (juce::Graphics& g)
                                 { lnf.drawLabel (g, *label); }))
                      .isEmpty());
    label->hideEditor (true);

    knob.setLookAndFeel (nullptr);
}

TEST_F (ControlsFixture, LabelsOutsideKnobsAreDrawnByTheFramework)
{
    juce::Component panel;
    juce::Label loose, inPanel;
    panel.addAndMakeVisible (inPanel);

    for (auto* label : { &loose, &inPanel })
    {
        label->setText ("LOW", juce::dontSendNotification);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::red);
        label->setSize (60, 20);

        const auto ours = render (60, 20, [&] (juce::Graphics& g)
            { lnf.drawLabel (g, *label); });
        juce::LookAndFeel_V2 v2;
        const auto framework = render (60, 20, [&] (juce::Graphics& g)
            { v2.drawLabel (g, *label); });

        // The framework's label: background filled, text drawn, pixel for pixel.
        EXPECT_TRUE (near (ours.getPixelAt (1, 1), juce::Colours::red, 0));
        EXPECT_TRUE (RenderProbe::sameImage (ours, framework));
    }
}
