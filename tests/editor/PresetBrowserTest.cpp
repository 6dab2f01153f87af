/*
 * Drives the preset bar of a live editor and checks list order, arrow limits, the display's name,
 * number and modified mark, the preset and action menus, and the results of saving, renaming,
 * deleting, initialising and restoring state. BrowserFixture writes user preset files from the
 * processor's own state. It then forces the bar's lister to refresh, so new files are listed
 * without waiting for a background search. entriesOf flattens a popup menu into plain records, so
 * tests can compare text, flags, colour and item IDs. Every test starts from the empty presets
 * folder that EditorFixture prepares.
 */
#include "editor/EditorTestSupport.h"
#include "lookandfeel/VeltranePalette.h"
#include "presets/VeltranePresetManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace EditorTestSupport;

namespace
{
// With no user presets this is the tenth and last list entry, nine steps after Default.
const juce::String lastFactory ("Factory/09 Soft-knee Dual Band Compression");

struct BrowserFixture : public ::testing::Test, public EditorFixture
{
    VeltranePresetManager& presets() { return processor->presetManager; }

    juce::File fileOf (const juce::String& name) { return VeltranePresetManager::getPresetsFolder().getChildFile (name + ".xml"); }

    /** A user preset file whose threshold differs from the default. */
    void addUserPreset (const juce::String& name, float threshold = -30.0f)
    {
        // The state is copied first so the written file differs from the current values only in
        // threshold. replaceState then puts the processor back as it was, so adding a preset does
        // not change what is loaded.
        const auto before = processor->parameterTree.copyState();
        setParameter (*processor, "threshold", threshold);
        writePresetFile (*processor, name);
        processor->parameterTree.replaceState (before);

        // Written behind the editor's back: the list would show it after its next background search.
        editor->presetBar->lister.refreshNow();
    }

    struct MenuEntry
    {
        int itemId;
        juce::String text;
        bool isSeparator, isSectionHeader, isEnabled, isTicked;
        juce::Colour colour;
    };

    // Walks only the menu's top-level items, since the iterator is constructed without recursion,
    // and copies the fields the tests compare.
    static std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.itemID, item.text, item.isSeparator, item.isSectionHeader, item.isEnabled, item.isTicked, item.colour });
        }
        return entries;
    }
};
} // namespace

// On a fresh editor Default is entry 1, so only the next arrow is enabled.
TEST_F (BrowserFixture, ArrowsStopAtBothEndsOfTheList)
{
    EXPECT_EQ (editor->presetBar->display.presetNumber, 1);
    EXPECT_EQ (editor->presetBar->display.displayText, "DEFAULT");
    EXPECT_FALSE (editor->presetBar->previousButton.isEnabled());
    EXPECT_TRUE (editor->presetBar->nextButton.isEnabled());

    // Stepping back from the first entry leaves Default loaded.
    editor->presetBar->loadPreviousPreset();
    EXPECT_EQ (presets().currentPresetName, "Default");

    // Nine steps from Default reach the tenth entry. The display shows the name upper-cased,
    // without the folder and the number prefix.
    for (int i = 0; i < 9; ++i)
        editor->presetBar->loadNextPreset();
    EXPECT_EQ (presets().currentPresetName, lastFactory);
    EXPECT_EQ (editor->presetBar->display.presetNumber, 10);
    EXPECT_EQ (editor->presetBar->display.displayText, "SOFT-KNEE DUAL BAND COMPRESSION");
    EXPECT_TRUE (editor->presetBar->previousButton.isEnabled());
    EXPECT_FALSE (editor->presetBar->nextButton.isEnabled());

    // No wrap-around at the end.
    editor->presetBar->loadNextPreset();
    EXPECT_EQ (presets().currentPresetName, lastFactory);

    editor->presetBar->loadPreviousPreset();
    EXPECT_EQ (presets().currentPresetName, "Factory/08 Hard limiter");
    // Loading through the arrows also applies the preset's values; Hard limiter sets lookahead to
    // 5.
    EXPECT_NEAR (parameterValue (*processor, "lookahead"), 5.0f, 1e-5);
}

