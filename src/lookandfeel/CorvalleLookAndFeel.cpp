/*
 * Draws the Corvalle controls over LookAndFeel_V4. The constructor fills the colour table, and the
 * drawing methods read it back through findColour. Each method picks its sizes by the control's
 * style key (isKey on the component ID) and by the public flatStyle member, which a derived style
 * may set after construction. The combo box is handled in two halves that must agree: drawComboBox
 * paints the body and a chevron at the right, and positionComboBoxText keeps the label clear of
 * that chevron. Rectangles are checked with hasArea before filling, so zero or negative sizes skip
 * those parts.
 */
#include "lookandfeel/CorvalleLookAndFeel.h"

#include "lookandfeel/VeltraneDrawing.h"
#include "lookandfeel/VeltraneStyleKeys.h"

namespace
{
// Same value as the rotary outline colour set in the constructor; button outlines use this fixed
// colour rather than one looked up on the button.
const juce::Colour outlineGrey { 0xff282c35 };

using VeltraneStyleKeys::isKey;

// True for the four narrow selector keys, which get the smaller chevron in drawComboBox (8 wide,
// 18 from the right edge) instead of 14 and 30.
bool hasSmallArrow (const juce::ComboBox& box)
{
    using namespace VeltraneStyleKeys;
    return isKey (box, matrixSelector) || isKey (box, compactSelector)
           || isKey (box, ilvexCompactSelector) || isKey (box, bareSelector);
}
} // namespace

CorvalleLookAndFeel::CorvalleLookAndFeel()
{
    // Each entry is read back by findColour in the methods below unless a component overrides it;
    // drawLinearSlider reads the rotary outline and fill entries for its outline and thumb, so
    // changing those restyles both slider kinds.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff111317));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff34d1ff));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff282c35));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff34d1ff));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xfff5f7fa));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff1c1f26));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1c1f26));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff282c35));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff34d1ff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xfff5f7fa));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1f26));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff34d1ff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff5f7fa));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff111317));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1c1f26));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff5f7fa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff34d1ff));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff111317));
}

CorvalleLookAndFeel::~CorvalleLookAndFeel() = default;

void CorvalleLookAndFeel::drawButtonBackground (juce::Graphics& g,
    juce::Button& button,
    const juce::Colour& backgroundColour,
    bool shouldDrawButtonAsHighlighted,
    bool shouldDrawButtonAsDown)
{
    // Local coordinates built from the button's own size; its position in the parent plays no
    // part.
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());

    if (! VeltraneDrawing::hasArea (bounds))
        return;

    // Highlighted and pressed buttons share one slightly brighter shade, so the two states look
    // the same.
    g.setColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? backgroundColour.brighter (0.1f)
                                                                         : backgroundColour);
    g.fillRoundedRectangle (bounds, 4.0f);

    // Flat styles keep only the fill.
    if (! flatStyle)
    {
        g.setColour (outlineGrey);
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }
}

