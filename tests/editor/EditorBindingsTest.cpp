/*
 * Drives the editor the way a user or the host would and checks each binding in both directions.
 * Knobs are checked for range, default, formatter and typed text. Choice switches write their
 * parameter at once, while on/off switches post their click to the message loop. The delta
 * button's clicks must be whole gestures. Preset and state restores, tooltips, caption placement
 * and the transfer display's settings are covered as well. The fixture stops the editor's timer,
 * so the tests call timerCallback themselves wherever a switch should catch up with its parameter.
 * HostView listens to the processor and counts gesture begins, gesture ends and value changes for
 * one parameter.
 */
#include "components/ComponentInput.h"
#include "editor/EditorTestSupport.h"
#include "editor/VeltraneValueFormatters.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EditorTestSupport;

namespace
{
// The editor and processor the tests use come from EditorFixture; rebuildEditor replaces the
// editor.
struct BindingsFixture : public ::testing::Test, public EditorFixture
{
    // The tests run the timer's step themselves, so that it comes exactly where they say.
    BindingsFixture() { editor->stopTimer(); }

    /** Clicks a switch with the mouse, as the user does. */
    static void click (VeltraneTwoPositionSwitch& s)
    {
        // Calls mouseDown directly at a point inside the switch with the left button held, with no
        // real mouse or window needed.
        s.mouseDown (ComponentInput::mouseEvent (s, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }

    /** Wraps a switch's callback so that its calls are counted. */
    static std::shared_ptr<int> countToggles (VeltraneTwoPositionSwitch& s)
    {
        // Shared between the test and the wrapper, so the test can read the count while the switch
        // owns the callback.
        auto count = std::make_shared<int> (0);
        auto original = s.onToggle;
        // Counts the call, then forwards it, so the switch behaves as before. This relies on the
        // switch already having a callback, since calling an empty std::function throws
        // bad_function_call.
        s.onToggle = [count, original] (bool on)
        {
            ++*count;
            original (on);
        };
        return count;
    }
};

/** What the host hears of one parameter while it lives: gestures and value changes. */
struct HostView : public juce::AudioProcessorListener
{
    HostView (juce::AudioProcessor& processorToWatch, const juce::String& parameterId)
        : processor (processorToWatch)
    {
        // Finds the watched parameter's index by its ID. If no parameter matches, index stays -1
        // and nothing is ever counted.
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == parameterId)
                index = parameter->getParameterIndex();
        // Registered here and removed in the destructor, so a HostView must not outlive the
        // processor it watches.
        processor.addListener (this);
    }

    ~HostView() override { processor.removeListener (this); }

    // Counts only events for the watched index; other parameters' events add zero.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes += i == index ? 1 : 0; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begun += i == index ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ended += i == index ? 1 : 0; }

    juce::AudioProcessor& processor;
    int index = -1, begun = 0, ended = 0, changes = 0;
};

struct KnobCase
{
    // A pointer to a member, so one table can reach any knob of whichever editor the fixture
    // currently holds.
    juce::Slider VeltraneAudioProcessorEditor::*slider;
    const char* parameterId;
    double minimum, maximum, defaultValue;
};

// Ten knobs with their ranges and defaults; the test below first asserts that there are exactly
// ten slider attachments, matching this table.
const KnobCase knobCases[] = {
    { &VeltraneAudioProcessorEditor::bandFocusSlider, "bandFocus", -1.0, 1.0, 0.0 },
    { &VeltraneAudioProcessorEditor::crossoverSlider, "crossover", 20.0, 2000.0, 220.0 },
    { &VeltraneAudioProcessorEditor::thresholdSlider, "threshold", -60.0, 0.0, -18.0 },
    { &VeltraneAudioProcessorEditor::ratioSlider, "ratio", 1.0, 20.0, 3.0 },
    { &VeltraneAudioProcessorEditor::kneeSlider, "knee", 0.0, 24.0, 6.0 },
    { &VeltraneAudioProcessorEditor::makeupSlider, "makeup", 0.0, 100.0, 100.0 },
    { &VeltraneAudioProcessorEditor::attackSlider, "attack", 0.1, 200.0, 12.0 },
    { &VeltraneAudioProcessorEditor::releaseSlider, "release", 5.0, 2000.0, 160.0 },
    { &VeltraneAudioProcessorEditor::lookaheadSlider, "lookahead", 0.0, 20.0, 0.0 },
    { &VeltraneAudioProcessorEditor::wetSlider, "wet", 0.0, 1.0, 1.0 },
};
} // namespace

TEST_F (BindingsFixture, KnobsAreBoundToTheirParametersWithTheirOwnTexts)
{
    ASSERT_EQ (editor->sliderAttachments.size(), 10u);

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterId);
        // Applies the member pointer to the current editor to pick this case's slider.
        auto& slider = (*editor).*(c.slider);
        const auto formatter = VeltraneValueFormatters::forParameter (c.parameterId);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 88);
        EXPECT_EQ (slider.getTextBoxHeight(), 19);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), VeltranePalette::cyan);
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::white.withAlpha (0.94f));
        EXPECT_TRUE (slider.isVisible());

        EXPECT_NEAR (slider.getMinimum(), c.minimum, 1e-6);
        EXPECT_NEAR (slider.getMaximum(), c.maximum, 1e-6);
        EXPECT_NEAR (slider.getValue(), c.defaultValue, 1e-5);
        // A double-click returns to the parameter's default, the same value the knob shows at the
        // start.
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), c.defaultValue, 1e-5);

        // The product's formatter, not the parameter's own text, and shown from the start.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), formatter (slider.getValue()));
        // The formatter must also cover the end of the range, not only the value shown.
        EXPECT_EQ (slider.getTextFromValue (c.maximum), formatter (c.maximum));

        // Moving the knob writes the parameter; automation moves the knob.
        slider.setValue (c.minimum, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (*processor, c.parameterId), c.minimum, 1e-4);
        // A write from the host side must move the knob straight back to the maximum.
        setParameter (*processor, c.parameterId, (float) c.maximum);
        EXPECT_NEAR (slider.getValue(), c.maximum, 1e-4);
    }

    // Only the bipolar band-focus knob carries this component ID; other knobs, such as threshold,
    // have none.
    EXPECT_EQ (editor->bandFocusSlider.getComponentID(), "BipolarRotary");
    EXPECT_EQ (editor->thresholdSlider.getComponentID(), "");
}

