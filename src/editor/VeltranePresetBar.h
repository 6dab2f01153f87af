#pragma once

#include "components/VeltranePresetLcd.h"
#include "presets/VeltranePresetLister.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class VeltranePresetManager;

/**
    The preset browser in the window's header: the preset display between the "<" and ">" arrows,
    the "SAVE", "INIT" and "..." buttons, the preset menu the display opens, the actions menu of
    "...", the name prompt, and the scrolling of a name too long for the display.

    The editor creates one on the processor's preset manager, places it with layOut() and calls
    update() on every tick of its timer. Everything the browser does to presets goes through the
    manager; the list it shows comes from a VeltranePresetLister it owns, so that no tick searches
    the presets folder. Message thread only. Menus and the name prompt it opens only hold safe
    pointers to it, and it closes them when it goes.

    The bar itself takes no mouse clicks (clicks between its buttons reach the window behind it) and
    is left out of the accessibility tree, so its buttons and the display stand in the window as
    they would without it.
*/
class VeltranePresetBar : public juce::Component
{
public:
    explicit VeltranePresetBar (VeltranePresetManager& presetManager);
    ~VeltranePresetBar() override;

    /** Places the bar over the header's preset rectangles for the window's scale, each part at its
        own scaled rectangle in the window's pixels (the bar's origin subtracted). */
    void layOut (float scale);

    /** One timer step: refresh() and advanceNameScroll(). */
    void update();

    /** Draws the amber glow around the preset display into the graphics of the bar's parent
        (the window), in its pixels: the same margins at every size. */
    void paintDisplayGlow (juce::Graphics& g) const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    //==============================================================================
    /** Shows the current preset's number, name and modified mark, and enables the arrow buttons. */
    void refresh();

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

    /** The actions menu's items ("Save As...", "Rename...", "Delete", "Initialize"), rename and
        delete enabled only for a preset with a file; no look-and-feel set. */
    static juce::PopupMenu actionsMenuItems (bool presetHasFile);

    /** Handles an item of the actions menu (1 save as, 2 rename, 3 delete, 4 initialize) for the
        preset that was current when the menu opened. */
    void handlePresetAction (int itemId, const juce::String& presetName);

    /** The modal name dialog; onName receives the entered name, trimmed, when "Save" is pressed. */
    void promptForPresetName (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onName);

    /** Renames a preset (see VeltranePresetManager::renamePreset) and shows the result. */
    void renamePreset (const juce::String& oldName, const juce::String& enteredName);

    /** Deletes a preset (see VeltranePresetManager::deletePreset) and shows the result. */
    void deletePreset (const juce::String& name);

    /** Advances the scrolling of a preset name that is wider than the display (one timer step). */
    void advanceNameScroll();

    /** The preset menu's minimum width for its item labels: the widest label in the menu font
        (regular, height 13), rounded, plus 42, limited to 240 to 400 pixels. */
    static int presetMenuWidthFor (const juce::StringArray& labels);

    //==============================================================================
    VeltranePresetManager& presets;
    VeltranePresetLcd display;
    juce::TextButton previousButton { "<" }, nextButton { ">" }, saveButton { "SAVE" }, initButton { "INIT" }, actionsButton { "..." };

    /** Keeps the preset list; the browser's own saves, renames and deletes show in it at once. */
    VeltranePresetLister lister;

    /** The preset menu's item IDs and their preset names, refilled whenever the menu opens. */
    std::map<int, juce::String> presetMenuItems;

    /** The clock of the name scrolling, in milliseconds (the high-resolution millisecond counter);
        tests replace it. */
    std::function<double()> currentTimeMs { []
        { return juce::Time::getMillisecondCounterHiRes(); } };

    /** The open name prompt, if any; closed when the bar goes. */
    juce::Component::SafePointer<juce::AlertWindow> namePrompt;

private:
    /** Adds a preset that the browser has just saved to the list, when its file now exists. */
    void listSavedPreset (const juce::String& enteredName);

    /** Saves under a name entered in the prompt and shows the result. */
    void saveAs (const juce::String& enteredName);

    /** The lister's list as last copied, and the list number it had then. */
    juce::StringArray presetList;
    std::uint32_t presetListNumber = 0;
    bool presetListCopied = false;

    /** Number of our popup menus that are open, so the destructor knows whether to close them. */
    int openMenus = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltranePresetBar)
};
