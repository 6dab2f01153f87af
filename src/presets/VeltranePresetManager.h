#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Keeps track of the current preset, tells whether the parameters still equal it, and reads and
    writes user preset files.

    A preset is addressed by its name: "Default" (the parameter defaults), the nine built-in names
    beginning with "Factory/", or a user name, which is a relative path below the presets folder with
    "/" between folder names; its file is that path plus ".xml". A file under a built-in name
    overrides the built-in values. Names that would leave the presets folder are refused: every
    operation on them does nothing.

    The processor builds one manager right after its parameter tree and owns it for its lifetime; the
    manager works on that tree through a reference. The editor uses it on the message thread; a
    plug-in host may save or restore the state on a thread of its own at the same time, so the
    current name, the reference and its flag are guarded by `presetLock`, which every method here
    takes (it is recursive) and which other code must hold to read or write those members directly.
    Copies of the tree are taken under the tree's own lock, always after `presetLock`. The audio
    thread never calls the manager.
*/
class VeltranePresetManager
{
public:
    /** Captures the defaults, creates the presets folder and moves files stored under the names
        of earlier releases to their current names.
    */
    explicit VeltranePresetManager (juce::AudioProcessorValueTreeState& parameters);

    /** Resets every parameter to its default and makes "Default" current. */
    void initialise();

    /** Loads a preset: "Default", a readable preset file of that name, or else a built-in preset.
        Any other name changes nothing.
    */
    void loadPreset (const juce::String& name);

    /** Loads built-in preset `index` of factoryPresets, whatever the presets folder holds. */
    void loadFactoryPreset (int index);

    /** Writes the current values as a preset file under the name trimmed of white space, and makes
        it current. An empty name, "Default" and names that would leave the presets folder save
        nothing. When the file cannot be written, the current name and the reference stay as they
        were, so the values still count as modified.
    */
    void savePreset (const juce::String& name);

    /** Moves the file of a user preset (or of a built-in preset's override) to a new name, the
        entered name trimmed of white space. Nothing happens when either name is "Default" or not
        usable, the new name is empty, the old name has no file, the new name's file or folder
        already exists, or the move fails. After a move, the new name is current if the old one was,
        and the current values count as not modified. True when the file was moved.
    */
    bool renamePreset (const juce::String& oldName, const juce::String& enteredName);

    /** Deletes the file of a user preset (or of a built-in preset's override); "Default", names
        that are not usable and names without a file change nothing. Deleting the current preset
        resets to "Default". True when the file was deleted.
    */
    bool deletePreset (const juce::String& name);

    /** The current name and whether the values differ from its reference, from one moment. */
    struct CurrentPreset
    {
        juce::String name;
        bool modified = false;
    };

    /** The current name and its modified mark, both taken under presetLock. */
    CurrentPreset getCurrentPreset() const;

    /** Takes the current values as the ones the current preset is compared with. */
    void captureReference();

    /** True when the values differ from the reference (false before any reference exists). */
    bool isDirty() const;

    /** A copy of currentPresetName, taken under presetLock. */
    juce::String getCurrentPresetName() const;

    /** True for "Default" and the nine built-in names (exact, case-sensitive). */
    static bool isFactoryPreset (const juce::String& name);

    /** "Default", the built-in names and the user preset files below the presets folder, sorted
        ignoring case; a file whose name equals an earlier entry ignoring case is left out, and so
        is any file whose name is not usable. Searches the folder on the calling thread, within
        the bounds of VeltranePresetLister::searchFolder; the editor keeps its list with a
        VeltranePresetLister instead.
    */
    juce::StringArray getAvailablePresets() const;

    /** The list of getAvailablePresets for user preset names found by a search (in the order
        found). Uses constant data only: any thread.
    */
    static juce::StringArray presetListWith (const juce::StringArray& userNames);

    /** The text shown for a name: a built-in name without "Factory/" and its two-digit number. */
    juce::String getPresetDisplayName (const juce::String& name) const;

    /** The file of a name: the presets folder's child path name + ".xml", the name used unchanged.
        juce::File() when the name is not usable (see isUsablePresetName).
    */
    juce::File fileFor (const juce::String& name) const;

    /** True when the name can address a preset file: a relative path with no empty, "." or ".."
        component, not starting with "~", without control characters or backslashes, short enough
        for the file system, whose location (symbolic links followed) lies strictly inside the
        presets folder. The rules for "Default" and white space are the callers'.
    */
    bool isUsablePresetName (const juce::String& name) const;

    /** $XDG_CONFIG_HOME/Veltrane/Presets when XDG_CONFIG_HOME holds an absolute path, otherwise
        ~/.config/Veltrane/Presets. Worked out anew on every call.
    */
    static juce::File getPresetsFolder();

    //==============================================================================
    /** The processor's parameter tree. */
    juce::AudioProcessorValueTreeState& parameterTree;

    /** Copy of the parameter tree taken at construction, every parameter at its default. */
    juce::ValueTree defaultState;

    /** Copy of the parameter tree taken whenever a preset is loaded, saved or reset, or a state is
        restored; isDirty compares with it.
    */
    juce::ValueTree referenceState;

    /** Name of the current preset. */
    juce::String currentPresetName { "Default" };

    /** True while the reference holds the values of a restored state block that carried no preset
        name (its values had been changed from their preset before the host saved them). "Default"
        is shown, and a new block again stores no name, so that a restored state saves back to the
        same bytes. Taking a new reference or resetting clears it.
    */
    bool referenceIsUnnamedState = false;

    /** Guards currentPresetName, referenceState and referenceIsUnnamedState (see above). */
    mutable juce::CriticalSection presetLock;

private:
    /** Makes the repaired parameters of a document read from a file the live parameter tree. */
    void replaceLiveState (const juce::XmlElement& document);

    /** Sets the parameters to a built-in preset's values. */
    void applyFactoryPreset (int index);

    JUCE_DECLARE_NON_COPYABLE (VeltranePresetManager)
};