TEST_F (BindingsFixture, TypedTextGoesThroughTheParameterAndDoubleClickRestoresTheDefault)
{
    auto& threshold = editor->thresholdSlider;
    // The text goes through the slider's own parser, and the parsed value is then set like a user
    // edit.
    threshold.setValue (threshold.getValueFromText ("-24.5"), juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (*processor, "threshold"), -24.5f, 1e-4);
    EXPECT_EQ (threshold.getTextFromValue (threshold.getValue()), "-24.5 dB");

    // A double-click inside the knob brings threshold back to its default of -18 dB.
    threshold.mouseDoubleClick (ComponentInput::mouseEvent (threshold, { 40.0f, 40.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (parameterValue (*processor, "threshold"), -18.0f, 1e-4);
    EXPECT_EQ (threshold.getTextFromValue (threshold.getValue()), "-18.0 dB");
}

TEST_F (BindingsFixture, EveryKnobReadsBackTheTextItShows)
{
    // What a user types into a knob's box, in the form the knob shows, sets that value; a plain
    // number keeps the parameter's own unit.
    struct Case
    {
        juce::Slider VeltraneAudioProcessorEditor::*slider;
        const char* typed;
        double value;
    };
    // Typed units are read: "1.50 kHz" and "1.2k" scale by 1000, while a bare "1500" stays in Hz.
    // Values beyond the range are clamped, so "3 kHz" gives the 2000 maximum and "150%" gives a
    // wet of 1.0. For wet, "50%" divides by 100, while a plain "0.3" is already in the parameter's
    // 0 to 1 unit.
    const Case cases[] = {
        { &VeltraneAudioProcessorEditor::bandFocusSlider, "-0.25", -0.25 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "99.5 Hz", 99.5 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "432.55 Hz", 432.55 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "1.50 kHz", 1500.0 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "1.2k", 1200.0 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "1500", 1500.0 },
        { &VeltraneAudioProcessorEditor::crossoverSlider, "3 kHz", 2000.0 },
        { &VeltraneAudioProcessorEditor::thresholdSlider, "-24.5 dB", -24.5 },
        { &VeltraneAudioProcessorEditor::ratioSlider, "4.50:1", 4.5 },
        { &VeltraneAudioProcessorEditor::kneeSlider, "12.0 dB", 12.0 },
        { &VeltraneAudioProcessorEditor::makeupSlider, "40%", 40.0 },
        { &VeltraneAudioProcessorEditor::attackSlider, "3.5 ms", 3.5 },
        { &VeltraneAudioProcessorEditor::releaseSlider, "250 ms", 250.0 },
        { &VeltraneAudioProcessorEditor::lookaheadSlider, "5.0 ms", 5.0 },
        { &VeltraneAudioProcessorEditor::wetSlider, "50%", 0.5 },
        { &VeltraneAudioProcessorEditor::wetSlider, "7 %", 0.07 },
        { &VeltraneAudioProcessorEditor::wetSlider, "0.3", 0.3 },
        { &VeltraneAudioProcessorEditor::wetSlider, "150%", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& slider = (*editor).*(c.slider);
        EXPECT_NEAR (slider.getValueFromText (c.typed), c.value, 1e-4);
    }

    // Every text a knob shows reads back as its value.
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterId);
        auto& slider = (*editor).*(c.slider);
        // Round trip at the minimum, the default and the maximum; on failure, the message shows
        // the text that failed to read back.
        for (const double value : { c.minimum, c.defaultValue, c.maximum })
            EXPECT_NEAR (slider.getValueFromText (slider.getTextFromValue (value)), value, 1e-4) << slider.getTextFromValue (value);
    }
}

TEST_F (BindingsFixture, TextThatIsNoNumberNeverMakesAParameterNotANumber)
{
    // The framework reads "nan" as not-a-number, which no range clamps: it must not reach the
    // parameter. Infinities are clamped to the range's ends.
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterId);
        auto& slider = (*editor).*(c.slider);
        // Starting from the default, a NaN that got through would show up as a changed parameter
        // in the check below.
        slider.setValue (c.defaultValue, juce::sendNotificationSync);

        for (const char* typed : { "nan", "-NaN", " nan dB" })
        {
            SCOPED_TRACE (typed);
            // Whatever the parser returns for these texts must be finite before it reaches
            // setValue.
            const double value = slider.getValueFromText (typed);
            EXPECT_TRUE (std::isfinite (value));
            slider.setValue (value, juce::sendNotificationSync);
            EXPECT_NEAR (parameterValue (*processor, c.parameterId), c.defaultValue, 1e-4);
        }

        // Infinities are clamped to the ends of the range rather than rejected.
        EXPECT_NEAR (slider.getValueFromText ("inf"), c.maximum, 1e-4);
        EXPECT_NEAR (slider.getValueFromText ("-inf"), c.minimum, 1e-4);
    }
}

