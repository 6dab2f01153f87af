/*
 * Shows and drives the header's preset browser. The constructor wires each button's click to a
 * load, save, initialise or menu method, and the editor's timer calls update(), which refreshes
 * the number, name and arrow states from the manager and then advances the name scroll. Preset
 * changes go through the manager. After a save, rename or delete the lister is told directly, and
 * availablePresets() copies the lister's list only when its list number changes. Menus and the
 * name prompt finish asynchronously, so their callbacks reach the bar through safe pointers, and
 * openMenus and namePrompt let the destructor close whatever is still open.
 */
#include "editor/VeltranePresetBar.h"

#include "editor/VeltraneLayout.h"
#include "lookandfeel/VeltraneDrawing.h"
#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltraneStyleKeys.h"
#include "presets/VeltranePresetManager.h"

#include <cmath>

namespace
{
// Compared by name against the current preset: it never counts as having a user file when saving
// in place or enabling actions, and it is always placed in the menu's factory section.
const juce::String defaultPresetName ("Default");
// Only a name with this prefix gives the save prompt initial text, namely the part after it:
// "Factory/Warm" offers "Warm".
const juce::String factoryPrefix ("Factory/");

// The name scrolling's rhythm: rest at the start, one character per step, rest at the end.
constexpr double scrollRestMs = 1500.0;
// With 3 steps of overflow, one full cycle lasts 3 × 225 + 1500 + 1500 = 3675 ms before the name
// jumps back to its start.
constexpr double scrollStepMs = 225.0;
} // namespace

VeltranePresetBar::VeltranePresetBar (VeltranePresetManager& presetManager)
    : presets (presetManager)
    , lister (presetManager)
{
    // Clicks between the buttons go to the window behind the bar.
    setInterceptsMouseClicks (false, true);

    display.onClick = [this]
    { showPresetMenu(); };
    addAndMakeVisible (display);

    // All five buttons share one style key as their component ID, so the look-and-feel can tell
    // them apart from other buttons.
    for (auto* button : { &previousButton, &nextButton, &saveButton, &initButton, &actionsButton })
    {
        button->setComponentID (VeltraneStyleKeys::presetRubber);
        addAndMakeVisible (*button);
    }

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save preset");
    initButton.setTooltip ("Restore Default");
    actionsButton.setTooltip ("Preset actions");

    previousButton.onClick = [this]
    { loadPreviousPreset(); };
    nextButton.onClick = [this]
    { loadNextPreset(); };
    saveButton.onClick = [this]
    { saveCurrentPreset(); };
    initButton.onClick = [this]
    { initialisePreset(); };
    actionsButton.onClick = [this]
    { showPresetActions(); };

    // A usual presets folder is searched in milliseconds: its presets show from the start. A huge
    // one shows the built-in presets until the background search is done.
    lister.waitForFirstList (200);
    // Fills the number, name and arrow states before the first timer tick, so the bar never starts
    // blank.
    refresh();
}

VeltranePresetBar::~VeltranePresetBar()
{
    // A name prompt or menu still open must not outlive the bar its result would go to (their
    // handlers hold only safe pointers, but the menus also draw with the window's look-and-feel).
    if (auto* prompt = namePrompt.getComponent())
        delete prompt;
    // dismissAllActiveMenus closes every popup menu, not only the bar's own, which is why it runs
    // only when the count says one of ours is open.
    if (openMenus > 0)
        juce::PopupMenu::dismissAllActiveMenus();
}

std::unique_ptr<juce::AccessibilityHandler> VeltranePresetBar::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void VeltranePresetBar::layOut (float scale)
{
    const auto header = VeltraneLayout::makeHeader();
    const std::pair<juce::Component*, const char*> parts[] = {
        { &previousButton, "previous preset" },
        { &display, "preset display" },
        { &nextButton, "next preset" },
        { &saveButton, "save preset" },
        { &initButton, "init preset" },
        { &actionsButton, "preset actions" },
    };

    // Each part is scaled on its own, as the window scales everything, and the bar covers them all.
    juce::Rectangle<int> area;
    for (const auto& [part, name] : parts)
    {
        // The same lookup is repeated in the second loop, so both loops see identical rectangles
        // for the same scale.
        const auto r = VeltraneLayout::scaled (header.at (name), scale);
        // Starting from an empty rectangle would pull the union toward the origin, so the first
        // part's rectangle is taken as it is.
        area = area.isEmpty() ? r : area.getUnion (r);
    }

    setBounds (area);
    for (const auto& [part, name] : parts)
        part->setBounds (VeltraneLayout::scaled (header.at (name), scale) - area.getPosition());
}

