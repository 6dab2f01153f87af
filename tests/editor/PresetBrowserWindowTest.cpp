// The preset browser's menus and name prompt, shown for real: these need an X display (the test
// suite runs under Xvfb) and are skipped without one.

#include "editor/EditorTestSupport.h"
#include "presets/VeltranePresetManager.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
// Shows the editor from EditorFixture in a real desktop window and, at teardown, destroys it and
// waits for the modal stack to empty.
struct WindowFixture : public ::testing::Test, public EditorFixture
{
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body; TearDown still runs and then only resets the
        // editor.
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display";

        // Style flags 0 give a bare top-level window with no title bar; the menu placement checks
        // compare screen bounds against it.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // Nothing modal may leak into the next test.
        editor = nullptr;
        // Destroying the editor is expected to close its menus and prompts; this waits for that
        // with a limit of 2000, and its result is ignored, so a slow close alone does not fail the
        // test.
        runMessageLoopUntil ([]
            { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
            2000);
    }

    VeltraneAudioProcessorEditor& ed() { return *editor; }
    VeltranePresetManager& presets() { return processor->presetManager; }
    // Maps a preset name to its file in the presets folder, e.g. "Found" to Found.xml.
    juce::File fileOf (const juce::String& name) { return VeltranePresetManager::getPresetsFolder().getChildFile (name + ".xml"); }

    // Returns the topmost modal component (index 0 is the most recently shown), or nullptr when
    // none is open; this is how the tests reach a popup menu they have no handle to.
    static juce::Component* modalComponent()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
    }

    /** Waits for the name prompt to open and types a name into it. */
    juce::AlertWindow& promptWithText (const juce::String& text)
    {
        // namePrompt is a SafePointer, so it reads as null once the prompt has been deleted.
        auto* prompt = ed().presetBar->namePrompt.getComponent();
        EXPECT_NE (prompt, nullptr);
        prompt->getTextEditor ("name")->setText (text);
        return *prompt;
    }

    /** Presses one of the prompt's buttons, as a click does, and lets the result arrive. */
    static void press (juce::AlertWindow& prompt, const juce::String& buttonText)
    {
        // The click is delivered asynchronously, and the test expects the prompt to be deleted
        // once it has acted on it; the SafePointer turning null marks that the result has been
        // applied.
        juce::Component::SafePointer<juce::AlertWindow> safe (&prompt);
        auto* button = prompt.getButton (buttonText);
        EXPECT_NE (button, nullptr);
        if (button != nullptr)
            button->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([&safe]
            { return safe == nullptr; }));
    }
};
} // namespace

TEST_F (WindowFixture, ThePresetMenuOpensBelowTheDisplayInTheProductStyleAndLoadsTheChoice)
{
    // Clicking the display opens the preset list as a modal popup menu.
    ed().presetBar->display.onClick();
    auto* menu = modalComponent();
    ASSERT_NE (menu, nullptr);
    // The menu must draw with the editor's own product look and feel.
    EXPECT_EQ (dynamic_cast<VeltraneLookAndFeel*> (&menu->getLookAndFeel()), ed().productLookAndFeel.get());

    const auto display = ed().presetBar->display.getScreenBounds();
    const auto shown = menu->getScreenBounds();
    EXPECT_GE (shown.getWidth(), 240);
    // Left edge within 12 px of the display's; top from 2 px above to just under 12 px below the
    // display's bottom edge.
    EXPECT_NEAR (shown.getX(), display.getX(), 12);
    EXPECT_GE (shown.getY(), display.getBottom() - 2);
    EXPECT_LT (shown.getY(), display.getBottom() + 12);

    // Choosing item 6 ("05  Single Noise Gate").
    ASSERT_EQ (ed().presetBar->presetMenuItems.at (6), "Factory/05 Single Noise Gate");
    // Ending the modal state with 6 is what choosing item ID 6 does; the load comes through the
    // menu's asynchronous callback, hence the wait.
    menu->exitModalState (6);
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return presets().currentPresetName == "Factory/05 Single Noise Gate"; }));
    // The display shows the name without its folder and number prefix, in capitals.
    EXPECT_EQ (ed().presetBar->display.displayText, "SINGLE NOISE GATE");

    // A dismissed menu changes nothing.
    ed().presetBar->showPresetMenu();
    ASSERT_NE (modalComponent(), nullptr);
    // Result 0 is how a menu dismissed without a choice reports.
    modalComponent()->exitModalState (0);
    runMessageLoopUntil ([]
        { return modalComponent() == nullptr; },
        2000);
    // Extra time for any late callback to arrive before confirming the preset did not change.
    runMessageLoopFor (50);
    EXPECT_EQ (presets().currentPresetName, "Factory/05 Single Noise Gate");
}

TEST_F (WindowFixture, AMenuStillOpenWhenTheEditorGoesIsClosedAndItsResultDropped)
{
    // A menu is opened and the editor destroyed underneath it.
    ed().presetBar->showPresetMenu();
    juce::Component::SafePointer<juce::Component> menu (modalComponent());
    ASSERT_NE (menu.getComponent(), nullptr);

    // The menu must close with the editor (its SafePointer goes null) and load nothing: the preset
    // stays "Default", the name the fixture starts with.
    editor = nullptr;
    EXPECT_TRUE (runMessageLoopUntil ([&menu]
        { return menu == nullptr; }));
    EXPECT_EQ (presets().currentPresetName, "Default");

    // The same check for the actions menu on a fresh editor; unreachableVersionAddress keeps its
    // update check from reaching a server.
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());
    editor->presetBar->showPresetActions();
    menu = modalComponent();
    ASSERT_NE (menu.getComponent(), nullptr);
    editor = nullptr;
    EXPECT_TRUE (runMessageLoopUntil ([&menu]
        { return menu == nullptr; }));
}