TEST_F (BindingsFixture, ChoiceSwitchesWriteTheirParameterAtOnceAndFollowAutomation)
{
    struct Case
    {
        std::unique_ptr<VeltraneTwoPositionSwitch> VeltraneAudioProcessorEditor::*control;
        const char* parameterId;
        const char* caption;
        const char* first;
        const char* second;
    };
    // The four two-choice parameters whose switches write at once; each caption and label pair
    // must match exactly.
    const Case cases[] = {
        { &VeltraneAudioProcessorEditor::shapeSwitch, "shape", "SHAPE", "COMPRESS", "EXPAND" },
        { &VeltraneAudioProcessorEditor::directionSwitch, "direction", "DIRECTION", "DOWN", "UP" },
        { &VeltraneAudioProcessorEditor::modeSwitch, "mode", "MODE", "NORMAL", "FISHY" },
        { &VeltraneAudioProcessorEditor::stereoModeSwitch, "stereoMode", "STEREO MODE", "L/R", "M/S" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        auto& control = *((*editor).*(c.control));

        EXPECT_EQ (control.caption, c.caption);
        EXPECT_EQ (control.firstLabel, c.first);
        EXPECT_EQ (control.secondLabel, c.second);

        // The switch's labels are the parameter's choices, in order.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->parameterTree.getParameter (c.parameterId));
        ASSERT_NE (choice, nullptr);
        ASSERT_EQ (choice->choices.size(), 2);
        EXPECT_EQ (choice->choices[0], c.first);
        EXPECT_EQ (choice->choices[1], c.second);

        const auto toggles = countToggles (control);

        // The user flips the switch: at once the parameter holds its second choice.
        click (control);
        EXPECT_TRUE (control.isOn);
        EXPECT_EQ (*toggles, 1);
        EXPECT_EQ (parameterValue (*processor, c.parameterId), 1.0f);

        // Automation back to the first choice: the switch follows at the next tick, without its
        // callback.
        setParameter (*processor, c.parameterId, 0.0f);
        // Automation alone leaves the switch as it is until the next timer tick.
        EXPECT_TRUE (control.isOn);
        editor->timerCallback();
        EXPECT_FALSE (control.isOn);
        // The tick moved the switch without calling onToggle, so the count is still the one from
        // the click.
        EXPECT_EQ (*toggles, 1);

        // And by keyboard.
        EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
        EXPECT_EQ (parameterValue (*processor, c.parameterId), 1.0f);
        EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
        EXPECT_EQ (parameterValue (*processor, c.parameterId), 0.0f);
    }
}

TEST_F (BindingsFixture, OnOffSwitchesWriteTheirParameterByAPostedClickAndFollowAutomation)
{
    struct Case
    {
        std::unique_ptr<VeltraneTwoPositionSwitch> VeltraneAudioProcessorEditor::*control;
        const char* parameterId;
        const char* caption;
        const char* first;
        const char* second;
        bool onByDefault;
    };
    const Case cases[] = {
        { &VeltraneAudioProcessorEditor::stereoLinkSwitch, "stereoLink", "STEREO LINK", "OFF", "ON", true },
        { &VeltraneAudioProcessorEditor::softClipSwitch, "clip", "SOFT CLIP", "OFF", "ON", true },
        { &VeltraneAudioProcessorEditor::externalKeySwitch, "externalKey", "EXTERNAL KEY", "INT", "EXT", false },
    };

    // One tick first, so every switch shows its parameter's default before it is clicked.
    editor->timerCallback();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        auto& control = *((*editor).*(c.control));

        EXPECT_EQ (control.caption, c.caption);
        EXPECT_EQ (control.firstLabel, c.first);
        EXPECT_EQ (control.secondLabel, c.second);

        // The first tick shows the parameter's default.
        const float byDefault = c.onByDefault ? 1.0f : 0.0f;
        const float flipped = 1.0f - byDefault;
        EXPECT_EQ (control.isOn, c.onByDefault);

        // The click is posted: the parameter changes only when the message loop performs it.
        const auto toggles = countToggles (control);
        // The switch shows the new state at once, but the parameter keeps its old value until the
        // posted click runs.
        click (control);
        EXPECT_EQ (control.isOn, ! c.onByDefault);
        EXPECT_EQ (parameterValue (*processor, c.parameterId), byDefault);
        // Runs the message loop until the posted click has written the flipped value; true means
        // it happened.
        EXPECT_TRUE (runMessageLoopUntil ([&]
            { return parameterValue (*processor, c.parameterId) == flipped; }));

        setParameter (*processor, c.parameterId, byDefault);
        // Automation back to the default: the switch keeps showing the flipped state until the
        // tick, and the tick must not call onToggle.
        EXPECT_EQ (control.isOn, ! c.onByDefault);
        editor->timerCallback();
        EXPECT_EQ (control.isOn, c.onByDefault);
        EXPECT_EQ (*toggles, 1);
    }
}

