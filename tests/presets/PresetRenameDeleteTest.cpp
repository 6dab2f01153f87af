#include "PresetTestSupport.h"

#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
struct PresetRenameDelete : public PresetFolderTest
{
    /** Every file below the presets folder with its text, to show that nothing changed. */
    std::map<juce::String, juce::String> folderContents() const
    {
        std::map<juce::String, juce::String> contents;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            contents[file.getRelativePathFrom (folder)] = textOf (file);
        return contents;
    }

    VeltraneAudioProcessor processor;
    VeltranePresetManager& presets = processor.presetManager;
};
} // namespace

TEST_F (PresetRenameDelete, RenameMovesTheFileAndCarriesTheCurrentName)
{
    writePreset (presetFile ("Lead"), { { "ratio", 4.0f } });
    writePreset (presetFile ("Pad"), { { "ratio", 2.0f } });
    const auto leadText = textOf (presetFile ("Lead"));
    presets.loadPreset ("Lead");
    setPlain (processor, "ratio", 5.0f);
    ASSERT_TRUE (presets.isDirty());

    // The current preset, into a new subfolder, under the trimmed name: the file is moved as it
    // is, the new name is current and the values (still those of the knobs) count as saved.
    EXPECT_TRUE (presets.renamePreset ("Lead", "  Synth/Lead 2  "));
    EXPECT_FALSE (presetFile ("Lead").exists());
    EXPECT_EQ (textOf (presetFile ("Synth/Lead 2")), leadText);
    EXPECT_EQ (presets.currentPresetName, "Synth/Lead 2");
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 5.0f);
    EXPECT_FALSE (presets.isDirty());

    // Another preset: the current name stays, and the current values again count as saved.
    setPlain (processor, "ratio", 6.0f);
    EXPECT_TRUE (presets.renamePreset ("Pad", "Pads/Soft"));
    EXPECT_TRUE (presetFile ("Pads/Soft").existsAsFile());
    EXPECT_FALSE (presetFile ("Pad").exists());
    EXPECT_EQ (presets.currentPresetName, "Synth/Lead 2");
    EXPECT_FALSE (presets.isDirty());

    // A built-in preset's override is a file like any other: renamed, it becomes a user preset.
    writePreset (presetFile ("Factory/04 Dual Noise Gate"), { { "ratio", 7.0f } });
    EXPECT_TRUE (presets.renamePreset ("Factory/04 Dual Noise Gate", "My Gate"));
    EXPECT_FALSE (presetFile ("Factory/04 Dual Noise Gate").exists());
    presets.loadPreset ("My Gate");
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 7.0f);
}

TEST_F (PresetRenameDelete, RenameRefusesTakenAndUnusableNamesAndNamesWithoutAFile)
{
    writePreset (presetFile ("Lead"), {});
    writePreset (presetFile ("Pad"), {});
    ASSERT_TRUE (folder.getChildFile ("Folder.xml").createDirectory());
    presets.loadPreset ("Lead");
    setPlain (processor, "ratio", 5.0f);
    const auto before = folderContents();

    // New names: empty, "Default", taken by a file or a folder, or leaving the presets folder.
    const juce::String refused[] = { "", "   ", "Default", "Pad", "Folder", "../Escaped", "/tmp/Absolute", "~/Home", "Synth/../../Out", "a//b", "Bad\\Name" };
    for (const auto& name : refused)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (presets.renamePreset ("Lead", name));
    }

    // Old names: "Default", a built-in preset without an override file, a name whose file is
    // gone, a folder, and a name outside the presets folder.
    const auto outsideFile = folder.getSiblingFile ("Outside.xml");
    ASSERT_TRUE (outsideFile.replaceWithText ("<Veltrane/>"));
    for (const juce::String name : { "Default", "Factory/02 Dual Gnarly Compression", "Gone", "Folder", "../Outside" })
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (presets.renamePreset (name, "Renamed"));
    }

    EXPECT_EQ (folderContents(), before);
    EXPECT_TRUE (outsideFile.existsAsFile());
    EXPECT_FALSE (folder.getSiblingFile ("Escaped.xml").exists());
    EXPECT_EQ (presets.currentPresetName, "Lead");
    EXPECT_TRUE (presets.isDirty());
    outsideFile.deleteFile();
}

