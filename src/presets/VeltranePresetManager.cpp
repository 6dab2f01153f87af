/*
 * Implements the preset manager. Every load, save, rename and delete first maps the name to a file
 * below the presets folder through fileFor, which gives juce::File() for a name it refuses. A load
 * replaces the live parameter tree with one of three things: a repaired file document, the
 * defaults, or the defaults plus a built-in preset's values. It then takes a new reference, so
 * isDirty measures later edits against what was just loaded. Rename and delete touch the disk
 * before taking presetLock, while savePreset writes its file under the lock.
 */
#include "presets/VeltranePresetManager.h"

#include "presets/FactoryPreset.h"
#include "presets/LegacyPresetName.h"
#include "presets/VeltranePresetFiles.h"
#include "presets/VeltranePresetLister.h"
#include "presets/VeltraneTreeRepair.h"
#include "presets/VeltraneXmlReader.h"

#include <set>

namespace
{
// Compared exactly and case-sensitively everywhere below, so "default" is an ordinary user name.
const juce::String defaultName ("Default");
const juce::String factoryPrefix ("Factory/");
} // namespace

VeltranePresetManager::VeltranePresetManager (juce::AudioProcessorValueTreeState& parameters)
    : parameterTree (parameters)
{
    // Taken before anything can change a parameter, so it holds the defaults that initialise and
    // applyFactoryPreset start from.
    defaultState = parameterTree.copyState();
    captureReference();

    getPresetsFolder().createDirectory();

    for (const auto& legacy : legacyPresetNames)
    {
        const auto oldFile = fileFor (legacy.storedName);
        const auto newFile = fileFor (legacy.currentName);

        // A refused old or new name skips only that pair.
        if (oldFile == juce::File() || newFile == juce::File())
            continue;

        // exists() is false for a link whose target is missing, so the isSymbolicLink test keeps
        // the move from landing on such a link; a failed move is ignored.
        if (oldFile.existsAsFile() && ! newFile.exists() && ! newFile.isSymbolicLink())
        {
            newFile.getParentDirectory().createDirectory();
            oldFile.moveFileTo (newFile);
        }
    }
}

juce::File VeltranePresetManager::getPresetsFolder()
{
    // For example, "/tmp/cfg" gives /tmp/cfg/Veltrane/Presets, while an empty or relative value
    // such as "cfg" gives ~/.config/Veltrane/Presets.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // Only an absolute path counts; the framework would also take "~" as absolute.
    const auto base = configHome.startsWithChar ('/')
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return base.getChildFile ("Veltrane").getChildFile ("Presets");
}

juce::File VeltranePresetManager::fileFor (const juce::String& name) const
{
    return VeltranePresetFiles::resolveInside (getPresetsFolder(), name);
}

bool VeltranePresetManager::isUsablePresetName (const juce::String& name) const
{
    return fileFor (name) != juce::File();
}

void VeltranePresetManager::captureReference()
{
    const juce::ScopedLock sl (presetLock);
    referenceState = parameterTree.copyState();
    // A reference taken from live values no longer stands for an unnamed restored state.
    referenceIsUnnamedState = false;
}

bool VeltranePresetManager::isDirty() const
{
    const juce::ScopedLock sl (presetLock);

    if (! referenceState.isValid())
        return false;

    return ! parameterTree.copyState().isEquivalentTo (referenceState);
}

VeltranePresetManager::CurrentPreset VeltranePresetManager::getCurrentPreset() const
{
    // One moment for both: a host may restore a state on its own thread.
    const juce::ScopedLock sl (presetLock);
    // isDirty takes presetLock again, which works because the lock is recursive.
    return { currentPresetName, isDirty() };
}

juce::String VeltranePresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock sl (presetLock);
    return currentPresetName;
}

bool VeltranePresetManager::isFactoryPreset (const juce::String& name)
{
    if (name == defaultName)
        return true;

    for (const auto& preset : factoryPresets)
        if (name == preset.name)
            return true;

    return false;
}

juce::StringArray VeltranePresetManager::getAvailablePresets() const
{
    // An empty shouldStop never stops the search, and false leaves temporaries alone; the whole
    // search runs on the calling thread.
    return presetListWith (VeltranePresetLister::searchFolder (getPresetsFolder(), {}, false).names);
}

juce::StringArray VeltranePresetManager::presetListWith (const juce::StringArray& userNames)
{
    juce::StringArray names;
    names.add (defaultName);

    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    // Names already listed, in upper case (the framework compares ignoring case that way): a file
    // whose name equals one of them ignoring case is left out.
    std::set<juce::String> listed;
    for (const auto& name : names)
        listed.insert (name.toUpperCase());

    // insert reports false for a name already present, so among user names "Bass" and "BASS" only
    // the one found first is listed, and a file called "default" never shows.
    for (const auto& name : userNames)
        if (listed.insert (name.toUpperCase()).second)
            names.add (name);

    // Sorting ignores case: "bass", "Default", "Factory/01 …".
    names.sort (true);
    return names;
}