TEST_F (BindingsFixture, AClickThatFindsTheParameterInTheNewStatePostsNoClick)
{
    // Before the first tick the switch still shows off while the parameter is on.
    ASSERT_FALSE (editor->softClipSwitch->isOn);
    ASSERT_EQ (parameterValue (*processor, "clip"), 1.0f);

    // The click turns the switch on, which matches the parameter, so nothing should be posted.
    click (*editor->softClipSwitch);
    EXPECT_TRUE (editor->softClipSwitch->isOn);

    // A posted click would turn the parameter off again.
    runMessageLoopFor (200);
    EXPECT_EQ (parameterValue (*processor, "clip"), 1.0f);
}

TEST_F (BindingsFixture, TwoFlipsBeforeTheLoopRunsWriteOnceAndTheTickShowsTheParameter)
{
    editor->timerCallback();
    auto& control = *editor->stereoLinkSwitch;
    ASSERT_TRUE (control.isOn);

    // Off posts a click; on again finds the parameter still on and posts nothing. The one click
    // then turns the parameter off, and the next tick shows it.
    click (control);
    // The second click finds the parameter still on, which matches its new state, so it posts
    // nothing.
    click (control);
    EXPECT_TRUE (control.isOn);
    EXPECT_TRUE (runMessageLoopUntil ([&]
        { return parameterValue (*processor, "stereoLink") == 0.0f; }));
    // Runs the loop a while longer, so a second write would have time to land; the parameter must
    // still be off.
    runMessageLoopFor (100);
    EXPECT_EQ (parameterValue (*processor, "stereoLink"), 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (control.isOn);
}

TEST_F (BindingsFixture, APostedClickDoesNothingWhileTheWindowIsDisabled)
{
    editor->timerCallback();
    click (*editor->softClipSwitch);
    // Disabled after the click is posted but before the loop runs it, so the click must have no
    // effect.
    editor->setEnabled (false);
    runMessageLoopFor (200);
    EXPECT_EQ (parameterValue (*processor, "clip"), 1.0f);

    // Enabled again, the next flip writes as usual.
    editor->setEnabled (true);
    editor->timerCallback();
    ASSERT_TRUE (editor->softClipSwitch->isOn);
    click (*editor->softClipSwitch);
    EXPECT_TRUE (runMessageLoopUntil ([&]
        { return parameterValue (*processor, "clip") == 0.0f; }));
}

TEST_F (BindingsFixture, APostedClickIsDroppedWhenTheWindowGoes)
{
    editor->timerCallback();
    click (*editor->softClipSwitch);
    // The editor that posted the click is replaced before the loop runs, so its click must never
    // reach the parameter.
    rebuildEditor();
    runMessageLoopFor (200);
    EXPECT_EQ (parameterValue (*processor, "clip"), 1.0f);
}

TEST_F (BindingsFixture, ARestoredStateShowsOnTheSwitchesAtTheNextTick)
{
    // Moves every switch parameter and the delta parameter away from its default, so the restore
    // has something visible to show.
    for (const char* id : { "shape", "direction", "mode", "stereoMode", "externalKey", "delta" })
        setParameter (*processor, id, 1.0f);
    for (const char* id : { "stereoLink", "clip" })
        setParameter (*processor, id, 0.0f);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    rebuildEditor();
    // Order matters: rebuild the editor, initialise the presets, restore the saved state, then one
    // tick to show it.
    processor->presetManager.initialise();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    editor->timerCallback();

    EXPECT_TRUE (editor->shapeSwitch->isOn);
    EXPECT_TRUE (editor->directionSwitch->isOn);
    EXPECT_TRUE (editor->modeSwitch->isOn);
    EXPECT_FALSE (editor->stereoLinkSwitch->isOn);
    EXPECT_FALSE (editor->softClipSwitch->isOn);
    EXPECT_TRUE (editor->stereoModeSwitch->isOn);
    EXPECT_TRUE (editor->externalKeySwitch->isOn);
    EXPECT_TRUE (editor->deltaButton.getToggleState());
}

TEST_F (BindingsFixture, DeltaWritesItsParameterAsOneGestureAndFollowsTheHost)
{
    // Created before the first click, so it sees every gesture and change the delta button makes.
    HostView host (*processor, "delta");

    auto& delta = editor->deltaButton;
    EXPECT_EQ (delta.getButtonText(), "DELTA");
    EXPECT_EQ (delta.getComponentID(), "LitRubber");
    EXPECT_TRUE (delta.getClickingTogglesState());
    EXPECT_FALSE (delta.getToggleState());
    EXPECT_TRUE (delta.isVisible());

    // A click (as the mouse or the keyboard make one) turns it on: one gesture, one change.
    delta.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&]
        { return parameterValue (*processor, "delta") == 1.0f; }));
    EXPECT_TRUE (delta.getToggleState());
    EXPECT_EQ (host.begun, 1);
    EXPECT_EQ (host.ended, 1);
    EXPECT_EQ (host.changes, 1);

    // Automation moves the button at once, without writing anything back.
    setParameter (*processor, "delta", 0.0f);
    EXPECT_FALSE (delta.getToggleState());
    setParameter (*processor, "delta", 1.0f);
    EXPECT_TRUE (delta.getToggleState());
    EXPECT_EQ (host.begun, 1);
    EXPECT_EQ (host.changes, 3);

    // Return, with the keyboard focus on it, turns it off again.
    EXPECT_TRUE (static_cast<juce::Component&> (delta).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (runMessageLoopUntil ([&]
        { return parameterValue (*processor, "delta") == 0.0f; }));
    EXPECT_EQ (host.begun, 2);
    EXPECT_EQ (host.ended, 2);
}