// Default sorts among the user names, with alpha before Default and Default before Drums, so one
// step from Default lands on Drums as entry 3. The built-in presets follow.
TEST_F (BrowserFixture, SteppingCrossesUserNamesWhereTheySort)
{
    addUserPreset ("Drums", -33.0f);
    addUserPreset ("alpha", -21.0f);

    // alpha, Default, Drums, the nine built-in presets.
    editor->presetBar->loadNextPreset();
    EXPECT_EQ (presets().currentPresetName, "Drums");
    EXPECT_NEAR (parameterValue (*processor, "threshold"), -33.0f, 1e-4);
    editor->presetBar->refresh();
    EXPECT_EQ (editor->presetBar->display.presetNumber, 3);
    EXPECT_EQ (editor->presetBar->display.displayText, "DRUMS");

    editor->presetBar->loadNextPreset();
    EXPECT_EQ (presets().currentPresetName, "Factory/01 Dual Soft Compression");

    // Three steps back from Factory/01 pass Drums and Default and reach alpha, which is first, so
    // the previous arrow is disabled.
    editor->presetBar->loadPreviousPreset();
    editor->presetBar->loadPreviousPreset();
    editor->presetBar->loadPreviousPreset();
    EXPECT_EQ (presets().currentPresetName, "alpha");
    EXPECT_FALSE (editor->presetBar->previousButton.isEnabled());
    EXPECT_EQ (editor->presetBar->display.presetNumber, 1);
}

TEST_F (BrowserFixture, TheDisplayShowsTheModifiedMarkAndAMissingNameAsNumberOne)
{
    editor->presetBar->loadNextPreset();
    editor->presetBar->refresh();
    EXPECT_FALSE (editor->presetBar->display.modified);

    setParameter (*processor, "ratio", 7.0f);
    // The timer callback is called directly. It is what notices the parameter change and sets the
    // modified mark, while the shown name stays the same.
    editor->timerCallback();
    EXPECT_TRUE (editor->presetBar->display.modified);
    EXPECT_EQ (editor->presetBar->display.displayText, "DUAL SOFT COMPRESSION");

    // A name restored from a state block whose file is gone.
    presets().currentPresetName = "Gone/Lead";
    // captureReference makes the current values the reference, so the mark is cleared. A name that
    // is not in the list is shown as entry 1 with both arrows disabled.
    presets().captureReference();
    editor->presetBar->refresh();
    EXPECT_EQ (editor->presetBar->display.presetNumber, 1);
    EXPECT_EQ (editor->presetBar->display.displayText, "GONE/LEAD");
    EXPECT_FALSE (editor->presetBar->display.modified);
    EXPECT_FALSE (editor->presetBar->previousButton.isEnabled());
    EXPECT_FALSE (editor->presetBar->nextButton.isEnabled());
}

TEST_F (BrowserFixture, ANewNameRestartsTheScrollCycle)
{
    double now = 5000.0;
    // The bar reads the time through this replaceable function, so the scroll start can be checked
    // against exact values.
    editor->presetBar->currentTimeMs = [&now]
    { return now; };

    editor->presetBar->display.scrollOffset = 12.0f;
    editor->presetBar->display.scrollStartMs = 1.0;
    editor->presetBar->refresh();
    EXPECT_EQ (editor->presetBar->display.scrollStartMs, 1.0); // same name: left alone

    // Moving to another name resets the offset to 0 and stamps the scroll start with the current
    // time, 6000.
    now = 6000.0;
    editor->presetBar->loadNextPreset();
    EXPECT_EQ (editor->presetBar->display.scrollStartMs, 6000.0);
    EXPECT_EQ (editor->presetBar->display.scrollOffset, 0.0f);
}