TEST_F (WindowFixture, SavingANameWithoutAFileAsksForOne)
{
    // A factory name with no file behind it, so saving opens the name prompt instead of writing.
    presets().currentPresetName = "Factory/Lost";
    ed().presetBar->saveCurrentPreset();

    auto* prompt = ed().presetBar->namePrompt.getComponent();
    ASSERT_NE (prompt, nullptr);
    EXPECT_TRUE (prompt->isCurrentlyModal());
    EXPECT_EQ (prompt->getName(), "Save Preset");
    // The field is prefilled with the name after its folder prefix.
    EXPECT_EQ (prompt->getTextEditorContents ("name"), "Lost");
    EXPECT_EQ (prompt->getNumButtons(), 2);

    // Surrounding spaces are trimmed before the name becomes a file name.
    press (promptWithText ("  Found  "), "Save");
    EXPECT_TRUE (fileOf ("Found").existsAsFile());
    EXPECT_EQ (presets().currentPresetName, "Found");
    EXPECT_EQ (ed().presetBar->display.displayText, "FOUND");

    // A user name whose file is gone starts with an empty field.
    presets().currentPresetName = "Gone";
    // A user preset name with no file: the prompt opens with an empty field.
    ed().presetBar->saveCurrentPreset();
    ASSERT_NE (ed().presetBar->namePrompt.getComponent(), nullptr);
    EXPECT_EQ (ed().presetBar->namePrompt->getTextEditorContents ("name"), "");
    // Cancel writes nothing and keeps the current name.
    press (promptWithText ("Kept"), "Cancel");
    EXPECT_FALSE (fileOf ("Kept").exists());
    EXPECT_EQ (presets().currentPresetName, "Gone");
}

TEST_F (WindowFixture, SaveAsRenameAndDeleteGoThroughTheActionsMenu)
{
    // Save As with an empty name stores nothing.
    ed().presetBar->handlePresetAction (1, "Default");
    // Action 1 is Save As; a name of only spaces is refused.
    press (promptWithText ("   "), "Save");
    // Recursive search: not one file anywhere under the presets folder.
    EXPECT_EQ (VeltranePresetManager::getPresetsFolder().findChildFiles (juce::File::findFiles, true).size(), 0);

    ed().presetBar->handlePresetAction (1, "Default");
    EXPECT_EQ (ed().presetBar->namePrompt->getName(), "Save Preset");
    press (promptWithText ("Vocals"), "Save");
    EXPECT_TRUE (fileOf ("Vocals").existsAsFile());
    EXPECT_EQ (presets().currentPresetName, "Vocals");

    // Rename from the menu, for the preset that was current when it opened.
    ed().presetBar->showPresetActions();
    auto* menu = modalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (dynamic_cast<VeltraneLookAndFeel*> (&menu->getLookAndFeel()), ed().productLookAndFeel.get());
    // Actions menu result 2 is Rename; the prompt opens from the menu callback, hence the wait for
    // namePrompt.
    menu->exitModalState (2);
    ASSERT_TRUE (runMessageLoopUntil ([this]
        { return ed().presetBar->namePrompt != nullptr; }));
    EXPECT_EQ (ed().presetBar->namePrompt->getName(), "Rename Preset");
    // Prefilled with the preset that was current when the menu opened.
    EXPECT_EQ (ed().presetBar->namePrompt->getTextEditorContents ("name"), "Vocals");

    // A name that would leave the presets folder does nothing.
    press (promptWithText ("../Vocals"), "Save");
    // "../" would resolve outside the presets folder; the rename is refused, the file stays and
    // nothing appears beside the folder.
    EXPECT_TRUE (fileOf ("Vocals").existsAsFile());
    EXPECT_FALSE (VeltranePresetManager::getPresetsFolder().getSiblingFile ("Vocals.xml").exists());

    // handlePresetAction takes the action ID and the preset it applies to, here a direct Rename of
    // "Vocals".
    ed().presetBar->handlePresetAction (2, "Vocals");
    press (promptWithText ("Lead Vocals"), "Save");
    EXPECT_TRUE (fileOf ("Lead Vocals").existsAsFile());
    EXPECT_EQ (presets().currentPresetName, "Lead Vocals");

    ed().presetBar->showPresetActions();
    ASSERT_NE (modalComponent(), nullptr);
    // Result 3 is Delete: the file goes and the current preset falls back to "Default".
    modalComponent()->exitModalState (3);
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return ! fileOf ("Lead Vocals").exists(); }));
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return presets().currentPresetName == "Default"; }));
}

TEST_F (WindowFixture, APromptStillOpenWhenTheEditorGoesIsClosedWithoutSaving)
{
    ed().presetBar->handlePresetAction (1, "Default");
    // The SafePointer lets the test see the prompt being deleted.
    juce::Component::SafePointer<juce::AlertWindow> prompt (ed().presetBar->namePrompt.getComponent());
    ASSERT_NE (prompt.getComponent(), nullptr);
    prompt->getTextEditor ("name")->setText ("Orphan");

    // Destroying the editor deletes the prompt at once, before any message loop runs, and the
    // typed name is never saved.
    editor = nullptr;
    EXPECT_EQ (prompt.getComponent(), nullptr);
    runMessageLoopFor (100);
    EXPECT_FALSE (fileOf ("Orphan").exists());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