TEST_F (BindingsFixture, EveryClickOnAnAddedControlIsOneCompleteGesture)
{
    // A tick first, so each switch starts out showing its parameter.
    editor->timerCallback();

    struct Case
    {
        const char* parameterId;
        std::function<void()> click;
    };
    const Case cases[] = {
        { "stereoMode", [this]
            { click (*editor->stereoModeSwitch); } },
        { "externalKey", [this]
            { click (*editor->externalKeySwitch); } },
        { "delta", [this]
            { editor->deltaButton.triggerClick(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        // A new listener for each case, removed when the iteration ends, so each case counts only
        // its own events.
        HostView host (*processor, c.parameterId);
        ASSERT_GE (host.index, 0);

        // On, then off again: each click one gesture with one change inside it.
        for (const float expected : { 1.0f, 0.0f })
        {
            c.click();
            EXPECT_TRUE (runMessageLoopUntil ([&]
                { return parameterValue (*processor, c.parameterId) == expected; }));
            // A tick after each write brings the switch in line with the parameter. Without it,
            // the next click could find the parameter already in its new state and post nothing.
            editor->timerCallback();
        }
        // More time for a late gesture or change to show up before the counts are checked.
        runMessageLoopFor (50);
        EXPECT_EQ (host.begun, 2);
        EXPECT_EQ (host.ended, 2);
        EXPECT_EQ (host.changes, 2);
    }
}

TEST_F (BindingsFixture, APresetLoadMovesTheAddedControls)
{
    // A user preset with all three away from their defaults, saved from the parameters.
    for (const char* id : { "stereoMode", "externalKey", "delta" })
        setParameter (*processor, id, 1.0f);
    // Saves the current parameters as a user preset. The asserts below show that initialise,
    // followed by a tick, leaves all three controls at their defaults.
    writePresetFile (*processor, "Wide Keyed");
    processor->presetManager.initialise();
    editor->timerCallback();
    ASSERT_FALSE (editor->stereoModeSwitch->isOn);
    ASSERT_FALSE (editor->externalKeySwitch->isOn);
    ASSERT_FALSE (editor->deltaButton.getToggleState());

    processor->presetManager.loadPreset ("Wide Keyed");
    editor->timerCallback();
    EXPECT_TRUE (editor->stereoModeSwitch->isOn);
    EXPECT_TRUE (editor->externalKeySwitch->isOn);
    EXPECT_TRUE (editor->deltaButton.getToggleState());

    // A built-in preset starts from the defaults: all three go back.
    processor->presetManager.loadPreset ("Factory/02 Dual Gnarly Compression");
    editor->timerCallback();
    EXPECT_FALSE (editor->stereoModeSwitch->isOn);
    EXPECT_FALSE (editor->externalKeySwitch->isOn);
    EXPECT_FALSE (editor->deltaButton.getToggleState());
}

TEST_F (BindingsFixture, TheAddedControlsSayWhatTheyDo)
{
    // One short line each.
    for (const juce::String& tip : { editor->stereoModeSwitch->getTooltip(), editor->externalKeySwitch->getTooltip(), editor->deltaButton.getTooltip() })
    {
        SCOPED_TRACE (tip.toStdString());
        EXPECT_TRUE (tip.isNotEmpty());
        EXPECT_FALSE (tip.containsChar ('\n'));
        EXPECT_LE (tip.length(), 100);
    }

    // The window shows them, inside itself (also in a plug-in host).
    auto& tips = *editor->tooltipWindow;
    // The tooltip window is a child of the editor, so its tips are drawn inside the plug-in's own
    // window.
    EXPECT_EQ (tips.getParentComponent(), editor.get());
    EXPECT_NE (dynamic_cast<juce::TooltipClient*> (editor->externalKeySwitch.get()), nullptr); // what the window asks
    tips.displayTip (editor->deltaButton.getScreenBounds().getCentre(), editor->deltaButton.getTooltip());
    EXPECT_TRUE (tips.isVisible());
    // A tip shown at the delta button's centre must fit entirely inside the editor's bounds.
    EXPECT_TRUE (editor->getLocalBounds().contains (tips.getBounds())) << tips.getBounds().toString();
    tips.hideTip();

    // In a plug-in host the key switch speaks of the sidechain input and nothing of the
    // standalone application; there, it says it does nothing, since that has no key input.
    const auto hosted = editor->externalKeySwitch->getTooltip();
    EXPECT_TRUE (hosted.containsIgnoreCase ("sidechain"));
    EXPECT_FALSE (hosted.containsIgnoreCase ("standalone"));

    // The editor is destroyed before the processor it belongs to. The processor is then rebuilt as
    // a standalone one, and the wrapper type is reset so later processors are unaffected.
    editor = nullptr;
    processor = nullptr;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<VeltraneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    rebuildEditor();

    const auto standalone = editor->externalKeySwitch->getTooltip();
    EXPECT_TRUE (standalone.containsIgnoreCase ("standalone"));
    EXPECT_TRUE (standalone.containsIgnoreCase ("does nothing"));
}

TEST_F (BindingsFixture, CaptionsSitInABandAboveEachControlAndGrowWithTheWindow)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Tries the base 1112 by 424 size and twice that, so the caption bands must scale with the
        // window.
        editor->setSize (juce::roundToInt (1112 * scale), juce::roundToInt (424 * scale));

        // The captions alone, over nothing.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor->paintOverChildren (g);
        }

        // Returns the bounding box of the pixels with any alpha inside the area, clipped to the
        // image, or an empty rectangle if there are none.
        const auto inkIn = [&image] (juce::Rectangle<int> area)
        {
            juce::Rectangle<int> ink;
            for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
                for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0)
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            return ink;
        };

        // Each knob caption lies in its band: from 10 scaled units above the knob to 4 into it.
        for (auto* slider : { &editor->thresholdSlider, &editor->wetSlider })
        {
            const auto b = slider->getBounds();
            // At scale 2 the band runs from 20 pixels above the knob's top to 8 pixels into it, 28
            // pixels high. The search area adds 24 pixels above and below, so stray ink just
            // outside the band is found and fails the contains check.
            const auto band = juce::Rectangle<int> (b.getX(), b.getY() - juce::roundToInt (10 * scale), b.getWidth(), juce::roundToInt (14 * scale));
            const auto around = band.expanded (0, juce::roundToInt (12 * scale));
            const auto ink = inkIn (around);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (band.contains (ink)) << ink.toString() << " in " << band.toString();
            // The caption must be at least 6 scaled units tall, so it grows with the window rather
            // than staying one size.
            EXPECT_GE (ink.getHeight(), juce::roundToInt (6 * scale));
        }

        const auto s = editor->shapeSwitch->getBounds();
        // A switch's caption band runs from 4 scaled units above the switch to 6 into it.
        const auto switchBand = juce::Rectangle<int> (s.getX(), s.getY() - juce::roundToInt (4 * scale), s.getWidth(), juce::roundToInt (10 * scale));
        const auto switchInk = inkIn (switchBand.expanded (0, juce::roundToInt (8 * scale)));
        ASSERT_FALSE (switchInk.isEmpty());
        EXPECT_TRUE (switchBand.contains (switchInk)) << switchInk.toString();
    }
}

