#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "components/VeltraneGainMeter.h"
#include "components/VeltraneMeterBloom.h"
#include "components/VeltranePresetLcd.h"
#include "components/VeltraneTransferDisplay.h"
#include "components/VeltraneTwoPositionSwitch.h"
#include "components/VeltraneVuMeter.h"
#include "editor/VeltraneWindowConstrainer.h"
#include "lookandfeel/VeltraneLookAndFeel.h"
#include "lookandfeel/VeltranePanelSurface.h"
#include "presets/VeltranePresetLister.h"
#include "update/UpdateChecker.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class VeltraneAudioProcessor;

/**
    Veltrane's window: the header with title, preset display, preset buttons and the update notice;
    the dynamics panel with ten knobs, five two-position switches, four level meters, the gain meter
    with the meter glows, and the transfer display.

    Drawn on a design canvas of 1112 by 424 units and scaled uniformly with the window between one
    and two times that size (fixed aspect ratio, corner resizer). Knobs are bound to their parameters
    by slider attachments; the choice and on/off parameters are bound to hidden combo boxes and
    toggle buttons, which the visible switches mirror both ways. The preset browser's operations are
    methods of this class and work on the processor's preset manager.

    Created by the processor when the host asks for an editor; the processor outlives it. Everything
    runs on the message thread. A 33 ms timer brings the switches in line with their parameters,
    refreshes the preset browser (from the list a VeltranePresetLister keeps in the background, so
    that no tick searches the presets folder), scrolls a long preset name, places the meter glows and repaints the
    window, which animates the meters. At the end of its construction it starts one background update
    check whose result reaches it only through a safe pointer; menus and the name prompt that it
    opens are closed or ignored once it is gone.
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
    // The preset browser.

    /** Shows the current preset's number, name and modified mark, and enables the arrow buttons. */
    void refreshPresetBrowser();

    /** The preset list the browser works with: the lister's last complete list. */
    const juce::StringArray& availablePresets();

    /** Loads the entry before the current one in the preset list, if there is one. */
    void loadPreviousPreset();

    /** Loads the entry after the current one in the preset list, if there is one. */
    void loadNextPreset();

    /** Saves the current preset in place (a user file, or a built-in preset's override), or asks
        for a name when the current name has no file and is not built in. */
    void saveCurrentPreset();

    /** Resets to "Default". */
    void initialisePreset();

    /** Opens the list of all presets below the preset display. */
    void showPresetMenu();

    /** The preset list as a menu: a "Factory" section with "Default" and the built-in presets,
        numbered, then a "User" section; the current preset's item is coloured cyan. Refills
        `presetMenuItems` and gives the menu's minimum width. */
    juce::PopupMenu createPresetMenu (int& minimumWidth);

    /** Opens the actions menu (save as, rename, delete, initialize) at the actions button. */
    void showPresetActions();

    /** The actions menu for a preset: rename and delete are enabled only when it has a file. */
    juce::PopupMenu createPresetActionsMenu (const juce::String& presetName);

    /** Handles an item of the actions menu (1 save as, 2 rename, 3 delete, 4 initialize) for the
        preset that was current when the menu opened. */
    void handlePresetAction (int itemId, const juce::String& presetName);

    /** The modal name dialog; onName receives the entered name, trimmed, when "Save" is pressed. */
    void promptForPresetName (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onName);

    /** Renames a preset file; names that are empty, "Default", taken, or that would leave the
        presets folder change nothing. */
    void renamePreset (const juce::String& oldName, const juce::String& enteredName);

    /** Deletes a preset file; deleting the current preset resets to "Default". */
    void deletePreset (const juce::String& name);

    //==============================================================================
    /** Advances the scrolling of a preset name that is wider than the display (one timer step). */
    void advancePresetNameScroll();

    /** Shows the update button for a newer version announced by the update check. */
    void showUpdateAvailable (const juce::String& version);

    /** The callback handed to the update check: it reaches this editor through a safe pointer, so a
        result that arrives after the editor has gone is dropped. */
    std::function<void (bool, juce::String)> makeUpdateResultCallback();

    /** Whether a version text from the server is fit for the button: 1 to 32 printable ASCII
        characters. Anything else counts as no update. */
    static bool isShowableVersionText (const juce::String& version);

    /** The preset menu's minimum width for its item labels: the widest label in the menu font
        (regular, height 13), rounded, plus 42, limited to 240 to 400 pixels. */
    static int presetMenuWidthFor (const juce::StringArray& labels);

    //==============================================================================
    VeltraneAudioProcessor& audioProcessor;
    std::unique_ptr<VeltraneLookAndFeel> productLookAndFeel;
    std::unique_ptr<VeltranePanelSurface> panelSurface;
    juce::Component canvas;
    std::unique_ptr<VeltraneVuMeter> inputMeter, lowMeter, highMeter, outputMeter;
    std::unique_ptr<VeltraneGainMeter> gainMeter;
    std::vector<std::unique_ptr<VeltraneMeterBloom>> meterBlooms;
    std::unique_ptr<VeltraneTwoPositionSwitch> shapeSwitch, directionSwitch, modeSwitch, stereoLinkSwitch, softClipSwitch;
    std::unique_ptr<VeltraneTransferDisplay> transferDisplay;
    std::unique_ptr<VeltranePresetLcd> presetDisplay;
    juce::Slider bandFocusSlider, crossoverSlider, thresholdSlider, ratioSlider, kneeSlider, makeupSlider, attackSlider, releaseSlider, lookaheadSlider, wetSlider;
    juce::ComboBox shapeBox, directionBox, modeBox;
    juce::ToggleButton stereoLinkButton, softClipButton;
    juce::TextButton previousPresetButton, nextPresetButton, savePresetButton, initPresetButton, presetActionsButton, updateButton;
    UpdateChecker updateChecker;

    /** Keeps the preset list; the browser's own saves, renames and deletes show in it at once. */
    VeltranePresetLister presetLister;
    std::map<int, juce::String> presetMenuItems;
    std::map<juce::String, juce::Component*> componentsByName;
    std::map<juce::String, juce::Rectangle<int>> layout;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> boxAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> stereoLinkAttachment, softClipAttachment;
    float scale = 1.0f;

    /** The size rules in the standalone application (any area the window offers is taken as it
        is); in a plug-in host the framework's own constrainer applies. */
    VeltraneWindowConstrainer windowConstrainer;

    /** The clock of the name scrolling, in milliseconds (the high-resolution millisecond counter);
        tests replace it. */
    std::function<double()> currentTimeMs { []
        { return juce::Time::getMillisecondCounterHiRes(); } };

    /** The open name prompt, if any; closed when the editor goes. */
    juce::Component::SafePointer<juce::AlertWindow> namePrompt;

private:
    /** A knob with its parameter, caption and value formatter, in set-up order. */
    struct KnobBinding
    {
        juce::Slider* slider;
        const char* parameterId;
        const char* caption;
    };

    /** A switch with its caption and the hidden control it mirrors. */
    struct SwitchBinding
    {
        VeltraneTwoPositionSwitch* control;
        juce::ComboBox* box;
        juce::ToggleButton* button;
    };

    std::vector<KnobBinding> knobBindings();
    std::vector<SwitchBinding> switchBindings();

    void setUpKnobs();
    void setUpSwitches();
    void fillComponentsByName();
    void syncSwitchesWithHiddenControls();

    /** Adds a preset that the browser has just saved to the list, when its file now exists. */
    void listSavedPreset (const juce::String& enteredName);

    /** The lister's list as last copied, and the list number it had then. */
    juce::StringArray presetList;
    std::uint32_t presetListNumber = 0;
    bool presetListCopied = false;

    /** Number of our popup menus that are open, so the destructor knows whether to close them. */
    int openMenus = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneAudioProcessorEditor)
};