TEST_F (BrowserFixture, ThePresetMenuListsFactoryThenUserEntriesAndMarksTheCurrentOne)
{
    addUserPreset ("Drums");
    addUserPreset ("Bass/Warm");
    // The current preset is the built-in Factory/03. Its menu entry is numbered 04 because Default
    // takes 01.
    presets().loadPreset ("Factory/03 Single Vocal Leveller");

    int width = 0;
    const auto menu = editor->presetBar->createPresetMenu (width);
    const auto entries = entriesOf (menu);

    // Header, ten numbered entries, separator, header, two user entries.
    ASSERT_EQ (entries.size(), 15u);
    // Built-in entries show a two-digit number, two spaces and the name without its folder. User
    // entries show their full name, sorted, so Bass/Warm comes before Drums.
    EXPECT_TRUE (entries[0].isSectionHeader);
    EXPECT_EQ (entries[0].text, "Factory");
    EXPECT_EQ (entries[1].text, "01  Default");
    EXPECT_EQ (entries[2].text, "02  Dual Soft Compression");
    EXPECT_EQ (entries[10].text, "10  Soft-knee Dual Band Compression");
    EXPECT_TRUE (entries[11].isSeparator);
    EXPECT_TRUE (entries[12].isSectionHeader);
    EXPECT_EQ (entries[12].text, "User");
    EXPECT_EQ (entries[13].text, "Bass/Warm");
    EXPECT_EQ (entries[14].text, "Drums");

    int marked = 0;
    for (const auto& entry : entries)
    {
        if (entry.isSeparator || entry.isSectionHeader)
            continue;
        SCOPED_TRACE (entry.text.toStdString());
        EXPECT_TRUE (entry.isEnabled);
        EXPECT_FALSE (entry.isTicked);
        // The current entry is marked by cyan text rather than a tick. Exactly one entry may carry
        // it.
        if (entry.colour == VeltranePalette::cyan)
        {
            ++marked;
            EXPECT_EQ (entry.text, "04  Single Vocal Leveller");
        }
        // Every selectable entry's item ID must be a key of presetMenuItems.
        ASSERT_EQ (editor->presetBar->presetMenuItems.count (entry.itemId), 1u);
    }
    EXPECT_EQ (marked, 1);

    // Item IDs map back to the names, in list order from 1.
    ASSERT_EQ (editor->presetBar->presetMenuItems.size(), 12u);
    EXPECT_EQ (editor->presetBar->presetMenuItems.at (1), "Default");
    EXPECT_EQ (editor->presetBar->presetMenuItems.at (4), "Factory/03 Single Vocal Leveller");
    EXPECT_EQ (editor->presetBar->presetMenuItems.at (11), "Bass/Warm");
    EXPECT_EQ (editor->presetBar->presetMenuItems.at (12), "Drums");

    EXPECT_GE (width, 240);
    EXPECT_LE (width, 400);
}

TEST_F (BrowserFixture, WithOnlyTheBuiltInPresetsThereIsNoUserSection)
{
    int width = 0;
    const auto entries = entriesOf (editor->presetBar->createPresetMenu (width));
    // Without user presets the menu is the header plus ten entries, with no separator and no User
    // header.
    ASSERT_EQ (entries.size(), 11u);
    for (const auto& entry : entries)
        EXPECT_FALSE (entry.isSeparator);
    EXPECT_EQ (entries[1].colour, VeltranePalette::cyan); // "Default" is current
}

TEST_F (BrowserFixture, TheMenuWidthIsClampedTo240To400)
{
    const juce::Font font (juce::FontOptions (13.0f).withStyle ("Regular"));
    // Reproduces the width rule under test: text width in Regular 13, rounded, plus 42, for the
    // widest entry, clamped to 240–400. An empty list gives the minimum.
    const auto widthOf = [&font] (const juce::String& text)
    { return juce::roundToInt (juce::GlyphArrangement::getStringWidth (font, text)) + 42; };

    // This name's width is asserted to lie strictly inside the clamp, so the second check tests
    // the unclamped path.
    const juce::String medium ("03  A medium length preset name here");
    ASSERT_GT (widthOf (medium), 240);
    ASSERT_LT (widthOf (medium), 400);

    EXPECT_EQ (VeltranePresetBar::presetMenuWidthFor ({ "01  Default" }), 240);
    EXPECT_EQ (VeltranePresetBar::presetMenuWidthFor ({ "01  Default", medium }), widthOf (medium));
    // Two hundred forty characters of "Wide" exceed 400 and are clamped.
    EXPECT_EQ (VeltranePresetBar::presetMenuWidthFor ({ juce::String::repeatedString ("Wide", 60) }), 400);
    EXPECT_EQ (VeltranePresetBar::presetMenuWidthFor ({}), 240);
}

TEST_F (BrowserFixture, SaveWritesInPlaceOrAFactoryOverride)
{
    // "Default": nothing stored, no dialog.
    editor->presetBar->saveCurrentPreset();
    EXPECT_EQ (VeltranePresetManager::getPresetsFolder().findChildFiles (juce::File::findFiles, true).size(), 0);
    EXPECT_EQ (editor->presetBar->namePrompt.getComponent(), nullptr);

    // A built-in preset: its override file in the "Factory" subfolder, without a dialog.
    presets().loadPreset ("Factory/02 Dual Gnarly Compression");
    setParameter (*processor, "knee", 3.0f);
    // Saving a built-in preset writes its override file under the Factory subfolder and clears the
    // dirty state.
    editor->presetBar->saveCurrentPreset();
    EXPECT_TRUE (fileOf ("Factory/02 Dual Gnarly Compression").existsAsFile());
    EXPECT_EQ (editor->presetBar->namePrompt.getComponent(), nullptr);
    EXPECT_FALSE (presets().isDirty());

    // A user preset with a file: overwritten in place.
    addUserPreset ("Keys");
    presets().loadPreset ("Keys");
    setParameter (*processor, "ratio", 9.0f);
    editor->presetBar->saveCurrentPreset();
    // The ratio is read back after initialise and a fresh load of Keys, not from the values still
    // in memory.
    presets().initialise();
    presets().loadPreset ("Keys");
    EXPECT_NEAR (parameterValue (*processor, "ratio"), 9.0f, 1e-4);
}