TEST_F (BindingsFixture, TheTransferDisplayDrawsTheCurveOfTheParameters)
{
    // The raw parameter values as they are: the defaults, then every setting moved away from them.
    auto settings = editor->transferDisplay->curveSettings();
    EXPECT_EQ (settings.threshold, parameterValue (*processor, "threshold"));
    EXPECT_EQ (settings.ratio, parameterValue (*processor, "ratio"));
    EXPECT_EQ (settings.knee, parameterValue (*processor, "knee"));
    EXPECT_EQ (settings.makeup, parameterValue (*processor, "makeup"));
    EXPECT_FLOAT_EQ (settings.threshold, -18.0f);
    EXPECT_FLOAT_EQ (settings.ratio, 3.0f);
    EXPECT_FLOAT_EQ (settings.knee, 6.0f);
    EXPECT_FLOAT_EQ (settings.makeup, 100.0f);
    EXPECT_FALSE (settings.expand);
    EXPECT_FALSE (settings.up);

    setParameter (*processor, "threshold", -30.0f);
    setParameter (*processor, "ratio", 8.0f);
    setParameter (*processor, "knee", 0.0f);
    setParameter (*processor, "makeup", 25.0f);
    setParameter (*processor, "shape", 1.0f);
    setParameter (*processor, "direction", 1.0f);

    settings = editor->transferDisplay->curveSettings();
    EXPECT_EQ (settings.threshold, parameterValue (*processor, "threshold"));
    EXPECT_NEAR (settings.threshold, -30.0f, 1e-4);
    EXPECT_NEAR (settings.ratio, 8.0f, 1e-4);
    EXPECT_NEAR (settings.knee, 0.0f, 1e-4);
    EXPECT_NEAR (settings.makeup, 25.0f, 1e-4);
    EXPECT_TRUE (settings.expand);
    EXPECT_TRUE (settings.up);

    // The meters read the processor's published values.
    EXPECT_EQ (&editor->transferDisplay->values, &processor->getMeterValues());
    EXPECT_EQ (&editor->gainMeter->values, &processor->getMeterValues());
}
