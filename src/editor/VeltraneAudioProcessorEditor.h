#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "components/VeltraneGainMeter.h"
#include "components/VeltraneMeterBloom.h"
#include "components/VeltraneTransferDisplay.h"
#include "components/VeltraneTwoPositionSwitch.h"
#include "components/VeltraneVuMeter.h"
#include "editor/VeltranePresetBar.h"
#include "editor/VeltraneSwitchBinding.h"
#include "editor/VeltraneWindowConstrainer.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePanelSurface.h"
#include "update/UpdateChecker.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class VeltraneAudioProcessor;

/**
    Veltrane's window: the header with title, preset display, preset buttons, the DELTA button and
    the update notice; the dynamics panel with ten knobs, seven two-position switches, four level
    meters, the gain meter with the meter glows, and the transfer display.

    Drawn on a design canvas of 1112 by 424 units and scaled uniformly with the window between one
    and two times that size (fixed aspect ratio, corner resizer); the rectangles come from
    VeltraneLayout. Knobs are bound to their parameters by slider attachments, the switches by a
    VeltraneSwitchBinding each (the framework's parameter attachment), the DELTA button by a button
    attachment. The preset browser is a
    VeltranePresetBar working on the processor's preset manager; the meters and displays read the
    processor's published meter values, the transfer display also the raw curve parameters.

    Created by the processor when the host asks for an editor; the processor outlives it. Everything
    runs on the message thread. A 33 ms timer brings the switches in line with their parameters,
    updates the preset bar (its display, arrows and name scrolling), places the meter glows and
    repaints the window, which animates the meters. At the end of its construction it starts one
    background update check whose result reaches it only through a safe pointer.
*/
class VeltraneAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** The window for a processor; the update check asks the maker's server. */
    explicit VeltraneAudioProcessorEditor (VeltraneAudioProcessor& processorToEdit);

    /** The window for a processor, with the update check asking the given version file address. */
    VeltraneAudioProcessorEditor (VeltraneAudioProcessor& processorToEdit, const juce::String& versionFileAddress);

    ~VeltraneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** A text the editor paints itself: where, in which font and colour. */
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area; ///< the text is kept within it, shortened with an ellipsis if it still does not fit
        juce::Font font;
        juce::Justification justification;
        juce::Colour colour;
    };

    /** The title and subtitle of the header, in design units (paint() draws them scaled). */
    static std::vector<Caption> headerCaptions();

    /** The captions above the knobs and the switches, in window pixels, for their current bounds.
        A caption too wide for its band at the nominal font gets a little less letter spacing, or a
        slightly smaller face, so that it shows in full. */
    std::vector<Caption> controlCaptions();

    /** Places the five meter glows 24 scaled units beyond their meters on every side. */
    void updateMeterBloomBounds();

    //==============================================================================
    /** Shows the update button for a newer version announced by the update check. */
    void showUpdateAvailable (const juce::String& version);

    /** The callback handed to the update check: it reaches this editor through a safe pointer, so a
        result that arrives after the editor has gone is dropped. */
    std::function<void (bool, juce::String)> makeUpdateResultCallback();

    /** Whether a version text from the server is fit for the button: 1 to 32 printable ASCII
        characters. Anything else counts as no update. */
    static bool isShowableVersionText (const juce::String& version);

    //==============================================================================
    VeltraneAudioProcessor& audioProcessor;
    std::unique_ptr<VeltraneLookAndFeel> productLookAndFeel;
    std::unique_ptr<VeltranePanelSurface> panelSurface;
    juce::Component canvas;
    std::unique_ptr<VeltraneVuMeter> inputMeter, lowMeter, highMeter, outputMeter;
    std::unique_ptr<VeltraneGainMeter> gainMeter;
    std::vector<std::unique_ptr<VeltraneMeterBloom>> meterBlooms;
    std::unique_ptr<VeltraneTwoPositionSwitch> shapeSwitch, directionSwitch, modeSwitch, stereoLinkSwitch, softClipSwitch, stereoModeSwitch, externalKeySwitch;
    std::unique_ptr<VeltraneTransferDisplay> transferDisplay;
    std::unique_ptr<VeltranePresetBar> presetBar;
    juce::Slider bandFocusSlider, crossoverSlider, thresholdSlider, ratioSlider, kneeSlider, makeupSlider, attackSlider, releaseSlider, lookaheadSlider, wetSlider;
    /** Lets the delta of the processing be heard; lit while on. */
    juce::TextButton deltaButton;
    juce::TextButton updateButton;
    UpdateChecker updateChecker;
    /** Shows a control's tooltip inside the window when the mouse rests on it. */
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::map<juce::String, juce::Component*> componentsByName;
    std::map<juce::String, juce::Rectangle<int>> layout;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    /** The seven switches' bindings, in switch order; a switch whose parameter the tree does not
        know has none. */
    std::vector<std::unique_ptr<VeltraneSwitchBinding>> switchAttachments;
    /** DELTA's binding; none when the tree does not know the parameter. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> deltaAttachment;
    float scale = 1.0f;

    /** The size rules in the standalone application (any area the window offers is taken as it
        is); in a plug-in host the framework's own constrainer applies. */
    VeltraneWindowConstrainer windowConstrainer;

private:
    /** A knob with its parameter, caption and value formatter, in set-up order. */
    struct KnobBinding
    {
        juce::Slider* slider;
        const char* parameterId;
        const char* caption;
    };

    /** A switch with its parameter, in set-up order. */
    struct SwitchBinding
    {
        VeltraneTwoPositionSwitch* control;
        const char* parameterId;
        VeltraneSwitchBinding::Kind kind;
    };

    std::vector<KnobBinding> knobBindings();
    std::vector<SwitchBinding> switchBindings();

    void setUpMeters();
    void setUpKnobs();
    void setUpSwitches();
    void setUpUpdateButton();
    void setUpDeltaButton();
    void fillComponentsByName();
    void syncSwitchesWithParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneAudioProcessorEditor)
};
