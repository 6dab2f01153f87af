/*
 * Checks that the product and house look-and-feels paint nothing when given zero, negative or
 * too-small sizes, for buttons, toggles, combo boxes, knobs, labels and popup-menu parts. Each
 * case paints through drawsNothing, which renders into a transparent 60 x 60 image with the origin
 * at its centre and then checks that every pixel is still transparent black. The fixture holds one
 * instance of each look-and-feel and default popup-menu options shared by the menu cases. The ID,
 * text or size streamed after each expectation names the failing case.
 */
#include "lookandfeel/RenderProbe.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

// Controls without area (a layout squeezed to nothing, a component not yet sized) must neither
// crash nor draw stray shapes: every drawing call below paints nothing at all.
namespace
{
// Paints with the origin moved to the middle of a 60 x 60 image, so that anything drawn at
// small negative coordinates shows up too.
template <typename PaintFunction>
bool drawsNothing (PaintFunction&& paint)
{
    // The two-argument render fills the image with transparentBlack first, which is the colour
    // untouched compares against.
    const auto image = RenderProbe::render (60, 60, [&] (juce::Graphics& g)
        {
            // Drawing anywhere from -30 to +29 on either axis now lands inside the image; a shape
            // at (-6, -6), for example, reaches pixel (24, 24).
            g.setOrigin (30, 30);
            paint (g); });
    return RenderProbe::untouched (image, juce::Colours::transparentBlack);
}

struct DegenerateFixture : public ::testing::Test
{
    VeltraneLookAndFeel product;
    CorvalleLookAndFeel house;
    // Default-constructed options, passed unchanged to every popup-menu drawing call.
    juce::PopupMenu::Options options;
};
} // namespace

TEST_F (DegenerateFixture, ButtonsWithoutArea)
{
    // The empty ID takes the default drawing path and "PresetRubber" the rubber one, where a lone
    // "<" is drawn as a chevron rather than as text.
    for (auto id : { "", "PresetRubber" })
        for (auto text : { "<", "SAVE" })
        {
            juce::TextButton button (text);
            button.setComponentID (id);
            button.setLookAndFeel (&product);
            // The button stays at 0 x 0 for all of its checks.
            button.setSize (0, 0);

            for (auto down : { false, true })
            {
                EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                    { product.drawButtonBackground (g, button, juce::Colours::red, true, down); }))
                    << id << text;
                EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                    { product.drawButtonText (g, button, true, down); }))
                    << id << text;
                // The house look-and-feel draws the same button, so its own drawing must also cope
                // with zero size.
                EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                    { house.drawButtonBackground (g, button, juce::Colours::red, true, down); }))
                    << id << text;
            }

            // The toggle is never sized, so it keeps a component's initial zero bounds, and it is
            // drawn without having a look-and-feel set on it.
            juce::ToggleButton toggle (text);
            toggle.setComponentID (id);
            toggle.setToggleState (true, juce::dontSendNotification);
            EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                { product.drawToggleButton (g, toggle, false, false); }))
                << id << text;

            // The button is detached from the look-and-feel before it goes out of scope at the end
            // of this pass.
            button.setLookAndFeel (nullptr);
        }
}

TEST_F (DegenerateFixture, ComboBoxesAndKnobsWithoutArea)
{
    for (auto id : { "", "NoArrow", "BareSelector" })
    {
        juce::ComboBox box;
        box.setComponentID (id);

        // -6 passes a negative width and height straight to drawComboBox, whatever the box's own
        // bounds are.
        for (auto size : { 0, -6 })
        {
            EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                { product.drawComboBox (g, size, size, true, 0, 0, 0, 0, box); }))
                << id << size;
            EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                { house.drawComboBox (g, size, size, false, 0, 0, 0, 0, box); }))
                << id << size;
        }

        juce::Label label;
        // The box was never sized, so the text position is derived from zero bounds and must still
        // not give the label a negative width.
        product.positionComboBoxText (box, label);
        house.positionComboBoxText (box, label);
        EXPECT_GE (label.getWidth(), 0);
    }

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);

    for (auto id : { "", "BipolarRotary" })
    {
        knob.setComponentID (id);

        // The knob also has zero bounds here; -20 gives a negative drawing area.
        for (auto size : { 0, -20 })
            EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                { product.drawRotarySlider (g, 0, 0, size, size, 0.3f, 1.2f, 2.8f, knob); }))
                << id << size;
    }

    juce::Label readOut;
    // As a child of a knob, the read-out takes the knob read-out drawing path instead of the
    // framework's label drawing, while its own size stays zero.
    knob.addAndMakeVisible (readOut);
    readOut.setText ("12.0 ms", juce::dontSendNotification);
    EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
        { product.drawLabel (g, readOut); }));
}

TEST_F (DegenerateFixture, PopupMenuPartsWithoutArea)
{
    // A 1 x 1 menu leaves its rounded body (width - 1 by height - 1) without area as well.
    for (auto size : { 0, 1, -8 })
        EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
            { product.drawPopupMenuBackgroundWithOptions (g, size, size, options); }))
            << size;

    for (auto size : { 0, -8 })
    {
        EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
            { product.drawPopupMenuUpDownArrowWithOptions (g, size, size, true, options); }))
            << size;
        EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
            { product.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, size, size }, "Factory", options); }))
            << size;
    }

    // These are an empty area, a zero-height area with width, and a negative size at a negative
    // origin.
    for (auto area : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (0, 0, 20, 0), juce::Rectangle<int> (-4, -4, -10, -10) })
        for (auto separator : { false, true })
        {
            juce::PopupMenu::Item item ("Drums");
            // Both the separator path and the ordinary item path are checked for each area.
            item.isSeparator = separator;
            item.colour = VeltranePalette::cyan;
            EXPECT_TRUE (drawsNothing ([&] (juce::Graphics& g)
                { product.drawPopupMenuItemWithOptions (g, area, true, item, options); }))
                << area.toString() << separator;
        }
}