juce::String VeltranePresetManager::getPresetDisplayName (const juce::String& name) const
{
    if (name == defaultName)
        return name;

    if (name.startsWith (factoryPrefix))
    {
        auto title = name.fromFirstOccurrenceOf (factoryPrefix, false, false);

        const auto isDigit = [] (juce::juce_wchar c)
        { return c >= '0' && c <= '9'; };

        // For example, "Factory/03 Warm Pad" shows as "Warm Pad", while "Factory/7 Lead" keeps "7
        // Lead"; a bare "03 " is not stripped to empty because of the length test.
        if (title.length() > 3 && isDigit (title[0]) && isDigit (title[1]) && title[2] == ' ')
            title = title.substring (3);

        return title;
    }

    return name;
}

void VeltranePresetManager::initialise()
{
    const juce::ScopedLock sl (presetLock);
    // ValueTree copies share one underlying tree, so a deep copy keeps later edits to the live
    // tree out of defaultState.
    parameterTree.replaceState (defaultState.createCopy());
    currentPresetName = defaultName;
    referenceState = defaultState.createCopy();
    referenceIsUnnamedState = false;
}

void VeltranePresetManager::replaceLiveState (const juce::XmlElement& document)
{
    parameterTree.replaceState (VeltraneTreeRepair::fromXml (document, parameterTree));
}

void VeltranePresetManager::applyFactoryPreset (int index)
{
    // No bounds check here: both callers pass only indices inside factoryPresets, and both hold
    // presetLock.
    const auto& preset = factoryPresets[(size_t) index];

    // Resetting first gives every parameter that the preset lists no value for its default.
    parameterTree.replaceState (defaultState.createCopy());

    // Values match parameterIds by position and are converted from their real range to 0..1; an id
    // without a parameter is skipped.
    for (size_t i = 0; i < preset.values.size(); ++i)
        if (auto* parameter = parameterTree.getParameter (parameterIds[i]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i]));

    currentPresetName = preset.name;
    captureReference();
}

void VeltranePresetManager::loadFactoryPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return;

    const juce::ScopedLock sl (presetLock);
    applyFactoryPreset (index);
}

void VeltranePresetManager::loadPreset (const juce::String& name)
{
    const juce::ScopedLock sl (presetLock);

    // Checked before any file, so a "Default.xml" in the folder is never loaded.
    if (name == defaultName)
    {
        initialise();
        return;
    }

    // A readable file overrides a built-in preset of the same name; a missing or unreadable file
    // falls through to the built-in values. A name matching neither leaves the name and reference
    // unchanged.
    if (auto xml = VeltraneXmlReader::parseParameterFile (fileFor (name)))
    {
        replaceLiveState (*xml);
        currentPresetName = name;
        captureReference();
        return;
    }

    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        if (name == factoryPresets[i].name)
        {
            applyFactoryPreset ((int) i);
            return;
        }
    }
}

void VeltranePresetManager::savePreset (const juce::String& name)
{
    const auto trimmed = name.trim();

    // Trimming first means " Default " is refused too.
    if (trimmed.isEmpty() || trimmed == defaultName)
        return;

    getPresetsFolder().createDirectory();

    const auto file = fileFor (trimmed);

    // A nested name such as "Bass/Sub" creates the "Bass" folder here; if that fails, nothing is
    // written.
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return;

    // The folders just created are real folders inside the presets folder; check once more in
    // case the path changed under us.
    if (fileFor (trimmed) != file)
        return;

    // The values written and the reference taken afterwards are the same: nothing else can load
    // or restore in between.
    const juce::ScopedLock sl (presetLock);
    const auto xml = VeltraneTreeRepair::forStoring (parameterTree.copyState()).createXml();

    if (xml == nullptr)
        return;

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    if (! VeltranePresetFiles::writeAtomically (file, text.getData(), text.getDataSize()))
        return;

    // The trimmed name becomes current: saving " Lead " makes "Lead" current.
    currentPresetName = trimmed;
    captureReference();
}

bool VeltranePresetManager::renamePreset (const juce::String& oldName, const juce::String& enteredName)
{
    const auto newName = enteredName.trim();

    // The same name rules as saving: besides empty and "Default", a name that would leave the
    // presets folder (or that the file system cannot hold) does nothing.
    const bool usable = oldName != defaultName
                        && isUsablePresetName (oldName)
                        && fileFor (oldName).existsAsFile()
                        && newName.isNotEmpty()
                        && newName != defaultName
                        && isUsablePresetName (newName);

    // Refused before anything on disk is touched.
    if (! usable)
        return false;

    // Nothing is overwritten.
    const auto target = fileFor (newName);
    // exists() is true for a folder as well as a file, so neither is replaced.
    if (target.exists())
        return false;

    // A failed createDirectory is not checked here; the move below then fails and false is
    // returned.
    target.getParentDirectory().createDirectory();
    if (! fileFor (oldName).moveFileTo (target))
        return false;

    const juce::ScopedLock sl (presetLock);
    if (currentPresetName == oldName)
        currentPresetName = newName;
    // Runs whichever preset was current, so the live values count as unmodified afterwards.
    captureReference();
    return true;
}

bool VeltranePresetManager::deletePreset (const juce::String& name)
{
    if (name == defaultName || ! isUsablePresetName (name))
        return false;

    const auto file = fileFor (name);
    // A name whose file is missing, or is a folder, returns false without changing state.
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    const juce::ScopedLock sl (presetLock);
    if (currentPresetName == name)
        initialise();
    return true;
}