// The rules of renaming and deleting (names refused, files kept) are the preset manager's and are
// tested with it; here, what the browser shows afterwards.
TEST_F (BrowserFixture, RenameShowsTheNewNameOfTheCurrentPreset)
{
    addUserPreset ("Lead");
    addUserPreset ("Pad");
    presets().loadPreset ("Lead");
    setParameter (*processor, "ratio", 4.0f);
    editor->presetBar->refresh();
    ASSERT_TRUE (editor->presetBar->display.modified);

    // The new name is trimmed of spaces, and its slash puts the file in a subfolder. The current
    // name follows the rename, and the modified mark is cleared.
    editor->presetBar->renamePreset ("Lead", "  Synth/Lead 2  ");
    EXPECT_TRUE (fileOf ("Synth/Lead 2").existsAsFile());
    EXPECT_EQ (presets().currentPresetName, "Synth/Lead 2");
    EXPECT_EQ (editor->presetBar->display.displayText, "SYNTH/LEAD 2");
    EXPECT_FALSE (editor->presetBar->display.modified);

    // Another preset: the current name stays; a refused name changes nothing.
    editor->presetBar->renamePreset ("Pad", "Pads/Soft");
    EXPECT_TRUE (fileOf ("Pads/Soft").existsAsFile());
    // Pads/Soft already exists, so this rename is refused, and both the file and the shown name
    // stay.
    editor->presetBar->renamePreset ("Synth/Lead 2", "Pads/Soft");
    EXPECT_TRUE (fileOf ("Synth/Lead 2").existsAsFile());
    EXPECT_EQ (editor->presetBar->display.displayText, "SYNTH/LEAD 2");
}

TEST_F (BrowserFixture, DeletingTheCurrentPresetShowsDefault)
{
    addUserPreset ("One");
    addUserPreset ("Two");
    presets().loadPreset ("One");

    // Deleting a preset that is not current leaves the display on One.
    editor->presetBar->deletePreset ("Two");
    EXPECT_FALSE (fileOf ("Two").exists());
    EXPECT_EQ (editor->presetBar->display.displayText, "ONE");

    // Deleting the current preset loads Default, whose threshold is -18.
    editor->presetBar->deletePreset ("One");
    EXPECT_FALSE (fileOf ("One").exists());
    EXPECT_EQ (presets().currentPresetName, "Default");
    EXPECT_NEAR (parameterValue (*processor, "threshold"), -18.0f, 1e-4);
    EXPECT_EQ (editor->presetBar->display.displayText, "DEFAULT");
    EXPECT_EQ (editor->presetBar->display.presetNumber, 1);
}