TEST_F (PresetRenameDelete, ARenameWhoseFolderCannotBeMadeChangesNothing)
{
    // "Blocker" is a file, so no folder of that name can hold the new name.
    writePreset (presetFile ("Lead"), {});
    ASSERT_TRUE (folder.getChildFile ("Blocker").replaceWithText ("not a folder"));
    presets.loadPreset ("Lead");
    setPlain (processor, "ratio", 5.0f);
    const auto before = folderContents();

    EXPECT_FALSE (presets.renamePreset ("Lead", "Blocker/Lead"));
    EXPECT_EQ (folderContents(), before);
    EXPECT_EQ (presets.currentPresetName, "Lead");
    EXPECT_TRUE (presets.isDirty());
}

TEST_F (PresetRenameDelete, DeleteRemovesTheFileAndResetsOnlyWhenItWasCurrent)
{
    writePreset (presetFile ("One"), { { "threshold", -30.0f } });
    writePreset (presetFile ("Two"), {});
    presets.loadPreset ("One");

    EXPECT_TRUE (presets.deletePreset ("Two"));
    EXPECT_FALSE (presetFile ("Two").exists());
    EXPECT_EQ (presets.currentPresetName, "One");
    EXPECT_FLOAT_EQ (plain (processor, "threshold"), -30.0f);

    EXPECT_TRUE (presets.deletePreset ("One"));
    EXPECT_FALSE (presetFile ("One").exists());
    EXPECT_EQ (presets.currentPresetName, "Default");
    EXPECT_FLOAT_EQ (plain (processor, "threshold"), -18.0f);
    EXPECT_FALSE (presets.isDirty());

    // Deleting a built-in preset's override brings back the built-in values.
    writePreset (presetFile ("Factory/08 Hard limiter"), { { "ratio", 2.0f } });
    EXPECT_TRUE (presets.deletePreset ("Factory/08 Hard limiter"));
    EXPECT_FALSE (presetFile ("Factory/08 Hard limiter").exists());
    presets.loadPreset ("Factory/08 Hard limiter");
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 20.0f);
}

TEST_F (PresetRenameDelete, DeleteRefusesDefaultUnusableNamesAndNamesWithoutAFile)
{
    writePreset (presetFile ("Folder/Inside"), {});
    writePreset (presetFile ("Kept"), {});
    presets.loadPreset ("Kept");
    const auto outsideFile = folder.getSiblingFile ("Outside.xml");
    ASSERT_TRUE (outsideFile.replaceWithText ("<Veltrane/>"));
    const auto before = folderContents();

    for (const juce::String name : { "Default", "Factory/02 Dual Gnarly Compression", "Gone", "Folder", "../Outside", "" })
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (presets.deletePreset (name));
    }

    EXPECT_EQ (folderContents(), before);
    EXPECT_TRUE (outsideFile.existsAsFile());
    EXPECT_EQ (presets.currentPresetName, "Kept");
    outsideFile.deleteFile();
}

TEST_F (PresetRenameDelete, InAReadOnlyFolderRenameAndDeleteChangeNothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser renames and deletes in read-only folders";

    writePreset (presetFile ("Lead"), {});
    presets.loadPreset ("Lead");
    setPlain (processor, "ratio", 5.0f);
    const auto before = folderContents();
    ASSERT_TRUE (folder.setReadOnly (true));

    EXPECT_FALSE (presets.renamePreset ("Lead", "Renamed"));
    EXPECT_FALSE (presets.deletePreset ("Lead"));

    EXPECT_EQ (folderContents(), before);
    EXPECT_EQ (presets.currentPresetName, "Lead");
    EXPECT_TRUE (presets.isDirty());
}