void VeltranePresetBar::update()
{
    refresh();
    // Runs after refresh(), so the scroll measures the text and modified mark that were just set.
    advanceNameScroll();
}

void VeltranePresetBar::paintDisplayGlow (juce::Graphics& g) const
{
    // The display's bounds are relative to the bar; adding the bar's position gives the parent's
    // coordinates, which the glow is drawn in.
    const auto b = (display.getBounds() + getPosition()).toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    // Three layers, each smaller and less transparent than the last, so the glow fades outward.
    // jmax keeps every size from going negative.
    g.setColour (juce::Colour (0xffffbd45).withAlpha (0.01f));
    g.fillRoundedRectangle (x - 10.0f, y - 8.0f, juce::jmax (0.0f, w + 20.0f), juce::jmax (0.0f, h + 16.0f), 9.0f);
    g.setColour (juce::Colour (0xffffbd45).withAlpha (0.022f));
    g.fillRoundedRectangle (x - 6.0f, y - 5.0f, juce::jmax (0.0f, w + 12.0f), juce::jmax (0.0f, h + 10.0f), 7.0f);
    g.setColour (juce::Colour (0xffffc65a).withAlpha (0.052f));
    g.fillRoundedRectangle (x - 3.0f, y - 2.5f, juce::jmax (0.0f, w + 6.0f), juce::jmax (0.0f, h + 5.0f), 5.8f);
}

//==============================================================================
void VeltranePresetBar::refresh()
{
    const auto current = presets.getCurrentPreset();
    const auto& list = availablePresets();
    // The lookup is case-insensitive and gives -1 when the current name is not in the list.
    const int index = list.indexOf (current.name, false);
    const auto text = presets.getPresetDisplayName (current.name).toUpperCase();
    // Index -1 still shows number 1; index 4 shows number 5.
    const int number = index + 1 > 0 ? index + 1 : 1;

    // Only a change of number or text restarts the scroll clock, so refreshing on every tick does
    // not keep the name held at its start.
    if (number != display.presetNumber || text != display.displayText)
    {
        display.presetNumber = number;
        display.displayText = text;
        display.scrollStartMs = currentTimeMs();
        display.scrollOffset = 0.0f;
    }

    display.modified = current.modified;
    display.repaint();

    // The arrows follow list order. At index 0 "previous" is off, at the last index "next" is off,
    // and an unlisted current name (-1) turns both off.
    previousButton.setEnabled (index > 0);
    nextButton.setEnabled (index >= 0 && index + 1 < list.size());
}

const juce::StringArray& VeltranePresetBar::availablePresets()
{
    const auto number = lister.getListNumber();

    // presetListCopied forces the first copy even when the lister's first number equals the
    // initial 0.
    if (! presetListCopied || number != presetListNumber)
    {
        // The number first: a list published meanwhile is copied again on the next call.
        presetListNumber = number;
        presetList = lister.getPresets();
        presetListCopied = true;
    }

    // This returns a reference to a member, so a later call that copies a newer list changes what
    // earlier callers hold.
    return presetList;
}

void VeltranePresetBar::listSavedPreset (const juce::String& enteredName)
{
    // The lister hears of the name only when a file for it now exists, so a refused or failed save
    // leaves the list unchanged.
    const auto name = enteredName.trim();
    const auto file = presets.fileFor (name);

    // An empty File from fileFor is treated the same as a missing file.
    if (file != juce::File() && file.existsAsFile())
        lister.presetAdded (name);
}

