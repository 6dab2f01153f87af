// veltrane-gallery: renders every visual component in its characteristic states, at 1x and 2x, into
// PNG files, so that a person can look at them without starting the application.
//
//   VeltraneGallery <output folder>      (make gallery writes to build/gallery)

#include "GalleryPopupMenu.h"
#include "GalleryStage.h"

#include "components/VeltraneGainMeter.h"
#include "components/VeltraneMeterBloom.h"
#include "components/VeltranePresetLcd.h"
#include "components/VeltraneTransferDisplay.h"
#include "components/VeltraneTwoPositionSwitch.h"
#include "components/VeltraneVuMeter.h"
#include "editor/VeltranePresetBar.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltranePanelSurface.h"
#include "lookandfeel/VeltraneStyleKeys.h"

#include <cmath>
#include <functional>
#include <iostream>

namespace
{
// Design-unit border around every scene; each scene's width and height add 2 * margin, and the
// blooms grow out into this border.
constexpr int margin = 24;

/** What the meters and the transfer display show: meter values and the curve's settings, set by hand. */
struct GalleryValues
{
    // Shared by every scene and both scales, since main builds it once, so each scene sets the
    // meter values it shows.
    DualBandDynamics::MeterValues meters;
    VeltraneTransferDisplay::CurveSettings curve;
};

/** One picture: a design size and a function that sets the shown values and places the components. */
struct Scene
{
    const char* name;
    int width, height; // design units, margins included
    // Called once per scale on a fresh stage; it places the components and may change the shared
    // values, and scale converts design units to pixels.
    std::function<void (GalleryStage&, GalleryValues&, float scale)> build;
};

// Scales each edge separately with rounding, e.g. (24, 24, 52, 248) at 2x gives (48, 48, 104,
// 496), so rects placed side by side stay aligned at whole pixels.
juce::Rectangle<int> scaled (int x, int y, int w, int h, float scale)
{
    return { juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale), juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale) };
}

// Slot i of both arrays goes to meter i; the meters and transfer display read these slots by index
// (1 and 2 are the LOW and HIGH meters in this file).
void setMeters (GalleryValues& values, std::array<float, 4> levels, std::array<float, 4> peaks, float gainDb)
{
    for (size_t i = 0; i < 4; ++i)
    {
        values.meters.meters[i].levelDb = levels[i];
        values.meters.meters[i].peakDb = peaks[i];
    }
    values.meters.gainChangeDb = gainDb;
}

/** A transfer display that shows the curve settings of the gallery's values. */
std::unique_ptr<VeltraneTransferDisplay> makeTransferDisplay (GalleryValues& values)
{
    // The curve lambda holds a reference to values, so the display reads the curve each time it
    // asks and values must outlive it; main keeps values outside the per-scene stages.
    return std::make_unique<VeltraneTransferDisplay> (values.meters, [&values]
        { return values.curve; });
}

/** The four level meters side by side, each with its glow, as the editor creates them. */
void placeLevelMeters (GalleryStage& stage, GalleryValues& values, float scale)
{
    const struct
    {
        const char* label;
        juce::Colour colour;
    } meters[] = { { "DRY", VeltranePalette::amber }, { "LOW", VeltranePalette::amber }, { "HIGH", VeltranePalette::cyan }, { "WET", VeltranePalette::cyan } };

    // The bloom reaches 24 design units past the meter on every side, the same as margin, so the
    // first meter's glow starts at the image edge.
    const int bloomMargin = juce::roundToInt (24.0f * scale);
    for (int i = 0; i < 4; ++i)
    {
        // Meters are 52 wide at a 56 pitch, leaving a 4-unit gap; four of them span 4 * 56 - 4 =
        // 220, the width levelMeterScene uses.
        const auto bounds = scaled (margin + 56 * i, margin, 52, 248, scale);
        auto& meter = stage.place (std::make_unique<VeltraneVuMeter> (values.meters, i, meters[i].colour, meters[i].label), bounds);
        // Turns off JUCE's clipping of the meter's painting to its own bounds.
        meter.setPaintingIsUnclipped (true);
        // The bloom uses the meter's own rect grown by bloomMargin, so glow and meter stay centred
        // on each other at both scales.
        stage.place (std::make_unique<VeltraneMeterBloom> (values.meters, meters[i].colour, VeltraneMeterBloom::levelKind, i), bounds.expanded (bloomMargin));
    }
}