TEST_F (BrowserFixture, RenameAndDeleteAreOfferedOnlyForPresetsWithAFile)
{
    addUserPreset ("Mine");
    // This gives Factory/05 an override file. Factory/04 and Default have none, and Gone does not
    // exist.
    presets().savePreset ("Factory/05 Single Noise Gate");

    struct Case
    {
        const char* name;
        bool enabled;
    };
    const Case cases[] = {
        { "Default", false },
        { "Factory/04 Dual Noise Gate", false },
        { "Factory/05 Single Noise Gate", true },
        { "Mine", true },
        { "Gone", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entries = entriesOf (editor->presetBar->createPresetActionsMenu (c.name));
        // The menu always has five entries. Only Rename and Delete depend on a file existing.
        // Initialize carries ID 4, which handlePresetAction acts on.
        ASSERT_EQ (entries.size(), 5u);
        EXPECT_EQ (entries[0].text, "Save As...");
        EXPECT_TRUE (entries[0].isEnabled);
        EXPECT_EQ (entries[1].text, "Rename...");
        EXPECT_EQ (entries[1].isEnabled, c.enabled);
        EXPECT_EQ (entries[2].text, "Delete");
        EXPECT_EQ (entries[2].isEnabled, c.enabled);
        EXPECT_TRUE (entries[3].isSeparator);
        EXPECT_EQ (entries[4].text, "Initialize");
        EXPECT_EQ (entries[4].itemId, 4);
        for (const auto& entry : entries)
            EXPECT_FALSE (entry.isTicked);
    }
}

TEST_F (BrowserFixture, InitAndTheInitializeActionResetToDefault)
{
    presets().loadPreset ("Factory/06 Keep the Peaks");
    // The click is handled through the message loop, so the test runs the loop until the name
    // changes.
    editor->presetBar->initButton.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return presets().currentPresetName == "Default"; }));
    EXPECT_EQ (editor->presetBar->display.displayText, "DEFAULT");

    presets().loadPreset ("Factory/06 Keep the Peaks");
    // Calling the action handler with ID 4 initialises at once, without the loop.
    editor->presetBar->handlePresetAction (4, "Factory/06 Keep the Peaks");
    EXPECT_EQ (presets().currentPresetName, "Default");

    // Dismissed or unknown results do nothing.
    presets().loadPreset ("Factory/06 Keep the Peaks");
    // ID 0, as from a dismissed menu, and an unknown ID both leave the preset loaded.
    editor->presetBar->handlePresetAction (0, "Factory/06 Keep the Peaks");
    editor->presetBar->handlePresetAction (99, "Factory/06 Keep the Peaks");
    EXPECT_EQ (presets().currentPresetName, "Factory/06 Keep the Peaks");
}

TEST_F (BrowserFixture, ARestoredStateShowsItsPresetName)
{
    presets().loadPreset ("Factory/06 Keep the Peaks");
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // The editor is deleted before its processor is replaced. The new editor is built only after
    // the state is restored, so it starts from the restored name.
    editor = nullptr;
    processor = std::make_unique<VeltraneAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());

    // Factory/06 is the seventh entry after Default. The restored state also brings back the
    // preset's values, here a crossover of 170 Hz.
    EXPECT_EQ (editor->presetBar->display.presetNumber, 7);
    EXPECT_EQ (editor->presetBar->display.displayText, "KEEP THE PEAKS");
    EXPECT_FALSE (editor->presetBar->display.modified);
    EXPECT_EQ (editor->crossoverSlider.getTextFromValue (editor->crossoverSlider.getValue()), "170 Hz");
}

TEST_F (BrowserFixture, APresetsFolderLinkedToTheRootKeepsTheWindowResponsive)
{
    // The editor used to search the presets folder on every 33 ms tick: linked to "/", the
    // message thread never came out of the search.
    editor = nullptr;
    // The editor is deleted before the folder is replaced by a link to the root, so the new editor
    // starts with the link in place.
    const auto folder = VeltranePresetManager::getPresetsFolder();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_EQ (::symlink ("/", folder.getFullPathName().toRawUTF8()), 0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());
    // Thirty direct timer ticks and one step must all finish within the time limit below. The step
    // still reaches the first built-in preset.
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    editor->presetBar->loadNextPreset();
    EXPECT_EQ (presets().currentPresetName, "Factory/01 Dual Soft Compression");
    editor = nullptr;

    // Construction waits at most 0.2 s for the first list, destruction at most briefly for the
    // search; the margin is for a busy machine.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);

    // unlink removes only the link. The folder is then recreated empty, and a fresh editor is left
    // for the fixture's destructor.
    ASSERT_EQ (::unlink (folder.getFullPathName().toRawUTF8()), 0);
    clearPresetsFolder();
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());
}

TEST_F (BrowserFixture, TheBrowsersOwnChangesShowInTheListAtOnce)
{
    addUserPreset ("Keep");
    presets().loadPreset ("Keep");

    // The bar's own rename and delete update its list at once, without refreshNow. Afterwards the
    // list equals the manager's and the number follows the renamed entry.
    editor->presetBar->renamePreset ("Keep", "Kept/Renamed");
    EXPECT_TRUE (editor->presetBar->availablePresets().contains ("Kept/Renamed"));
    EXPECT_FALSE (editor->presetBar->availablePresets().contains ("Keep"));
    EXPECT_EQ (editor->presetBar->display.presetNumber, editor->presetBar->availablePresets().indexOf ("Kept/Renamed") + 1);

    editor->presetBar->deletePreset ("Kept/Renamed");
    EXPECT_FALSE (editor->presetBar->availablePresets().contains ("Kept/Renamed"));
    EXPECT_EQ (editor->presetBar->availablePresets(), presets().getAvailablePresets());
}