void VeltranePresetBar::saveAs (const juce::String& enteredName)
{
    // Save first, then list, then refresh, so the list already holds the new name when refresh
    // looks up its index and number.
    presets.savePreset (enteredName);
    listSavedPreset (enteredName);
    refresh();
}

void VeltranePresetBar::loadPreviousPreset()
{
    // A copy, independent of any later re-copy of presetList.
    const auto list = availablePresets();
    const int index = list.indexOf (presets.getCurrentPresetName(), false);

    if (index > 0)
    {
        // With the current preset at index 3, this loads index 2; refresh then updates the number
        // and arrows.
        presets.loadPreset (list[index - 1]);
        refresh();
    }
}

void VeltranePresetBar::loadNextPreset()
{
    const auto list = availablePresets();
    const int index = list.indexOf (presets.getCurrentPresetName(), false);

    // With 5 presets and the current one at index 4, index + 1 equals the size, so nothing loads.
    if (index >= 0 && index + 1 < list.size())
    {
        presets.loadPreset (list[index + 1]);
        refresh();
    }
}

void VeltranePresetBar::saveCurrentPreset()
{
    const auto name = presets.getCurrentPresetName();

    // Saves in place when the name is built in, or when it has a user file and is not "Default";
    // any other name, such as one with no file, gets the prompt.
    if ((name != defaultPresetName && presets.fileFor (name).existsAsFile()) || presets.isFactoryPreset (name))
    {
        // In place: a user file is overwritten, a built-in name writes (or rewrites) its override;
        // the manager refuses "Default", so that only refreshes.
        saveAs (name);
        return;
    }

    const auto initialText = name.startsWith (factoryPrefix) ? name.fromFirstOccurrenceOf (factoryPrefix, false, false) : juce::String();
    // The prompt outlives this call, so its callback reaches the bar through a safe pointer that
    // becomes null once the bar is deleted.
    juce::Component::SafePointer<VeltranePresetBar> bar (this);
    promptForPresetName ("Save Preset", initialText, [bar] (juce::String entered)
        {
            if (auto* b = bar.getComponent())
                b->saveAs (entered); });
}

void VeltranePresetBar::initialisePreset()
{
    presets.initialise();
    refresh();
}

//==============================================================================
int VeltranePresetBar::presetMenuWidthFor (const juce::StringArray& labels)
{
    const auto font = VeltraneDrawing::font ("Regular", 13.0f);
    float widest = 0.0f;
    for (const auto& label : labels)
        widest = juce::jmax (widest, juce::GlyphArrangement::getStringWidth (font, label));

    // A widest label of 250 px gives 292; 150 px gives 192, raised to 240; 380 px gives 422, cut
    // to 400.
    return juce::jlimit (240, 400, juce::roundToInt (widest) + 42);
}