void placeGainMeter (GalleryStage& stage, GalleryValues& values, float scale)
{
    const auto bounds = scaled (margin, margin, 104, 248, scale);
    auto& meter = stage.place (std::make_unique<VeltraneGainMeter> (values.meters), bounds);
    meter.setPaintingIsUnclipped (true);
    stage.place (std::make_unique<VeltraneMeterBloom> (values.meters, VeltranePalette::cyan, VeltraneMeterBloom::gainKind, 0), bounds.expanded (juce::roundToInt (24.0f * scale)));
}

Scene gainMeterScene (const char* name, float gainDb)
{
    // All levels are set to -100, so the picture shows only the gain value; the scene is 104 + 48
    // = 152 by 296 design units.
    return { name, 104 + 2 * margin, 248 + 2 * margin, [gainDb] (GalleryStage& stage, GalleryValues& values, float scale)
        {
            setMeters (values, { -100.0f, -100.0f, -100.0f, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, gainDb);
            placeGainMeter (stage, values, scale);
        } };
}

Scene levelMeterScene (const char* name, std::array<float, 4> levels, std::array<float, 4> peaks)
{
    // The size is the 220-unit meter row plus margins, i.e. 268 by 296.
    return { name, 4 * 56 - 4 + 2 * margin, 248 + 2 * margin, [levels, peaks] (GalleryStage& stage, GalleryValues& values, float scale)
        {
            setMeters (values, levels, peaks, 0.0f);
            placeLevelMeters (stage, values, scale);
        } };
}

/**
        A transfer display whose peak markers were captured at the first levels, shown `ageMs` later
        with the band dots at the second levels.
    */
/** Six seconds of a compressed drum loop: a hit every half second cuts the gain, which recovers
    until the next; over the last two seconds the level drops and the gain rises above 0 dB. */
void fillDrumLoopHistory (VeltraneGainHistory& history, double startMs)
{
    // One call to advance per column, with times rising by columnMs from startMs, so the columns
    // are filled oldest first.
    for (int i = 0; i < VeltraneGainHistory::numColumns; ++i)
    {
        const double t = i * VeltraneGainHistory::columnMs / 1000.0;
        // Time since the last hit on a half-second grid; at t = 1.3 s it is 0.3.
        const double sinceHit = std::fmod (t, 0.5);
        const bool quiet = t > 4.0;
        // Loud part: -6 dB at a hit falling 40 dB per second, e.g. -16 dB at 0.25 s; after 4 s the
        // same slope starts from -34 dB.
        const float input = (float) ((quiet ? -34.0 : -6.0) - 40.0 * sinceHit);
        // Loud part: -12 dB at a hit, easing back with a 0.12 s time constant (about -4.4 dB at
        // 0.12 s); quiet part: +4 dB at a hit, falling linearly to 0 dB at the next.
        const float cut = quiet ? 4.0f - 8.0f * (float) sinceHit : (float) (-12.0 * std::exp (-sinceHit / 0.12));
        // Every 15th column in the loud part gets an extra 3 dB in the first of the three values
        // passed to advance.
        const float dip = i % 15 == 0 && ! quiet ? -3.0f : 0.0f;
        // The second argument is the input level and the third is input + cut + 6 dB.
        history.advance (startMs + i * VeltraneGainHistory::columnMs, input, input + cut + 6.0f, { cut + dip, cut, true });
    }
}

Scene transferScene (const char* name, std::function<void (VeltraneTransferDisplay::CurveSettings&)> settings, float lowPeak, float highPeak, float lowNow, float highNow, double ageMs)
{
    return { name, 240 + 2 * margin, 248 + 2 * margin, [=] (GalleryStage& stage, GalleryValues& values, float scale)
        {
            // Resets the curve first because values carries the previous scene's settings;
            // settings then changes only what this scene needs.
            values.curve = {};
            settings (values.curve);
            auto& display = stage.place (makeTransferDisplay (values), scaled (margin, margin, 240, 248, scale));

            // Every display call reads the time from a shared clock starting at 100000 ms, so the
            // scene can move time forward between the two paints.
            auto clock = std::make_shared<double> (100000.0);
            display.currentTimeMs = [clock]
            { return *clock; };

            // First levels go to slots 1 and 2, with peaks kept at -100.
            setMeters (values, { -100.0f, lowPeak, highPeak, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, 0.0f);
            // Paints once into a scratch image that is then dropped, so any state the display
            // keeps from a paint is taken at the first levels at time 100000.
            juce::Image scratch (juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (scratch);
            display.paint (g);

            *clock += ageMs;
            // The stage renders the display later, at these second levels and ageMs after the
            // first paint, e.g. 400 ms for transfer-defaults.
            setMeters (values, { -100.0f, lowNow, highNow, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, 0.0f);
        } };
}

using ValueText = std::function<juce::String (double)>;

/** A knob set up as the editor sets up its ten knobs, showing its value with the given text. */
juce::Slider& placeKnob (GalleryStage& stage, juce::Rectangle<int> bounds, double minimum, double maximum, double value, bool bipolar, ValueText text)
{
    // Each knob is a plain juce::Slider; the look-and-feel draws it, and the bipolarRotary
    // component ID picks its other style.
    auto& knob = stage.place (std::make_unique<juce::Slider>(), bounds);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 19);
    // Clears any suffix so the units come only from the text function.
    knob.setTextValueSuffix ({});
    knob.setColour (juce::Slider::rotarySliderFillColourId, VeltranePalette::cyan);
    knob.setColour (juce::Slider::thumbColourId, VeltranePalette::cyan);
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha (0.94f));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    if (bipolar)
        knob.setComponentID (VeltraneStyleKeys::bipolarRotary);
    // The range must come before setValue: a new Slider uses JUCE's default 0 to 10 range, so
    // setting -1 or 100 first would clamp to 0 or 10.
    knob.setRange (minimum, maximum);
    knob.textFromValueFunction = std::move (text);
    knob.setValue (value, juce::dontSendNotification);
    // Updates the text box right away with the new text function and value, because no
    // notification was sent and the stage is rendered at once.
    knob.updateText();
    return knob;
}

// Text functions for knob values: 0.5 gives "0.50", 49.6 gives "50%", -18 gives "-18.0 dB", 12
// gives "12.0 ms".
juce::String twoDecimals (double v) { return juce::String (v, 2); }
juce::String percent (double v) { return juce::String (juce::roundToInt (v)) + "%"; }
juce::String decibels (double v) { return juce::String (v, 1) + " dB"; }
juce::String milliseconds (double v) { return juce::String (v, 1) + " ms"; }

/** A header button as the editor makes its rubber buttons, in one of the states a button can be
    drawn in (0 normal, 1 under the mouse, 2 pressed, 3 disabled); the DELTA toggle with its own key
    and toggle state. */
void placeRubberButton (GalleryStage& stage, juce::Rectangle<int> bounds, const juce::String& text, int state, const char* styleKey = VeltraneStyleKeys::presetRubber, bool on = false)
{
    auto& button = stage.place (std::make_unique<juce::TextButton> (text), bounds);
    button.setComponentID (styleKey);
    // Only the lit toggle can be toggled by clicking; other buttons stay momentary and off.
    button.setClickingTogglesState (on);
    button.setToggleState (on, juce::dontSendNotification);
    // State 0 leaves the button as created; hover and pressed are forced with setState, and
    // disabled is drawn through setEnabled (false).
    if (state == 1)
        button.setState (juce::Button::buttonOver);
    else if (state == 2)
        button.setState (juce::Button::buttonDown);
    else if (state == 3)
        button.setEnabled (false);
}

/** The preset menu as the preset browser builds it, with the third entry current. */
juce::PopupMenu makePresetMenu()
{
    // Entries are numbered from their index, e.g. index 6 gives "07  Keep the Peaks".
    const char* factory[] = { "Default", "Dual Soft Compression", "Dual Gnarly Compression", "Single Vocal Leveller", "Dual Noise Gate", "Single Noise Gate", "Keep the Peaks", "Add the Peaks", "Hard limiter", "Soft-knee Dual Band Compression" };
    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    // IDs run 1 to 10 for factory entries and go on to 11 and 12 for the user entries, so no ID
    // repeats.
    int id = 1;
    for (int i = 0; i < 10; ++i, ++id)
    {
        const auto label = juce::String (i + 1).paddedLeft ('0', 2) + "  " + factory[i];
        // Index 2 (ID 3, "03  Dual Gnarly Compression") is the current preset, drawn in cyan.
        if (i == 2)
            menu.addColouredItem (id, label, VeltranePalette::cyan);
        else
            menu.addItem (id, label);
    }
    menu.addSeparator();
    menu.addSectionHeader ("User");
    menu.addItem (id++, "My Drums");
    menu.addItem (id++, "Vocals/Lead Vocal Night Session Take 4");
    return menu;
}


// Scenes are written in this order, and each scene name becomes the stem of its two PNG file
// names.
std::vector<Scene> makeScenes()
{
    std::vector<Scene> scenes;

    scenes.push_back (levelMeterScene ("meters-silence", { -100.0f, -100.0f, -100.0f, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }));
    scenes.push_back (levelMeterScene ("meters-minus12-peak-hold", { -12.0f, -12.0f, -12.0f, -12.0f }, { -3.0f, -3.0f, -3.0f, -3.0f }));
    scenes.push_back (levelMeterScene ("meters-0db-peak-hold", { 0.0f, 0.0f, 0.0f, 0.0f }, { 3.0f, 3.0f, 3.0f, 3.0f }));
    scenes.push_back (levelMeterScene ("meters-mixed", { -40.0f, -12.0f, -11.9f, 6.0f }, { -30.0f, -6.0f, -4.0f, 6.0f }));

    scenes.push_back (gainMeterScene ("gain-meter-minus3", -3.0f));
    scenes.push_back (gainMeterScene ("gain-meter-0", 0.0f));
    scenes.push_back (gainMeterScene ("gain-meter-plus12", 12.0f));
    scenes.push_back (gainMeterScene ("gain-meter-minus24", -24.0f));

    // Six switches in a 3 x 2 grid at a 148 x 56 pitch; the height 2 * 56 - 16 is two 40-unit rows
    // with a 16-unit gap.
    scenes.push_back ({ "switches", 3 * 148 + 2 * margin, 2 * 56 - 16 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            const struct
            {
                const char *caption, *first, *second;
                bool on;
                int width;
            } switches[] = {
                { "SHAPE", "COMPRESS", "EXPAND", false, 136 },
                { "SHAPE", "COMPRESS", "EXPAND", true, 136 },
                { "DIRECTION", "DOWN", "UP", false, 136 },
                { "MODE", "NORMAL", "FISHY", true, 136 },
                { "STEREO LINK", "OFF", "ON", true, 136 },
                { "SOFT CLIP", "OFF", "ON", false, 148 },
            };
            // i % 3 picks the column and i / 3 the row, so i = 4 lands in column 1, row 1; the
            // last switch is 148 wide and fills its cell.
            for (int i = 0; i < 6; ++i)
            {
                auto& toggle = stage.place (std::make_unique<VeltraneTwoPositionSwitch> (switches[i].caption, switches[i].first, switches[i].second),
                    scaled (margin + 148 * (i % 3), margin + 56 * (i / 3), switches[i].width, 40, scale));
                toggle.isOn = switches[i].on;
            }
        } });

    // Four 108-wide switches at a 116 pitch: 4 * 116 - 8 = 456 units plus margins.
    scenes.push_back ({ "switches-stereo-mode-external-key", 4 * 116 - 8 + 2 * margin, 40 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            // The two narrower switches of the row's gap, each in both positions.
            const struct
            {
                const char *caption, *first, *second;
                bool on;
            } switches[] = {
                { "STEREO MODE", "L/R", "M/S", false },
                { "STEREO MODE", "L/R", "M/S", true },
                { "EXTERNAL KEY", "INT", "EXT", false },
                { "EXTERNAL KEY", "INT", "EXT", true },
            };
            for (int i = 0; i < 4; ++i)
            {
                auto& toggle = stage.place (std::make_unique<VeltraneTwoPositionSwitch> (switches[i].caption, switches[i].first, switches[i].second),
                    scaled (margin + 116 * i, margin, 108, 40, scale));
                toggle.isOn = switches[i].on;
            }
        } });

    // Four LCDs, 30 high, at a 42 pitch; 4 * 42 - 12 gives the height of the stack.
    scenes.push_back ({ "preset-display", 220 + 2 * margin, 4 * 42 - 12 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            const struct
            {
                int number;
                const char* text;
                bool modified;
                float scrollOffset;
            } states[] = {
                { 1, "DEFAULT", false, 0.0f },
                { 7, "FACTORY/WIDE OPEN MASTER BUS", false, 0.0f },
                { 7, "FACTORY/WIDE OPEN MASTER BUS", false, 96.0f },
                { 12, "PUNCHY DRUMS", true, 0.0f },
            };
            for (int i = 0; i < 4; ++i)
            {
                auto& lcd = stage.place (std::make_unique<VeltranePresetLcd>(), scaled (margin, margin + 42 * i, 220, 30, scale));
                lcd.presetNumber = states[i].number;
                lcd.displayText = states[i].text;
                lcd.modified = states[i].modified;
                // The table's offset is multiplied by half the dot size the LCD picks for its
                // height; the height is read after place was given the scaled rect, so the offset
                // follows the scale.
                lcd.scrollOffset = states[i].scrollOffset * (float) VeltranePresetLcd::dotSizeForHeight (lcd.getHeight()) / 2.0f;
            }
        } });

    // The history is filled for times 100000 onwards, and the display's clock is fixed after the
    // last column.
    scenes.push_back ({ "transfer-history", 240 + 2 * margin, 248 + 2 * margin, [] (GalleryStage& stage, GalleryValues& values, float scale)
        {
            values.curve = {};
            auto& display = stage.place (makeTransferDisplay (values), scaled (margin, margin, 240, 248, scale));
            auto history = std::make_shared<VeltraneGainHistory>();
            fillDrumLoopHistory (*history, 100000.0);
            display.history = history.get();
            display.setShowsHistory (true);
            // The clock keeps the history alive as long as the display.
            display.currentTimeMs = [history]
            { return 100000.0 + (VeltraneGainHistory::numColumns - 0.5) * VeltraneGainHistory::columnMs; };
        } });
    // Default curve; LOW and HIGH were at -8 and -20 dB and are at -26 and -38 dB 400 ms later.
    scenes.push_back (transferScene (
        "transfer-defaults",
        [] (VeltraneTransferDisplay::CurveSettings&) {},
        -8.0f,
        -20.0f,
        -26.0f,
        -38.0f,
        400.0));
    // Both bands drop to -100 dB, so after 1125 ms only what was kept from the first levels is
    // left to show.
    scenes.push_back (transferScene (
        "transfer-markers-fading",
        [] (VeltraneTransferDisplay::CurveSettings&) {},
        -4.0f,
        -14.0f,
        -100.0f,
        -100.0f,
        1125.0));
    // Upward expansion with a hard knee: threshold -30 dB, ratio 1.5, no knee and no makeup.
    scenes.push_back (transferScene (
        "transfer-upward-expand-hard-knee",
        [] (VeltraneTransferDisplay::CurveSettings& curve)
        {
                curve.expand = true;
                curve.up = true;
                curve.threshold = -30.0f;
                curve.ratio = 1.5f;
                curve.knee = 0.0f;
                curve.makeup = 0.0f; },
        -20.0f,
        -34.0f,
        -27.0f,
        -45.0f,
        200.0));
    // Ratio 1 with no makeup; ageMs 0 means both paints happen at the same time.
    scenes.push_back (transferScene (
        "transfer-unity",
        [] (VeltraneTransferDisplay::CurveSettings& curve)
        {
                curve.ratio = 1.0f;
                curve.makeup = 0.0f; },
        -10.0f,
        -30.0f,
        -18.0f,
        -42.0f,
        0.0));

    // Seven knobs, 92 wide at a 96 pitch: three unipolar at 0, 50 and 100 percent, and four
    // bipolar at -1, 0, 0.5 and 1 with two decimals.
    scenes.push_back ({ "knobs", 7 * 96 - 4 + 2 * margin, 112 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            const struct
            {
                double minimum, maximum, value;
                bool bipolar;
            } knobs[] = { { 0, 100, 0, false }, { 0, 100, 50, false }, { 0, 100, 100, false }, { -1, 1, -1, true }, { -1, 1, 0, true }, { -1, 1, 0.5, true }, { -1, 1, 1, true } };
            // The ValueText casts pick one std::function type for both branches of the
            // conditional, which two different functions could not share.
            for (int i = 0; i < 7; ++i)
                placeKnob (stage, scaled (margin + 96 * i, margin, 92, 112, scale), knobs[i].minimum, knobs[i].maximum, knobs[i].value, knobs[i].bipolar, knobs[i].bipolar ? ValueText (twoDecimals) : ValueText (percent));
        } });

    // Five buttons of the editor's sizes in rows at a 40 pitch; each row repeats the button in the
    // four states, 160 apart.
    scenes.push_back ({ "rubber-buttons", 4 * 160 - 8 + 2 * margin, 5 * 40 - 10 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            // Columns: normal, under the mouse, pressed, disabled.
            const struct
            {
                const char* text;
                int width, height;
            } buttons[] = { { "<", 42, 30 }, { ">", 42, 30 }, { "SAVE", 62, 30 }, { "...", 44, 30 }, { "Update to v1.0.0", 142, 25 } };
            for (int row = 0; row < 5; ++row)
                for (int state = 0; state < 4; ++state)
                    placeRubberButton (stage, scaled (margin + 160 * state, margin + 40 * row, buttons[row].width, buttons[row].height, scale), buttons[row].text, state);
        } });

    // DELTA uses litRubber; row 1 passes on = true, so the same four states are drawn with the
    // toggle both off and on.
    scenes.push_back ({ "delta-button", 4 * 80 - 22 + 2 * margin, 2 * 40 - 10 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            // Rows: off, on (lit); columns: normal, under the mouse, pressed, disabled.
            for (int row = 0; row < 2; ++row)
                for (int state = 0; state < 4; ++state)
                    placeRubberButton (stage, scaled (margin + 80 * state, margin + 40 * row, 58, 30, scale), "DELTA", state, VeltraneStyleKeys::litRubber, row == 1);
        } });

    // Column 0 shows the toggle off and "COMPRESS" selected; column 1 shows it on with "EXPAND"
    // selected and the combo box tagged with noArrow.
    scenes.push_back ({ "toggles-and-combo-boxes", 2 * 160 - 8 + 2 * margin, 2 * 40 - 10 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            for (int i = 0; i < 2; ++i)
            {
                auto& toggle = stage.place (std::make_unique<juce::ToggleButton> ("STEREO LINK"), scaled (margin + 160 * i, margin, 130, 30, scale));
                toggle.setToggleState (i == 1, juce::dontSendNotification);

                auto& box = stage.place (std::make_unique<juce::ComboBox>(), scaled (margin + 160 * i, margin + 40, 130, 30, scale));
                box.addItem ("COMPRESS", 1);
                box.addItem ("EXPAND", 2);
                box.setSelectedId (i + 1, juce::dontSendNotification);
                if (i == 1)
                    box.setComponentID (VeltraneStyleKeys::noArrow);
            }
        } });

    // Two menus side by side, 300 units apart, in a 400-unit-high design area.
    scenes.push_back ({ "popup-menus", 2 * 300 + 2 * margin, 400 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            // Menus are windows of their own and do not follow the editor's size; at 2x they are
            // shown as on a display with twice the pixel density.
            const juce::PopupMenu menus[] = { makePresetMenu(), VeltranePresetBar::actionsMenuItems (false) };
            // Highlights ID 5 ("05  Dual Noise Gate") in the preset menu and ID 1 in the actions
            // menu.
            const int highlighted[] = { 5, 1 };
            for (int i = 0; i < 2; ++i)
            {
                // The menu is placed with empty bounds and sized from its own layout, since its
                // size comes from the look and feel and not from design units.
                auto& picture = stage.place (std::make_unique<GalleryPopupMenu> (menus[i], highlighted[i]), {});
                // The position stays unscaled because the scale transform below scales the
                // position as well, so at 2x the menu lands at (margin + 300 * i) * 2.
                picture.setBounds (picture.getIdealBounds().withPosition (margin + 300 * i, margin));
                // The menu is laid out at 1x and drawn enlarged through the transform, which is
                // how the 2x picture gets twice the pixel density.
                picture.setTransform (juce::AffineTransform::scale (scale));
            }
        } });

    scenes.push_back ({ "panel", 536 + 2 * margin, 168 + 2 * margin, [] (GalleryStage& stage, GalleryValues&, float scale)
        {
            stage.place (std::make_unique<VeltranePanelSurface>(), scaled (margin, margin, 536, 168, scale));
        } });

    // The size is given directly: 1112 by 424 design units, with every rect in absolute design
    // coordinates and no margin added.
    scenes.push_back ({ "window-layout", 1112, 424, [] (GalleryStage& stage, GalleryValues& values, float scale)
        {
            // The editor's controls at their designed places (captions, title and header glow are the
            // editor's own painting and are not part of this picture).
            values.curve = {};
            // Non-trivial values for all four meters, their peaks and a -4.6 dB gain change, so
            // every meter, bloom and the transfer display show something.
            setMeters (values, { -14.0f, -18.0f, -23.0f, -9.0f }, { -6.5f, -11.0f, -15.0f, -2.0f }, -4.6f);
            stage.place (std::make_unique<VeltranePanelSurface>(), scaled (20, 76, 1072, 336, scale));

            const char* headerTexts[] = { "<", ">", "SAVE", "INIT", "..." };
            // The LCD at x 354 to 574 fills the gap between the "<" button (ending at 349) and the
            // ">" button (starting at 579).
            const juce::Rectangle<int> headerRects[] = { { 307, 20, 42, 30 }, { 579, 20, 42, 30 }, { 629, 20, 62, 30 }, { 699, 20, 54, 30 }, { 761, 20, 44, 30 } };
            for (int i = 0; i < 5; ++i)
                placeRubberButton (stage, scaled (headerRects[i].getX(), headerRects[i].getY(), headerRects[i].getWidth(), headerRects[i].getHeight(), scale), headerTexts[i], 0);
            placeRubberButton (stage, scaled (813, 20, 58, 30, scale), "DELTA", 0, VeltraneStyleKeys::litRubber);
            auto& lcd = stage.place (std::make_unique<VeltranePresetLcd>(), scaled (354, 20, 220, 30, scale));
            lcd.presetNumber = 3;
            lcd.displayText = "DUAL GNARLY COMPRESSION";
            lcd.modified = true;

            const struct
            {
                int x, y;
                double minimum, maximum, value;
                bool bipolar;
                ValueText text;
            } knobs[] = {
                { 144, 156, -1, 1, 0, true, twoDecimals },
                { 240, 156, -60, 0, -18, false, decibels },
                { 336, 156, 1, 20, 3, false, [] (double v)
                    { return juce::String (v, 2) + ":1"; } },
                { 432, 156, 0, 24, 6, false, decibels },
                { 528, 156, 0, 100, 100, false, percent },
                { 144, 292, 20, 2000, 220, false, [] (double v)
                    { return juce::String (v) + " Hz"; } },
                { 240, 292, 0.1, 200, 12, false, milliseconds },
                { 336, 292, 5, 2000, 160, false, [] (double v)
                    { return juce::String (v) + " ms"; } },
                { 432, 292, 0, 20, 0, false, milliseconds },
                { 528, 292, 0, 1, 1, false, [] (double v)
                    { return percent (v * 100.0); } },
            };
            for (const auto& k : knobs)
                placeKnob (stage, scaled (k.x, k.y, 92, 112, scale), k.minimum, k.maximum, k.value, k.bipolar, k.text);

            const struct
            {
                const char *caption, *first, *second;
                int x, width;
                bool on;
            } switches[] = { { "SHAPE", "COMPRESS", "EXPAND", 192, 136, false }, { "DIRECTION", "DOWN", "UP", 328, 136, false }, { "MODE", "NORMAL", "FISHY", 464, 136, false }, { "STEREO LINK", "OFF", "ON", 600, 136, true }, { "STEREO MODE", "L/R", "M/S", 736, 108, false }, { "EXTERNAL KEY", "INT", "EXT", 844, 108, false }, { "SOFT CLIP", "OFF", "ON", 952, 148, true } };
            for (const auto& sw : switches)
                stage.place (std::make_unique<VeltraneTwoPositionSwitch> (sw.caption, sw.first, sw.second), scaled (sw.x, 96, sw.width, 40, scale)).isOn = sw.on;

            // index is the slot in values.meters, which differs from screen order: LOW (1) and
            // HIGH (2) sit on the left, DRY (0) and WET (3) on the right.
            auto addMeter = [&] (int index, int x, juce::Colour colour, const char* label)
            {
                stage.place (std::make_unique<VeltraneVuMeter> (values.meters, index, colour, label), scaled (x, 156, 52, 248, scale)).setPaintingIsUnclipped (true);
            };
            addMeter (1, 28, VeltranePalette::amber, "LOW");
            addMeter (2, 84, VeltranePalette::cyan, "HIGH");
            addMeter (0, 976, VeltranePalette::amber, "DRY");
            addMeter (3, 1032, VeltranePalette::cyan, "WET");
            stage.place (std::make_unique<VeltraneGainMeter> (values.meters), scaled (868, 156, 104, 248, scale)).setPaintingIsUnclipped (true);
            stage.place (makeTransferDisplay (values), scaled (624, 156, 240, 248, scale));

            // The same 24-unit bloom margin as in placeLevelMeters, rounded to whole pixels at the
            // current scale.
            const int m = juce::roundToInt (24.0f * scale);
            const struct
            {
                juce::Colour colour;
                int kind, index, x, width;
            } blooms[] = { { VeltranePalette::amber, 0, 0, 976, 52 }, { VeltranePalette::amber, 0, 1, 28, 52 }, { VeltranePalette::cyan, 0, 2, 84, 52 }, { VeltranePalette::cyan, 1, 0, 868, 104 }, { VeltranePalette::cyan, 0, 3, 1032, 52 } };
            // Each bloom uses the rect of the meter it belongs to, e.g. x 868 and width 104 match
            // the gain meter, grown by m.
            for (const auto& b : blooms)
                stage.place (std::make_unique<VeltraneMeterBloom> (values.meters, b.colour, b.kind, b.index), scaled (b.x, 156, b.width, 248, scale).expanded (m));
        } });

    return scenes;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // juce::FileOutputStream appends to an existing file, so a stale PNG from an earlier run is
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Returns false if the stream cannot be opened or if the PNG encoder reports an error.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Without an argument, the output goes to a folder named "gallery" under the current working
    // directory.
    const juce::String outputPath = argc > 1 ? juce::String (argv[1]) : juce::String ("gallery");

    int failures = 0;
    {
        // JUCE GUI support must exist while components, fonts and images are made; the inner block
        // ends before return, so every JUCE object is gone before shutdown.
        juce::ScopedJuceInitialiser_GUI juce;
        const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
        // createDirectory also succeeds when the folder already exists, so reruns overwrite files
        // in place.
        if (! outputFolder.createDirectory())
        {
            std::cerr << "veltrane-gallery: cannot create " << outputFolder.getFullPathName() << "\n";
            return 1;
        }

        // Declared before the loop, so it outlives every stage and component that holds references
        // to values.meters or values.
        GalleryValues values;
        // Declared before the stages, so it outlives every component that uses it; JUCE does not
        // allow a LookAndFeel to be destroyed while still in use.
        VeltraneLookAndFeel lookAndFeel;

        for (const auto& scene : makeScenes())
        {
            // Each scene is built twice on a fresh stage, so nothing placed at 1x is left at 2x.
            for (const int scale : { 1, 2 })
            {
                GalleryStage stage;
                stage.setLookAndFeel (&lookAndFeel);
                // The stage is sized in pixels, i.e. design units times the scale.
                stage.setSize (scene.width * scale, scene.height * scale);
                scene.build (stage, values, (float) scale);
                // Sent after build, so the components placed in it are told about the stage's look
                // and feel before rendering.
                stage.sendLookAndFeelChange();

                const auto file = outputFolder.getChildFile (juce::String (scene.name) + "@" + juce::String (scale) + "x.png");
                if (writePng (stage.render(), file))
                {
                    std::cout << file.getFullPathName() << "\n";
                }
                else
                {
                    std::cerr << "veltrane-gallery: cannot write " << file.getFullPathName() << "\n";
                    // A failed write is reported and counted, but the remaining scenes are still
                    // rendered.
                    ++failures;
                }
            }
        }
    }

    // The exit code is 1 when any file failed and 0 when all were written.
    return failures == 0 ? 0 : 1;
}
