#include "PresetTestSupport.h"

/*  What hosts and users keep (a host's saved session holds the state block, the presets folder holds
    preset files) must stay readable and stay what it was: these tests compare the state blocks and
    the preset file this build writes with those written by the released 0.9.1, kept byte for byte
    in tests/presets/stored/. A change to the parameter set, the state format or the preset writer
    that changes one byte of them fails here.

    To see what a build writes, run the tests with VELTRANE_WRITE_STORED_FORMATS set to a folder:
    the files are written there instead of compared. */

using namespace PresetTestSupport;

namespace
{
juce::File storedFolder()
{
    return juce::File (VELTRANE_SOURCE_DIR).getChildFile ("tests/presets/stored");
}

/** Compares the bytes with the stored file of this name, or writes them where asked to. */
void checkStored (const juce::String& fileName, const juce::MemoryBlock& bytes)
{
    SCOPED_TRACE (fileName.toStdString());
    const auto writeTo = juce::SystemStats::getEnvironmentVariable ("VELTRANE_WRITE_STORED_FORMATS", {});
    if (writeTo.isNotEmpty())
    {
        ASSERT_TRUE (juce::File (writeTo).getChildFile (fileName).replaceWithData (bytes.getData(), bytes.getSize()));
        return;
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (storedFolder().getChildFile (fileName).loadFileAsData (stored)) << "no stored file";
    EXPECT_EQ (bytes.getSize(), stored.getSize());
    EXPECT_TRUE (bytes == stored) << "written:\n"
                                  << bytes.toString() << "\nstored:\n"
                                  << stored.toString();
}
} // namespace

class StoredFormat : public PresetFolderTest
{
};

TEST_F (StoredFormat, StateBlocksAreThoseOfTheRelease)
{
    const std::pair<const char*, std::function<void (VeltraneAudioProcessor&)>> cases[] = {
        { "state-default.bin", [] (VeltraneAudioProcessor&) {} },
        { "state-factory-08.bin", [] (VeltraneAudioProcessor& p)
            { p.presetManager.loadPreset ("Factory/08 Hard limiter"); } },
        { "state-edited.bin", [] (VeltraneAudioProcessor& p)
            { setUnusualValues (p); } },
        { "state-factory-03-edited.bin", [] (VeltraneAudioProcessor& p)
            {
                p.presetManager.loadPreset ("Factory/03 Single Vocal Leveller");
                setPlain (p, "threshold", -30.0f);
            } },
    };

    for (const auto& [fileName, prepare] : cases)
    {
        VeltraneAudioProcessor processor;
        prepare (processor);
        checkStored (fileName, stateOf (processor));
    }
}

TEST_F (StoredFormat, APresetFileAndTheStateNamingItAreThoseOfTheRelease)
{
    VeltraneAudioProcessor processor;
    setUnusualValues (processor);
    processor.presetManager.savePreset ("Stored/My Preset");

    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile ("Stored/My Preset").loadFileAsData (file));
    checkStored ("preset-my-preset.xml", file);
    checkStored ("state-user-preset.bin", stateOf (processor));
}

TEST_F (StoredFormat, ParametersAddedLaterAreStoredOnlyAwayFromTheirDefaults)
{
    const char* const added[] = { "stereoMode", "externalKey", "delta" };
    const auto stored = [] (const juce::MemoryBlock& block, const char* id)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->getChildByAttribute ("id", id) != nullptr;
    };

    for (const auto* id : added)
    {
        SCOPED_TRACE (id);

        // Switched on: the state block and a preset file carry it, and give it back.
        VeltraneAudioProcessor processor;
        setUnusualValues (processor);
        setPlain (processor, id, 1.0f);
        const auto block = stateOf (processor);
        EXPECT_TRUE (stored (block, id));
        processor.presetManager.savePreset ("Added");
        EXPECT_TRUE (textOf (presetFile ("Added")).contains (juce::String ("id=\"") + id + "\""));

        VeltraneAudioProcessor restored;
        restore (restored, block);
        EXPECT_TRUE (sameValues (allValues (restored), allValues (processor)));
        EXPECT_FALSE (restored.presetManager.isDirty());

        // A state block, a preset file or a factory preset without it set it back to its default.
        juce::MemoryBlock old;
        ASSERT_TRUE (storedFolder().getChildFile ("state-edited.bin").loadFileAsData (old));
        restore (restored, old);
        EXPECT_EQ (plain (restored, id), 0.0f);
        EXPECT_FALSE (stored (stateOf (restored), id));

        setPlain (restored, id, 1.0f);
        ASSERT_TRUE (storedFolder().getChildFile ("preset-my-preset.xml").copyFileTo (presetFile ("Old")));
        restored.presetManager.loadPreset ("Old");
        EXPECT_EQ (plain (restored, id), 0.0f);
        EXPECT_EQ (restored.presetManager.currentPresetName, "Old");

        setPlain (restored, id, 1.0f);
        restored.presetManager.loadPreset ("Factory/08 Hard limiter");
        EXPECT_EQ (plain (restored, id), 0.0f);
        EXPECT_FALSE (restored.presetManager.isDirty());
    }
}