juce::PopupMenu VeltranePresetBar::createPresetMenu (int& minimumWidth)
{
    // Cleared first, so IDs from an earlier opening cannot map to stale names.
    presetMenuItems.clear();
    // IDs start at 1 because a menu result of 0 means nothing was chosen.
    int nextItemId = 1;

    const auto current = presets.getCurrentPresetName();
    const auto list = availablePresets();

    juce::PopupMenu menu;
    juce::StringArray labels;

    const auto addEntry = [&] (const juce::String& entry, const juce::String& label)
    {
        const int itemId = nextItemId++;
        presetMenuItems[itemId] = entry;
        labels.add (label);

        // The look-and-feel draws the item coloured exactly cyan as the current one.
        if (entry == current)
            menu.addColouredItem (itemId, label, VeltranePalette::cyan);
        else
            menu.addItem (itemId, label);
    };

    const auto isFactoryEntry = [&] (const juce::String& entry)
    { return entry == defaultPresetName || presets.isFactoryPreset (entry); };

    // "Default" and the built-in presets, numbered by their position among them.
    menu.addSectionHeader ("Factory");
    // Numbers count only factory entries, in list order: the third factory entry shows as "03  "
    // before its display name.
    int position = 0;
    for (const auto& entry : list)
        if (isFactoryEntry (entry))
            addEntry (entry, juce::String (++position).paddedLeft ('0', 2) + "  " + presets.getPresetDisplayName (entry));

    // The separator and "User" header appear only when at least one non-factory entry exists.
    bool userSectionStarted = false;
    for (const auto& entry : list)
    {
        if (isFactoryEntry (entry))
            continue;

        if (! userSectionStarted)
        {
            menu.addSeparator();
            menu.addSectionHeader ("User");
            userSectionStarted = true;
        }

        addEntry (entry, presets.getPresetDisplayName (entry));
    }

    minimumWidth = presetMenuWidthFor (labels);
    // The menu draws with the bar's look-and-feel, which is why open menus are dismissed when the
    // bar is destroyed.
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void VeltranePresetBar::showPresetMenu()
{
    int menuWidth = 0;
    auto menu = createPresetMenu (menuWidth);

    // Just below the display, left-aligned with it.
    const auto displayOnScreen = display.getScreenBounds();
    // A target area 1 pixel high at the display's bottom edge, as wide as the menu, opens the menu
    // beneath the display.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&display)
                             .withTargetScreenArea ({ displayOnScreen.getX(), displayOnScreen.getBottom(), menuWidth, 1 })
                             .withMinimumWidth (menuWidth)
                             .withMaximumNumColumns (1);

    // Counted before showing; the callback decrements it whatever the result, including 0 on
    // dismissal.
    ++openMenus;
    juce::Component::SafePointer<VeltranePresetBar> bar (this);
    menu.showMenuAsync (options, [bar] (int result)
        {
            auto* b = bar.getComponent();
            if (b == nullptr)
                return;

            --b->openMenus;
            const auto chosen = b->presetMenuItems.find (result);
            // A result of 0 is a dismissal, and an ID missing from the map is ignored.
            if (result != 0 && chosen != b->presetMenuItems.end())
            {
                b->presets.loadPreset (chosen->second);
                b->refresh();
            } });
}

juce::PopupMenu VeltranePresetBar::createPresetActionsMenu (const juce::String& presetName)
{
    // "Default" never counts as having a file, so rename and delete stay disabled for it.
    const bool userFile = presetName != defaultPresetName && presets.fileFor (presetName).existsAsFile();

    auto menu = actionsMenuItems (userFile);
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu VeltranePresetBar::actionsMenuItems (bool presetHasFile)
{
    juce::PopupMenu menu;
    // These item IDs must match the cases in handlePresetAction.
    menu.addItem (1, "Save As...");
    menu.addItem (2, "Rename...", presetHasFile);
    menu.addItem (3, "Delete", presetHasFile);
    menu.addSeparator();
    menu.addItem (4, "Initialize");
    return menu;
}

void VeltranePresetBar::showPresetActions()
{
    // The actions apply to the preset that is current now, whatever happens while the menu is open.
    const auto current = presets.getCurrentPresetName();
    auto menu = createPresetActionsMenu (current);

    ++openMenus;
    juce::Component::SafePointer<VeltranePresetBar> bar (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&actionsButton), [bar, current] (int result)
        {
            if (auto* b = bar.getComponent())
            {
                --b->openMenus;
                b->handlePresetAction (result, current);
            } });
}

void VeltranePresetBar::handlePresetAction (int itemId, const juce::String& presetName)
{
    juce::Component::SafePointer<VeltranePresetBar> bar (this);

    switch (itemId)
    {
        case 1:
            // Save As always starts with an empty name, unlike the SAVE button's prompt for a
            // "Factory/" preset.
            promptForPresetName ("Save Preset", {}, [bar] (juce::String entered)
                {
                    if (auto* b = bar.getComponent())
                        b->saveAs (entered); });
            break;

        case 2:
            // The old name is both the initial text and the captured rename source, so editing the
            // text does not change which preset is renamed.
            promptForPresetName ("Rename Preset", presetName, [bar, presetName] (juce::String entered)
                {
                    if (auto* b = bar.getComponent())
                        b->renamePreset (presetName, entered); });
            break;

        case 3:
            // Deletes at once, with no confirmation prompt.
            deletePreset (presetName);
            break;

        case 4:
            initialisePreset();
            break;

        // A result of 0 (dismissed) or any unknown ID does nothing.
        default:
            break;
    }
}

void VeltranePresetBar::promptForPresetName (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onName)
{
    // Allocated with new; the final true passed to enterModalState makes the modal system delete
    // it when it closes.
    auto* prompt = new juce::AlertWindow (title, "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr);
    prompt->addTextEditor ("name", initialText, {});
    // "Save" returns 1 and "Cancel" returns 0; only 1 reaches onName.
    prompt->addButton ("Save", 1, juce::KeyPress(), juce::KeyPress());
    prompt->addButton ("Cancel", 0, juce::KeyPress(), juce::KeyPress());

    // Remembered so the destructor can delete a prompt that is still open.
    namePrompt = prompt;

    // The prompt is deleted when it closes; its handler runs just before that, and does nothing
    // once the bar is gone (the bar closes an open prompt when it is destroyed).
    juce::Component::SafePointer<juce::AlertWindow> safePrompt (prompt);
    prompt->enterModalState (true, juce::ModalCallbackFunction::create ([safePrompt, onName = std::move (onName)] (int result)
                                       {
                                           // Cancel, a prompt that is already gone, or an empty
                                           // handler all end here without calling it.
                                           if (result != 1 || safePrompt == nullptr || onName == nullptr)
                                               return;
                                           // Leading and trailing spaces are trimmed before the
                                           // handler sees the name.
                                           onName (safePrompt->getTextEditorContents ("name").trim()); }),
        true);
}

void VeltranePresetBar::renamePreset (const juce::String& oldName, const juce::String& enteredName)
{
    // Only a successful rename updates the list, removing the old name and adding the trimmed new
    // one. Refresh runs either way, so the display shows the manager's current state.
    if (presets.renamePreset (oldName, enteredName))
    {
        lister.presetRemoved (oldName);
        lister.presetAdded (enteredName.trim());
    }

    refresh();
}

void VeltranePresetBar::deletePreset (const juce::String& name)
{
    // The list loses the name only when the manager reports success; refresh still runs on
    // failure.
    if (presets.deletePreset (name))
        lister.presetRemoved (name);

    refresh();
}

//==============================================================================
void VeltranePresetBar::advanceNameScroll()
{
    // The room the display has for the name, and the width of the name in its cells.
    const auto room = display.nameArea();
    // The modified mark takes two extra cells.
    const int characters = display.displayText.length() + (display.modified ? 2 : 0);
    // n cells span n - 1 advances plus one glyph: 10 cells with an 8 px advance and a 7 px glyph
    // give 79 px.
    const float textWidth = characters >= 1 ? (float) (characters - 1) * room.characterAdvance + room.glyphWidth : 0.0f;
    const float overflow = textWidth - room.width;

    // Written as "not greater than zero" so a NaN overflow also resets to no scroll.
    if (! (overflow > 0.0f))
    {
        display.scrollOffset = 0.0f;
        return;
    }

    // The steps needed to reveal the overflow, rounded up: 20 px over with an 8 px advance needs 3
    // steps.
    const int steps = juce::jmax (1, (int) std::ceil (overflow / room.characterAdvance));
    const double now = currentTimeMs();
    const double elapsed = now - display.scrollStartMs;
    float offset = 0.0f;

    // A cycle is a rest, then the steps, then a rest. At its end the clock restarts, so the name
    // jumps back to its start.
    if (elapsed >= (double) steps * scrollStepMs + scrollRestMs + scrollRestMs)
    {
        display.scrollStartMs = now;
        offset = 0.0f;
    }
    else if (elapsed > scrollRestMs)
    {
        // k counts the steps taken since the first rest. At 2000 ms elapsed, (2000 - 1500) / 225
        // gives k = 2, so the offset is 16 px with an 8 px advance. The cap at the overflow makes
        // the last step stop with the name's end at the edge.
        const int k = juce::jlimit (0, steps, (int) std::floor ((elapsed - scrollRestMs) / scrollStepMs));
        offset = juce::jmin ((float) k * room.characterAdvance, overflow);
    }

    display.scrollOffset = offset;
    // Repaints on every tick while the name overflows, including during both rests.
    display.repaint();
}
