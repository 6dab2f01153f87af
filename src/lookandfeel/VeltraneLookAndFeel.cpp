/*
 * Draws Veltrane's controls by overriding the house look-and-feel's paint and layout hooks. Each
 * button, menu, combo box and label hook first checks the component's style key or parent and
 * either falls back to a base drawing or paints its own layered shapes. The shadow, body, border
 * and highlight layers use the local colours and the shared palette. The rotary drawing and
 * getSliderLayout share one geometry: a ring centred at 40 % of the height with a radius of 31 %
 * of the smaller side, and a read-out below it. The helpers skip shapes without length or area, so
 * tiny controls draw nothing rather than inverted shapes.
 */
#include "lookandfeel/VeltraneLookAndFeel.h"

#include "lookandfeel/VeltraneDrawing.h"
#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltraneStyleKeys.h"

namespace
{
// Control colours used only in this file, alongside the shared palette.
const juce::Colour knobTrack { 0xff202e31 };
const juce::Colour knobBodyTop { 0xff50676c };
const juce::Colour knobBodyBottom { 0xff101c21 };
const juce::Colour controlBody { 0xff162226 };
const juce::Colour controlBorder { 0xff52686d };
const juce::Colour rubberTop { 0xff35464b };
const juce::Colour rubberBottom { 0xff1b2b2f };
const juce::Colour rubberBottomPressed { 0xff121d20 };
const juce::Colour menuTop { 0xff223439 };
const juce::Colour menuBottom { 0xff101b1e };

// Short names for the stock colours, which the layers below tint with withAlpha.
const juce::Colour white = juce::Colours::white;
const juce::Colour black = juce::Colours::black;
const juce::Colour transparent = juce::Colours::transparentBlack;

using VeltraneStyleKeys::isKey;

// The rubber buttons: the preset buttons, and the toggle that lights while it is on.
bool isRubber (const juce::Component& button)
{
    return isKey (button, VeltraneStyleKeys::presetRubber) || isKey (button, VeltraneStyleKeys::litRubber);
}

// A button is lit only with the LitRubber key and its toggle on; a PresetRubber button stays unlit
// even when toggled.
bool isLitRubber (const juce::Button& button)
{
    return isKey (button, VeltraneStyleKeys::litRubber) && button.getToggleState();
}

// A lit rubber button's dark text on its amber body.
juce::Colour litRubberText (bool enabled)
{
    // The alpha halves when the button is disabled, so the text fades against the amber.
    return VeltranePalette::background.withAlpha (enabled ? 0.9f : 0.45f);
}

// A horizontal highlight line; one whose end falls left of its start (a control narrower than
// its corner insets) is not drawn.
void horizontalLine (juce::Graphics& g, float x1, float x2, float y, float lineWidth)
{
    if (x2 > x1)
        g.drawLine (x1, y, x2, y, lineWidth);
}

// Angle 0 is twelve o'clock and grows clockwise, the same as addCentredArc. For example, angle π/2
// gives (centre.x + radius, centre.y), which is three o'clock.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Strokes the arc between two angles; an arc of zero length draws nothing (not even the
// round caps).
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float lineWidth)
{
    if (to == from)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

VeltraneLookAndFeel::VeltraneLookAndFeel()
{
    // Selects the base's flat variant before any drawing takes place.
    flatStyle = true;
}

VeltraneLookAndFeel::~VeltraneLookAndFeel() = default;

//==============================================================================
void VeltraneLookAndFeel::drawButtonBackground (juce::Graphics& g,
    juce::Button& button,
    const juce::Colour& /*backgroundColour*/,
    bool shouldDrawButtonAsHighlighted,
    bool shouldDrawButtonAsDown)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const bool enabled = button.isEnabled();

    // Any button without a rubber key, including the toggle buttons passed in by drawToggleButton,
    // gets the flat body: cyan while toggled on and dark otherwise, with a shadow 1 px lower, a
    // border and a top highlight.
    if (! isRubber (button))
    {
        // The insets keep the 0.85 border inside the component. jmax stops a tiny button from
        // producing a negative size, and fillRounded and strokeRounded then skip it.
        const float w = juce::jmax (width - 0.8f, 0.0f);
        const float h = juce::jmax (height - 1.4f, 0.0f);
        const bool on = button.getToggleState();
        const auto body = juce::Rectangle<float> (0.4f, 0.7f, w, h);

        auto bodyColour = on ? VeltranePalette::cyan : controlBody;

        if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
            bodyColour = bodyColour.brighter (0.08f);

        g.setColour (black.withAlpha (0.35f));
        VeltraneDrawing::fillRounded (g, { 0.4f, 1.7f, w, h }, 3.5f);

        g.setColour (bodyColour);
        VeltraneDrawing::fillRounded (g, body, 3.5f);

        g.setColour (on ? VeltranePalette::cyan.brighter (0.35f).withAlpha (0.85f) : controlBorder.withAlpha (0.85f));
        VeltraneDrawing::strokeRounded (g, body, 3.5f, 0.85f);

        g.setColour (on ? white : white.withAlpha (0.17f));
        // The highlight stops 3 px short of each end of the body, whose right edge is at w + 0.4.
        // A 6 px wide button gives w = 5.2, so the line would end at 2.6, left of its start at
        // 3.4, and nothing is drawn.
        horizontalLine (g, 3.4f, w + 0.4f - 3.0f, 1.3f, 0.7f);
        return;
    }

    const float w = juce::jmax (width - 1.0f, 0.0f);
    const float h = juce::jmax (height - 1.6f, 0.0f);
    const bool down = shouldDrawButtonAsDown;
    // Pressing moves the body down by 1 px and drops its shadow, so the button appears to sink
    // into where the shadow was.
    const float d = down ? 1.0f : 0.0f;
    const bool lit = isLitRubber (button);

    // Disabled buttons get no shadow and look flat.
    if (enabled && ! down)
    {
        g.setColour (black.withAlpha (0.32f));
        VeltraneDrawing::fillRounded (g, { 0.5f, 2.6f, w, h }, 4.4f);
    }

    const auto body = juce::Rectangle<float> (0.5f, 0.8f + d, w, h);

    if (VeltraneDrawing::hasArea (body))
    {
        // Lit, the body is amber, darkening towards the bottom (more so while pressed).
        const auto restingTop = lit ? VeltranePalette::amber : rubberTop;
        const auto top = enabled && shouldDrawButtonAsHighlighted ? restingTop.brighter (0.04f) : restingTop;
        const auto bottom = lit ? VeltranePalette::amber.darker (down ? 0.8f : 0.5f)
                                : (down ? rubberBottomPressed : rubberBottom);
        // The gradient spans the resting body from y 0.8 to 0.8 + h. It does not move with d.
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.8f, bottom, 0.0f, 0.8f + h, false));
        g.fillRoundedRectangle (body, 4.4f);
    }

    // A pressed button gets a dark inner ring, inset 0.6 px on each side. The top highlight and
    // the bottom edge line are left out.
    if (down)
    {
        g.setColour (black.withAlpha (0.3f));
        VeltraneDrawing::strokeRounded (g, { 1.1f, 1.4f + d, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.2f, 0.0f) }, 3.8f, 1.0f);
    }
    else
    {
        const float highlightAlpha = enabled ? 0.12f : 0.05f;
        g.setColour (white.withAlpha (lit ? 0.35f : highlightAlpha));
        horizontalLine (g, 4.5f, w - 3.5f, 1.6f, 0.7f);

        g.setColour (black.withAlpha (0.4f));
        // A dark line just above the body's lower edge at 0.8 + h.
        horizontalLine (g, 3.5f, w - 2.5f, h + 0.1f, 0.8f);
    }

    // The focus ring sits 1 px outside the body. Passing true also counts focus held by a child.
    if (VeltraneDrawing::hasArea (body) && button.hasKeyboardFocus (true))
    {
        g.setColour (white.withAlpha (0.3f));
        VeltraneDrawing::strokeRounded (g, { -0.5f, -0.2f, w + 2.0f, h + 2.0f }, 5.0f, 0.7f);
    }
}