void CorvalleLookAndFeel::drawComboBox (juce::Graphics& g,
    int width,
    int height,
    bool /*isButtonDown*/,
    int /*buttonX*/,
    int /*buttonY*/,
    int /*buttonW*/,
    int /*buttonH*/,
    juce::ComboBox& box)
{
    // A bare selector gets no body or outline; only its chevron is drawn.
    if (! isKey (box, VeltraneStyleKeys::bareSelector))
    {
        const auto body = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

        if (VeltraneDrawing::hasArea (body))
        {
            g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
            g.fillRoundedRectangle (body, 4.0f);
        }

        // Inset by half a pixel and shrunk by one, so the 1-pixel stroke centred on the edge spans
        // 0 to width exactly; jmax keeps a zero-sized box from giving a negative size.
        const auto outline = juce::Rectangle<float> (0.5f,
            0.5f,
            (float) juce::jmax (width - 1, 0),
            (float) juce::jmax (height - 1, 0));

        if (! flatStyle && VeltraneDrawing::hasArea (outline))
        {
            g.setColour (box.findColour (juce::ComboBox::outlineColourId));
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }
    }

    // The noArrow key and empty boxes stop here, after the body.
    if (isKey (box, VeltraneStyleKeys::noArrow) || width <= 0 || height <= 0)
        return;

    // For a 100 by 24 box the normal chevron runs from (73, 10) down to (84, 15) and up to (95,
    // 10); a small one runs from (85, 10) to (90, 15) to (95, 10). The right end is always 5 from
    // the edge and the apex sits midway in both sizes.
    const bool small = hasSmallArrow (box);
    const int arrowWidth = small ? 8 : 14;
    const int inset = small ? 18 : 30;
    const int h2 = height / 2;
    const int left = width - inset;

    juce::Path arrow;
    arrow.startNewSubPath ((float) (left + 3), (float) (h2 - 2));
    arrow.lineTo ((float) (left + arrowWidth), (float) (h2 + 3));
    arrow.lineTo ((float) (width - 2 - 3), (float) (h2 - 2));

    // Disabled boxes dim the chevron to 0.2 alpha rather than hiding it.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CorvalleLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth();
    const int h = box.getHeight();

    // Every keyed layout reserves 19 pixels at the right for the chevron whatever the left inset,
    // so a 100-wide box gives an 81-wide label; jmax keeps the width at least 1.
    const auto place = [&] (int inset, float fontHeight)
    {
        label.setBounds (inset, 0, juce::jmax (1, w - 19), h);
        label.setFont (VeltraneDrawing::font ("Bold", fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
    };

    using namespace VeltraneStyleKeys;

    // The key is the component ID compared exactly, so at most one branch matches; boxes without a
    // key fall through to the base layout.
    if (isKey (box, bareSelector))
        place (0, 11.0f);
    else if (isKey (box, matrixSelector))
        place (2, 11.0f);
    else if (isKey (box, compactSelector))
        place (3, 10.0f);
    else if (isKey (box, ilvexCompactSelector))
        place (3, 12.0f);
    else if (isKey (box, noArrow))
    {
        // With no chevron the label takes the whole box and is centred.
        label.setBounds (0, 0, w, h);
        label.setFont (VeltraneDrawing::font ("Bold", 13.0f));
        label.setJustificationType (juce::Justification::centred);
    }
    else
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
}

void CorvalleLookAndFeel::drawLinearSlider (juce::Graphics& g,
    int x,
    int y,
    int width,
    int height,
    float sliderPos,
    float minSliderPos,
    float maxSliderPos,
    juce::Slider::SliderStyle,
    juce::Slider& slider)
{
    // Slider::backgroundColourId is not set in the constructor, so the track takes whatever the
    // base table or the slider provides.
    const auto trackColour = slider.findColour (juce::Slider::backgroundColourId);
    const auto outlineColour = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto thumbColour = slider.findColour (juce::Slider::rotarySliderFillColourId);

    if (slider.isHorizontal())
    {
        // Default horizontal sizes. The keyed sizes are checked before flatStyle, so a keyed
        // slider keeps its sizes even in a flat style.
        float trackHeight = 14.0f, thumbWidth = 16.0f, thumbInset = 2.0f;

        if (isKey (slider, VeltraneStyleKeys::matrixAmount) || isKey (slider, VeltraneStyleKeys::effectAmount))
        {
            trackHeight = 10.0f;
            thumbWidth = 10.0f;
            thumbInset = 1.0f;
        }
        else if (isKey (slider, VeltraneStyleKeys::prominentLinear))
        {
            trackHeight = 7.0f;
            thumbWidth = 14.0f;
            thumbInset = 2.0f;
        }
        else if (flatStyle)
        {
            trackHeight = 5.0f;
            thumbWidth = 9.0f;
            thumbInset = 2.0f;
        }

        // The track is centred vertically: with y 0, height 20 and the default 14, it spans 3 to
        // 17, and the thumb inset by 2 spans 5 to 15.
        const auto track = juce::Rectangle<float> ((float) x,
            (float) y + (float) height * 0.5f - trackHeight / 2.0f,
            (float) width,
            trackHeight);

        if (VeltraneDrawing::hasArea (track))
        {
            g.setColour (trackColour);

            if (flatStyle)
                g.fillRoundedRectangle (track, 2.5f);
            else
                g.fillRect (track);

            if (! flatStyle)
            {
                g.setColour (outlineColour);
                g.drawRect (track, 1.0f);
            }
        }

        // The thumb is centred on sliderPos and is drawn even when the track has no area.
        const auto thumb = juce::Rectangle<float> (sliderPos - thumbWidth / 2.0f,
            track.getY() + thumbInset,
            thumbWidth,
            trackHeight - 2.0f * thumbInset);

        g.setColour (thumbColour);

        if (flatStyle)
            g.fillRoundedRectangle (thumb, 2.0f);
        else
            g.fillRect (thumb);

        return;
    }

    // Vertical sliders ignore the keys and flatStyle: a 14-wide track centred horizontally runs
    // from the lower to the higher end position, with a 10 by 14 thumb 2 inside its left edge and
    // centred on sliderPos.
    const auto track = juce::Rectangle<float> ((float) x + (float) width * 0.5f - 7.0f,
        juce::jmin (minSliderPos, maxSliderPos),
        14.0f,
        std::abs (maxSliderPos - minSliderPos));

    if (VeltraneDrawing::hasArea (track))
    {
        g.setColour (trackColour);
        g.fillRect (track);
        g.setColour (outlineColour);
        g.drawRect (track, 1.0f);
    }

    g.setColour (thumbColour);
    g.fillRect (juce::Rectangle<float> (track.getX() + 2.0f, sliderPos - 7.0f, 10.0f, 14.0f));
}

void CorvalleLookAndFeel::drawRotarySlider (juce::Graphics& g,
    int x,
    int y,
    int width,
    int height,
    float sliderPosProportional,
    float rotaryStartAngle,
    float rotaryEndAngle,
    juce::Slider& slider)
{
    // A 60 by 50 area gives min(30, 25) - 4 = 21; below 1 the arcs are skipped and only the centre
    // dot is drawn.
    const int radius = juce::jmin (width / 2, height / 2) - 4;
    const auto centre = juce::Point<float> ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    if (radius > 0)
    {
        const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto r = (float) radius;

        juce::Path outline;
        outline.addCentredArc (centre.x, centre.y, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        g.strokePath (outline, stroke);

        juce::Path value;
        // The value arc covers the slider's proportion of the sweep, so 0.5 ends halfway between
        // the start and end angles.
        value.addCentredArc (centre.x,
            centre.y,
            r,
            r,
            0.0f,
            rotaryStartAngle,
            rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle),
            true);
        g.setColour (fill);
        g.strokePath (value, stroke);
    }

    // The 4-pixel centre dot uses the fill colour at 70% brightness.
    g.setColour (fill.withMultipliedBrightness (0.7f));
    g.fillEllipse (centre.x - 2.0f, centre.y - 2.0f, 4.0f, 4.0f);
}