void VeltraneLookAndFeel::drawButtonText (juce::Graphics& g,
    juce::TextButton& button,
    bool shouldDrawButtonAsHighlighted,
    bool shouldDrawButtonAsDown)
{
    // Non-rubber text buttons keep the base V2 text drawing.
    if (! isRubber (button))
    {
        juce::LookAndFeel_V2::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const int width = button.getWidth();
    const int height = button.getHeight();

    if (width <= 0 || height <= 0)
        return;

    // The scale follows the height in steps of 30 px, clamped to 1..2. For example, a 45 px button
    // gives s = 1.5, and the text and chevron grow to match.
    const float s = juce::jlimit (1.0f, 2.0f, (float) height / 30.0f);
    const float d = shouldDrawButtonAsDown ? 1.0f : 0.0f;
    const auto text = button.getButtonText();

    // Lit buttons use dark text. Otherwise the text brightens on hover and fades when disabled.
    if (isLitRubber (button))
        g.setColour (litRubberText (button.isEnabled()));
    else
        g.setColour (white.withAlpha (! button.isEnabled()            ? 0.3f
                                      : shouldDrawButtonAsHighlighted ? 0.94f
                                                                      : 0.82f));

    // The exact texts "<" and ">" are drawn as a chevron instead of text.
    if (text == "<" || text == ">")
    {
        // The chevron's tips scale with the button; its middle vertex is offset by e itself.
        const float e = text == "<" ? 3.5f : -3.5f;
        // The centre moves down with the pressed body.
        const auto c = juce::Point<float> (0.5f * (float) width, 0.5f * (float) height + d);

        juce::Path chevron;
        // Example for "<" with s = 1.5: the tips are at c.x + 5.25 and c.y ± 9, and the middle is
        // at c.x − 3.5, so the chevron points left.
        chevron.startNewSubPath (c.x + s * e, c.y - 6.0f * s);
        chevron.lineTo (c.x - e, c.y);
        chevron.lineTo (c.x + s * e, c.y + 6.0f * s);
        g.strokePath (chevron, juce::PathStrokeType (1.8f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Bold 11 × s, on at most one line, moved down with the pressed body.
    g.setFont (VeltraneDrawing::font ("Bold", 11.0f * s));
    g.drawFittedText (text,
        juce::Rectangle<float> (0.0f, d, (float) width, (float) height).toNearestInt(),
        juce::Justification::centred,
        1);
}

void VeltraneLookAndFeel::drawToggleButton (juce::Graphics& g,
    juce::ToggleButton& button,
    bool shouldDrawButtonAsHighlighted,
    bool shouldDrawButtonAsDown)
{
    // The qualified call always uses this class's background, even in a subclass. The colour
    // argument is ignored there, so an empty colour is passed.
    VeltraneLookAndFeel::drawButtonBackground (g,
        button,
        juce::Colour(),
        shouldDrawButtonAsHighlighted,
        shouldDrawButtonAsDown);

    // While the toggle is on, the body is cyan, so the text switches to the dark background colour
    // to stay readable.
    g.setColour (button.getToggleState() ? VeltranePalette::background : white.withAlpha (0.88f));
    g.setFont (VeltraneDrawing::font ("Bold", 12.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void VeltraneLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g,
    int width,
    int height,
    const juce::PopupMenu::Options&)
{
    // The body is inset by half a pixel. A menu narrower than 1 px gives a negative size, which
    // hasArea then rejects.
    const float w = (float) (width - 1);
    const float h = (float) (height - 1);
    const auto body = juce::Rectangle<float> (0.5f, 0.5f, w, h);

    if (VeltraneDrawing::hasArea (body))
    {
        g.setGradientFill (juce::ColourGradient (menuTop, 0.0f, body.getY(), menuBottom, 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 5.0f);
    }

    // Two rings are drawn: a dark outer one inset 1 px, then a faint cyan one inset 1.7 px inside
    // it.
    g.setColour (black.withAlpha (0.72f));
    VeltraneDrawing::strokeRounded (g, { 1.0f, 1.0f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, 4.5f, 1.0f);

    g.setColour (VeltranePalette::cyan.withAlpha (0.24f));
    VeltraneDrawing::strokeRounded (g, { 1.7f, 1.7f, juce::jmax (w - 2.4f, 0.0f), juce::jmax (h - 2.4f, 0.0f) }, 3.8f, 0.7f);

    g.setColour (white.withAlpha (0.07f));
    // The top highlight stops 5 px short of the body's right edge at w + 0.5.
    horizontalLine (g, 5.5f, w + 0.5f - 5.0f, 1.5f, 0.7f);
}

void VeltraneLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g,
    const juce::Rectangle<int>& area,
    bool isHighlighted,
    const juce::PopupMenu::Item& item,
    const juce::PopupMenu::Options&)
{
    // A separator is a single dark line across the middle of its area, 10 px in from each side.
    if (item.isSeparator)
    {
        const auto y = (float) (area.getY() + area.getHeight() / 2);
        g.setColour (black.withAlpha (0.44f));
        horizontalLine (g, (float) (area.getX() + 10), (float) (area.getRight() - 10), y, 0.7f);
        return;
    }

    // The highlight area is inset 4 px at each side and 1 px at the top and bottom, with jmax
    // keeping the size at zero or more.
    const auto r = juce::Rectangle<int> (area.getX() + 4,
        area.getY() + 1,
        juce::jmax (area.getWidth() - 8, 0),
        juce::jmax (area.getHeight() - 2, 0))
                       .toFloat();

    auto textColour = white.withAlpha (0.78f);

    // The current item is marked by an exact colour match, so any other shade of cyan counts as an
    // ordinary item.
    if (item.colour == VeltranePalette::cyan)
    {
        g.setColour (VeltranePalette::cyan.withAlpha (isHighlighted ? 0.2f : 0.13f));
        VeltraneDrawing::fillRounded (g, r, 3.0f);
        g.setColour (VeltranePalette::cyan.withAlpha (0.34f));
        VeltraneDrawing::strokeRounded (g, r, 3.0f, 0.7f);
        textColour = white.withAlpha (0.95f);
    }
    else if (isHighlighted)
    {
        g.setColour (white.withAlpha (0.075f));
        VeltraneDrawing::fillRounded (g, r, 3.0f);
        textColour = white.withAlpha (0.92f);
    }

    // This check comes last, so a disabled item is dimmed even when it is marked or highlighted.
    if (! item.isEnabled)
        textColour = white.withAlpha (0.28f);

    g.setColour (textColour);
    g.setFont (VeltraneDrawing::font ("Regular", 13.0f));
    // The text is inset 14 px on each side and shortened with an ellipsis if it does not fit.
    g.drawText (item.text,
        juce::Rectangle<int> (area.getX() + 14, area.getY(), juce::jmax (area.getWidth() - 28, 0), area.getHeight()),
        juce::Justification::centredLeft,
        true);
}

void VeltraneLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g,
    const juce::Rectangle<int>& area,
    const juce::String& sectionName,
    const juce::PopupMenu::Options&)
{
    // Section headers are upper-cased, bold 9 in faded cyan, and sit 4 px lower than the area's
    // top.
    g.setColour (VeltranePalette::cyan.withAlpha (0.7f));
    g.setFont (VeltraneDrawing::font ("Bold", 9.0f));
    g.drawText (sectionName.toUpperCase(),
        juce::Rectangle<int> (area.getX() + 14,
            area.getY() + 4,
            juce::jmax (area.getWidth() - 28, 0),
            juce::jmax (area.getHeight() - 4, 0)),
        juce::Justification::centredLeft,
        true);
}

juce::Font VeltraneLookAndFeel::getPopupMenuFont()
{
    // The same font that item drawing and size measurement use, so the measured widths match the
    // drawn text.
    return VeltraneDrawing::font ("Regular", 13.0f);
}

void VeltraneLookAndFeel::drawPopupMenuUpDownArrowWithOptions (juce::Graphics& g,
    int width,
    int height,
    bool isScrollUpArrow,
    const juce::PopupMenu::Options&)
{
    if (width <= 0 || height <= 0)
        return;

    const auto c = juce::Point<float> (0.5f * (float) width, 0.5f * (float) height);
    const float e = isScrollUpArrow ? -2.0f : 2.0f;

    juce::Path arrow;
    arrow.startNewSubPath (c.x - 4.0f, c.y - e);
    arrow.lineTo (c.x, c.y + e);
    arrow.lineTo (c.x + 4.0f, c.y - e);

    g.setColour (VeltranePalette::cyan.withAlpha (0.72f));
    g.strokePath (arrow, juce::PathStrokeType (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void VeltraneLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
    bool isSeparator,
    int standardMenuItemHeight,
    int& idealWidth,
    int& idealHeight,
    const juce::PopupMenu::Options&)
{
    // A separator asks for a 10 px gap and no width.
    if (isSeparator)
    {
        idealWidth = 0;
        idealHeight = 10;
        return;
    }

    // The framework measures a section header with a negative standard height.
    if (standardMenuItemHeight < 0)
    {
        idealWidth = 0;
        // A header with no text leaves only a 5 px gap.
        idealHeight = text.isEmpty() ? 5 : 13;
        return;
    }

    // roundToInt sends an exact half to the even neighbour.
    const auto textWidth = juce::GlyphArrangement::getStringWidth (VeltraneDrawing::font ("Regular", 13.0f), text);
    // The text gets 18 px of room on each side, and the menu is at least 220 px wide. For example,
    // text measuring 150 px gives 186, which is raised to 220, while 200.4 px gives 236.
    idealWidth = juce::jmax (juce::roundToInt (textWidth) + 36, 220);
    idealHeight = juce::jmax (standardMenuItemHeight, 27);
}

//==============================================================================
void VeltraneLookAndFeel::drawComboBox (juce::Graphics& g,
    int width,
    int height,
    bool isButtonDown,
    int /*buttonX*/,
    int /*buttonY*/,
    int /*buttonW*/,
    int /*buttonH*/,
    juce::ComboBox& box)
{
    const float w = juce::jmax ((float) width - 0.8f, 0.0f);
    const float h = juce::jmax ((float) height - 0.8f, 0.0f);
    // The box lights up while pressed, hovered (children included) or focused.
    const bool active = isButtonDown || box.isMouseOver (true) || box.hasKeyboardFocus (true);
    const auto body = juce::Rectangle<float> (0.4f, 0.4f, w, h);

    g.setColour (black.withAlpha (0.32f));
    VeltraneDrawing::fillRounded (g, { 0.4f, 1.4f, w, h }, 3.5f);

    g.setColour (active ? controlBody.brighter (0.08f) : controlBody);
    VeltraneDrawing::fillRounded (g, body, 3.5f);

    g.setColour (active ? VeltranePalette::cyan.withAlpha (0.72f) : controlBorder.withAlpha (0.62f));
    VeltraneDrawing::strokeRounded (g, body, 3.5f, 0.8f);

    g.setColour (white.withAlpha (0.14f));
    // The top highlight stops 3 px short of the body's right edge.
    horizontalLine (g, 3.4f, w + 0.4f - 3.0f, 1.0f, 0.7f);
}

void VeltraneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The framework decides font and colours; this style only centres the text in the box. The
    // house style's combo-box keys are deliberately skipped: this style replaces both combo-box
    // methods, so a key such as "NoArrow" changes nothing here.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
    // After the base call has set the font and colours, the label is moved 5 px in from each side
    // and 1 px from the top and bottom.
    label.setBounds (5, 1, box.getWidth() - 10, box.getHeight() - 2);
    label.setJustificationType (juce::Justification::centred);
}

void VeltraneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label whose parent is a slider is drawn as the knob read-out. Every other label uses
    // the V2 drawing.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    if (slider == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // The knob's value read-out: plain bold text that grows with the knob, also while edited.
    const float s = juce::jlimit (1.0f, 2.0f, (float) slider->getHeight() / 112.0f);

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (VeltraneDrawing::font ("Bold", 11.0f * s));
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void VeltraneLookAndFeel::drawRotarySlider (juce::Graphics& g,
    int x,
    int y,
    int width,
    int height,
    float sliderPosProportional,
    float rotaryStartAngle,
    float rotaryEndAngle,
    juce::Slider& slider)
{
    // A knob without area draws nothing (below that, small knobs keep a ring of radius 8).
    if (width <= 0 || height <= 0)
        return;

    const float pos = sliderPosProportional;
    // The knob sits in the upper part of its bounds, with its centre at 40 % of the height, which
    // leaves room for the read-out below.
    const auto c = juce::Point<float> ((float) x + 0.5f * (float) width, (float) y + 0.4f * (float) height);
    const float r = juce::jmax (0.31f * (float) juce::jmin (width, height), 8.0f);
    // a is the value's angle between the two end angles. For example, pos = 0.25 from −2.4 to 2.4
    // gives −1.2.
    const float a = rotaryStartAngle + pos * (rotaryEndAngle - rotaryStartAngle);
    const bool bipolar = isKey (slider, VeltraneStyleKeys::bipolarRotary);
    // k measures how far the value is from its rest position. For bipolar knobs, pos 0.5 gives 0,
    // while 0.25 and 0.75 both give 0.5. For other knobs, k is pos.
    const float k = bipolar ? std::abs (2.0f * pos - 1.0f) : pos;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // Ring: the track, then the value arc with its glow.
    g.setColour (knobTrack);
    // The track covers the whole range, and the value arc is drawn over it.
    strokeArc (g, c, r, rotaryStartAngle, rotaryEndAngle, 3.0f);

    float arcFrom = rotaryStartAngle;
    float arcTo = a;

    if (bipolar)
    {
        // At the centre position (k = 0) the arc is empty. In single precision a and m can differ
        // there by a rounding step, and that sliver would still show its round caps as a dot.
        const float m = (rotaryStartAngle + rotaryEndAngle) / 2.0f;
        // For bipolar knobs, the arc runs between the midpoint angle and the value, whichever side
        // the value is on.
        arcFrom = k > 0.0f ? juce::jmin (a, m) : m;
        arcTo = k > 0.0f ? juce::jmax (a, m) : m;
    }

    // A wide, faint glow whose alpha grows from 0.05 to 0.2 with k, then a solid core drawn over
    // it.
    g.setColour (fill.withAlpha (0.05f + 0.15f * k));
    strokeArc (g, c, r, arcFrom, arcTo, 8.0f);
    g.setColour (fill.withAlpha (1.0f));
    strokeArc (g, c, r, arcFrom, arcTo, 3.0f);

    // The dot at the arc's end appears only once the value leaves its rest position by more than
    // 1.5 %.
    if (k > 0.015f)
    {
        const auto dot = onCircle (c, r, a);
        g.setColour (fill.brighter (0.25f).withAlpha (0.45f + 0.35f * k));
        g.fillEllipse (dot.x - 1.8f, dot.y - 1.8f, 3.6f, 3.6f);
    }

    // Body.
    const float q = 0.68f * r;
    const auto b = juce::Rectangle<float> (c.x - q, c.y - q, 2.0f * q, 2.0f * q);
    const auto inner = b.reduced (1.0f);

    g.setColour (black.withAlpha (0.42f));
    // The shadow is 1 px larger than the body on each side and sits 0.7 px lower.
    g.fillEllipse (b.getX() - 1.0f, b.getY() + 0.7f, 2.0f * q + 2.0f, 2.0f * q + 2.0f);

    // A diagonal shading, lighter towards the upper left and darker towards the lower right.
    g.setGradientFill (juce::ColourGradient (knobBodyTop, c.x - 0.24f * q, b.getY(), knobBodyBottom, c.x + 0.28f * q, b.getBottom(), false));
    g.fillEllipse (b);

    // A radial sheen from the upper left, then a darkening towards the lower right, both drawn
    // inside the 1 px inset.
    g.setGradientFill (juce::ColourGradient (white.withAlpha (0.18f),
        c.x - 0.3f * q,
        c.y - 0.35f * q,
        transparent,
        c.x + 0.78f * q,
        c.y + 0.02f,
        true));
    g.fillEllipse (inner);

    g.setGradientFill (juce::ColourGradient (transparent, c.x, c.y, black.withAlpha (0.2f), c.x + 0.38f * q, b.getBottom(), true));
    g.fillEllipse (inner);

    g.setColour (black.withAlpha (0.46f));
    // A dark rim drawn slightly low, and a faint light rim on the inset edge.
    g.drawEllipse (b.getX() + 0.5f, b.getY() + 1.1f, 2.0f * q - 1.0f, 2.0f * q - 1.0f, 1.0f);

    g.setColour (white.withAlpha (0.14f));
    g.drawEllipse (inner, 0.75f);

    // Pointer.
    juce::Path pointer;
    // The pointer runs along angle a, from 16 % to 72 % of the body's radius.
    pointer.startNewSubPath (onCircle (c, 0.16f * q, a));
    pointer.lineTo (onCircle (c, 0.72f * q, a));

    const auto strokePointer = [&] (juce::Colour colour, float lineWidth)
    {
        g.setColour (colour);
        g.strokePath (pointer, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    // The strokes go from widest to narrowest, so the thin white core ends up on top of the halo
    // and the tinted glow.
    strokePointer (white.withAlpha (0.035f + 0.035f * k), 5.6f);
    strokePointer (fill.withAlpha (0.1f + 0.1f * k), 3.9f);
    strokePointer (white.withAlpha (0.93f), 1.45f);
}

juce::Slider::SliderLayout VeltraneLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int w = slider.getWidth();
    const int h = slider.getHeight();
    // The same 112 px unit as the read-out font, so the text box grows along with the text.
    const float proportion = (float) h / 112.0f;

    // roundToInt sends an exact half to the even neighbour (h = 168 gives 28).
    const int textHeight = proportion < 1.0f   ? 19
                           : proportion > 2.0f ? 38
                                               : juce::roundToInt (19.0f * (float) h / 112.0f);

    // The text box starts at the bottom of the ring circle drawn by drawRotarySlider (0.4 h plus
    // 0.31 of the smaller side, rounded up), but no lower than allows the whole box to fit. For
    // example, w = 100 and h = 112 give ceil(75.8) = 76, which is below 93, and a text height of
    // 19.
    const float top = juce::jmin (std::ceil (0.31f * (float) juce::jmin (w, h) + 0.4f * (float) h),
        (float) (h - textHeight));

    juce::Slider::SliderLayout layout;
    // The knob takes the whole component, so drawRotarySlider receives x = y = 0 and the full
    // size.
    layout.sliderBounds = { 0, 0, w, h };
    layout.textBoxBounds = { 0, (int) top, w, textHeight };
    return layout;
}
