/*
 * Tests the preset manager: where it puts its folder, how it lists, names, saves and loads
 * presets, and when it reports unsaved changes. Names are matched case-sensitively on load, but
 * when listing, user files whose names equal "Default" or a factory name ignoring case are not
 * shown twice. A file saved under a factory name overrides that row until it is deleted or becomes
 * unreadable. Files with legacy factory names are moved at construction. Files are read in UTF-16
 * of either byte order and in single-byte Windows-1252. The fixture gives each test its own home
 * and presets folder.
 */
#include "PresetTestSupport.h"
#include "presets/VeltraneTreeRepair.h"

#include <cstdlib>

using namespace PresetTestSupport;

namespace
{
// Builds the list expected with no user files: "Default" first, then the nine factory names in
// table order.
juce::StringArray factorySet()
{
    juce::StringArray names { "Default" };
    for (const auto& row : factoryPresets)
        names.add (row.name);
    return names;
}

/** Sets an environment variable for the lifetime of the object (unset when value is null). */
struct ScopedEnvironment
{
    // Saves any earlier value before the change so the destructor can restore it; the pointer from
    // getenv is copied into a std::string because a later setenv may overwrite the memory it
    // points to.
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
        {
            hadValue = true;
            previous = old;
        }

        // Null removes the variable, while an empty string sets it to empty; the XDG test checks
        // these as two separate cases.
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    // Restores the saved value, or removes the variable if it had none.
    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

    // Only the pointer is kept, so the caller's string must outlive the object; every caller
    // passes a literal.
    const char* name;
    bool hadValue = false;
    std::string previous;
};
} // namespace

class PresetManager : public PresetFolderTest
{
};

TEST_F (PresetManager, StartsOnDefaultWithTheDefaultsCaptured)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;

    // Constructing the processor creates the presets folder.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (presets.currentPresetName, "Default");
    EXPECT_FALSE (presets.isDirty());

    // One child per parameter, each with an "id" and a "value" property.
    ASSERT_EQ (presets.defaultState.getNumChildren(), VeltraneParameters::numParameters);
    for (const auto* id : parameterIds)
    {
        const auto child = presets.defaultState.getChildWithProperty ("id", juce::String (id));
        // The captured values are plain values, not normalised ones, since they equal what plain()
        // reads.
        EXPECT_EQ ((float) child.getProperty ("value"), plain (processor, id)) << id;
    }
}

TEST_F (PresetManager, PresetsFolderFollowsAnAbsoluteXdgConfigHome)
{
    const auto configHome = home.getChildFile ("elsewhere");
    const auto standard = home.getChildFile (".config/Veltrane/Presets");

    {
        // Scoped to its own block so the variable is restored before the fallback cases run.
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());
        EXPECT_EQ (VeltranePresetManager::getPresetsFolder(), configHome.getChildFile ("Veltrane/Presets"));
    }

    // Anything but an absolute path falls back to ~/.config, as the XDG rules ask.
    for (const char* value : { (const char*) nullptr, "", "relative/config", "~/config", "./config" })
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", value);
        EXPECT_EQ (VeltranePresetManager::getPresetsFolder(), standard) << (value == nullptr ? "unset" : value);
    }

    // With every override gone, the variable is back as the fixture left it, which gives the
    // standard folder.
    EXPECT_EQ (VeltranePresetManager::getPresetsFolder(), standard);
}

TEST_F (PresetManager, ListsDefaultAndTheFactoryNamesWhenTheFolderIsEmpty)
{
    VeltraneAudioProcessor processor;
    // Exact equality: no extra entries, and "Default" sorts before the factory names.
    EXPECT_EQ (processor.presetManager.getAvailablePresets(), factorySet());
}

TEST_F (PresetManager, ListsUserFilesSortedAroundTheFactoryNames)
{
    VeltraneAudioProcessor processor;
    // "DEFAULT", a lower-case factory name and an exact factory name all have files, yet none of
    // them adds a line to the expected list.
    for (const auto* name : { "alpha", "Drums", "zeta", "Bass/Warm", "DEFAULT", "factory/01 dual soft compression", "Factory/03 Single Vocal Leveller" })
        writePreset (presetFile (name), {});

    // A non-XML file and a directory named like a preset are both ignored.
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    folder.getChildFile ("folder.xml").createDirectory();

    // Sorting ignores case: "alpha" < "Bass/Warm" < "Default" < "Drums" < "Factory/…" < "zeta"; a
    // case-sensitive sort would put every capitalised name before "alpha".
    juce::StringArray expected { "alpha", "Bass/Warm", "Default", "Drums" };
    for (const auto& row : factoryPresets)
        expected.add (row.name);
    expected.add ("zeta");

    EXPECT_EQ (processor.presetManager.getAvailablePresets(), expected);
}

TEST_F (PresetManager, DisplayNamesDropTheFactoryPrefixAndNumber)
{
    VeltraneAudioProcessor processor;
    // The "Factory/" prefix always goes, but the number is dropped only when it is exactly two
    // digits, followed by a space and more text: "Factory/7 Word", "Factory/12 " and "Factory/123
    // Word" keep theirs.
    const std::pair<const char*, const char*> cases[] = {
        { "Default", "Default" },
        { "Factory/01 Dual Soft Compression", "Dual Soft Compression" },
        { "Factory/06 Keep the Peaks", "Keep the Peaks" },
        { "Factory/x", "x" },
        { "Factory/7 Word", "7 Word" },
        { "Factory/12 ", "12 " },
        { "Factory/123 Word", "123 Word" },
        { "Bass/Warm", "Bass/Warm" },
        { "Lead", "Lead" },
    };

    for (const auto& [name, shown] : cases)
        EXPECT_EQ (processor.presetManager.getPresetDisplayName (name), shown) << name;
}

TEST_F (PresetManager, SavesUnderTheTrimmedNameAndRefusesDefault)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    setPlain (processor, "ratio", 7.5f);

    // A blank name, "Default", and "Default" padded with whitespace are all refused: no file is
    // written, the name stays "Default", and the ratio change still shows as dirty.
    presets.savePreset ("   ");
    presets.savePreset ("Default");
    presets.savePreset (" Default\t");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_EQ (presets.currentPresetName, "Default");
    EXPECT_TRUE (presets.isDirty());

    // The name is trimmed, so the file is "Lead", not "  Lead \n".
    presets.savePreset ("  Lead \n");
    EXPECT_TRUE (presetFile ("Lead").existsAsFile());
    EXPECT_EQ (presets.currentPresetName, "Lead");
    EXPECT_FALSE (presets.isDirty());

    // Lower-case "default" is a user name: written and current, though the list hides it.
    presets.savePreset ("default");
    EXPECT_TRUE (presetFile ("default").existsAsFile());
    EXPECT_EQ (presets.currentPresetName, "default");
    EXPECT_FALSE (presets.getAvailablePresets().contains ("default"));

    // Missing subfolders are created for nested names.
    presets.savePreset ("Bass/Deep/Sub");
    EXPECT_TRUE (presetFile ("Bass/Deep/Sub").existsAsFile());
    EXPECT_TRUE (presets.getAvailablePresets().contains ("Bass/Deep/Sub"));
}

TEST_F (PresetManager, WritesTheFrameworksDefaultXmlFormat)
{
    VeltraneAudioProcessor processor;
    setPlain (processor, "threshold", -33.3f);
    processor.presetManager.savePreset ("Format");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (presetFile ("Format").loadFileAsData (bytes));
    const auto text = bytes.toString();

    // Exactly what XmlElement::writeTo produces with the default text format.
    juce::MemoryOutputStream expected;
    // The expected bytes come from the same storing step, so the comparison is byte for byte.
    VeltraneTreeRepair::forStoring (processor.parameterTree.copyState()).createXml()->writeTo (expected, juce::XmlElement::TextFormat());
    EXPECT_EQ (bytes, expected.getMemoryBlock());

    // A header, then a blank line, CRLF line endings and two-space indentation.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Veltrane>\r\n  <PARAM id=\""))
        << text.substring (0, 100);
    EXPECT_TRUE (text.endsWith ("</Veltrane>\r\n"));
    // The current-preset property lives only in the live state and is never written to a file.
    EXPECT_FALSE (text.contains ("veltraneCurrentPreset"));
    // Once CRLF pairs are removed, no lone CR or LF is left, so every line ends in CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // With only threshold changed, the file holds exactly numAlwaysStored PARAM children.
    EXPECT_EQ (xml->getNumChildElements(), VeltraneParameters::numAlwaysStored);
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "threshold")->getDoubleAttribute ("value"), -33.3f);

    // Nothing else is left in the folder: no temporary files.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
}

TEST_F (PresetManager, LoadsAUserPresetAndNoticesEveryChange)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;

    setUnusualValues (processor);
    const auto saved = allValues (processor);
    presets.savePreset ("Mix/Glue");

    // initialise returns to "Default" and its values, which must differ from the saved ones for
    // the load below to show.
    presets.initialise();
    EXPECT_EQ (presets.currentPresetName, "Default");
    EXPECT_FALSE (presets.isDirty());
    EXPECT_NE (allValues (processor), saved);

    presets.loadPreset ("Mix/Glue");
    EXPECT_EQ (presets.currentPresetName, "Mix/Glue");
    EXPECT_TRUE (sameValues (allValues (processor), saved));
    EXPECT_FALSE (presets.isDirty());

    const auto ratio = plain (processor, "ratio");
    // Dirtiness compares current values with the reference, so setting ratio back clears it again.
    setPlain (processor, "ratio", 2.0f);
    EXPECT_TRUE (presets.isDirty());
    setPlain (processor, "ratio", ratio);
    EXPECT_FALSE (presets.isDirty());

    setPlain (processor, "clip", 1.0f);
    EXPECT_TRUE (presets.isDirty());
    // Takes the current values as the new reference without changing the preset name.
    presets.captureReference();
    EXPECT_FALSE (presets.isDirty());
    EXPECT_EQ (presets.currentPresetName, "Mix/Glue");
}

TEST_F (PresetManager, KeepsTheLoadedNameAsGiven)
{
    VeltraneAudioProcessor processor;
    writePreset (presetFile (" Spaced "), { { "knee", 3.0f } });

    // The name is not trimmed on load, so the file with the spaces is found and the name keeps
    // them.
    processor.presetManager.loadPreset (" Spaced ");
    EXPECT_EQ (processor.presetManager.currentPresetName, " Spaced ");
    EXPECT_FLOAT_EQ (plain (processor, "knee"), 3.0f);
}

TEST_F (PresetManager, LoadingAnUnknownNameChangesNothing)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.loadPreset ("Factory/02 Dual Gnarly Compression");
    setPlain (processor, "wet", 0.5f);
    const auto before = allValues (processor);

    // A case variant of a factory name, the legacy "Peas" name and the empty string are all
    // unknown on load.
    for (const auto* name : { "Nowhere", "Factory/02 dual gnarly compression", "Factory/07 Add the Peas", "" })
    {
        presets.loadPreset (name);
        EXPECT_EQ (presets.currentPresetName, "Factory/02 Dual Gnarly Compression") << name;
        EXPECT_EQ (allValues (processor), before) << name;
        // Still dirty from the wet change, because a failed load leaves the reference alone.
        EXPECT_TRUE (presets.isDirty()) << name;
    }
}

TEST_F (PresetManager, FactoryOverrideFilesWinUntilDeletedOrUnreadable)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    const juce::String name ("Factory/03 Single Vocal Leveller");
    const auto file = presetFile (name);

    // The override holds only ratio; the crossover then reads 220, not row 03's 20, so the file
    // replaces the row rather than adding to it.
    writePreset (file, { { "ratio", 4.4f } });
    presets.loadPreset (name);
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 4.4f);
    EXPECT_FLOAT_EQ (plain (processor, "crossover"), 220.0f);
    EXPECT_EQ (presets.currentPresetName, name);

    // Truncated XML: the override cannot be read, so row 03 applies, with ratio 2.5 (sixth column)
    // and crossover 20 (first column).
    file.replaceWithText ("<Veltrane><PARAM id=\"ratio\" value=\"4.4\"");
    presets.loadPreset (name);
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 2.5f);
    EXPECT_FLOAT_EQ (plain (processor, "crossover"), 20.0f);

    // Saving under a factory name writes its override into "Factory".
    setPlain (processor, "ratio", 6.0f);
    // Writes the override file, so the load after initialise reads 6 rather than the row's 2.5.
    presets.savePreset (name);
    presets.initialise();
    presets.loadPreset (name);
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 6.0f);

    ASSERT_TRUE (file.deleteFile());
    presets.loadPreset (name);
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 2.5f);
    EXPECT_EQ (presets.currentPresetName, name);
    EXPECT_FALSE (presets.isDirty());
}

TEST_F (PresetManager, MovesFilesOfLegacyNamesAtConstruction)
{
    // Each file holds only a knee value, used as a marker to show which file ended up where.
    const auto write = [] (const juce::File& f, const char* marker)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText (juce::String ("<Veltrane><PARAM id=\"knee\" value=\"") + marker + "\"/></Veltrane>");
    };

    // "Hard limiter" has a file and its new name none: moved.
    write (presetFile ("Hard limiter"), "1");
    // "Factory/07 Add the Peas" likewise, within the "Factory" folder.
    write (presetFile ("Factory/07 Add the Peas"), "2");
    // Both names of the third pair have files: neither is touched.
    write (presetFile ("Soft-knee Dual Band Compression"), "3");
    write (presetFile ("Factory/09 Soft-knee Dual Band Compression"), "4");
    const auto oldThird = textOf (presetFile ("Soft-knee Dual Band Compression"));
    const auto newThird = textOf (presetFile ("Factory/09 Soft-knee Dual Band Compression"));

    // Constructing the processor runs the legacy-name move.
    VeltraneAudioProcessor processor;

    EXPECT_FALSE (presetFile ("Hard limiter").exists());
    EXPECT_TRUE (textOf (presetFile ("Factory/08 Hard limiter")).contains ("value=\"1\""));
    EXPECT_FALSE (presetFile ("Factory/07 Add the Peas").exists());
    EXPECT_TRUE (textOf (presetFile ("Factory/07 Add the Peaks")).contains ("value=\"2\""));
    EXPECT_EQ (textOf (presetFile ("Soft-knee Dual Band Compression")), oldThird);
    EXPECT_EQ (textOf (presetFile ("Factory/09 Soft-knee Dual Band Compression")), newThird);

    // The moved file now overrides factory preset 08.
    processor.presetManager.loadPreset ("Factory/08 Hard limiter");
    EXPECT_FLOAT_EQ (plain (processor, "knee"), 1.0f);
    // Knee 1 comes from the moved file; ratio 3, not row 08's 20, because the file sets no ratio.
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 3.0f);
}

TEST_F (PresetManager, ReadsPresetFilesInTheTextEncodingsOfOtherEditors)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;

    // A preset as a text editor might save it again: a comment with accented letters and a snowman.
    const auto xmlWithComment = [] (float ratio)
    {
        // The donor's whole state with only ratio changed, so the file also sets crossover to the
        // donor's 220.
        VeltraneAudioProcessor donor;
        setPlain (donor, "ratio", ratio);
        return juce::String::fromUTF8 ("<?xml version=\"1.0\"?>\n<!-- caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x8e\xb9 -->\n")
               + donor.parameterTree.copyState().createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    };

    // Writes a byte-order mark, FF FE for little-endian or FE FF for big-endian, then each UTF-16
    // code unit in that order.
    const auto utf16 = [] (const juce::String& text, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.writeByte (bigEndian ? (char) 0xfe : (char) 0xff);
        out.writeByte (bigEndian ? (char) 0xff : (char) 0xfe);
        // Characters outside the basic plane come out here as two units each.
        for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
        {
            const auto unit = (juce::uint16) *p.getAddress();
            bigEndian ? out.writeShortBigEndian ((short) unit) : out.writeShort ((short) unit);
        }
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        float ratio;
    };

    // Windows-1252: the bytes of "café" with a single byte for the accented letter.
    auto latin = xmlWithComment (7.5f).replace (juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x8e\xb9"), "caf_");
    juce::MemoryBlock latinBytes (latin.toRawUTF8(), latin.getNumBytesAsUTF8());
    // Everything before this point is ASCII, so the character index equals the byte index used to
    // patch the raw data.
    const auto underscore = latin.indexOf ("caf_") + 3;
    static_cast<char*> (latinBytes.getData())[underscore] = (char) 0xe9;

    const Case cases[] = {
        { "Little", utf16 (xmlWithComment (4.5f), false), 4.5f },
        { "Big", utf16 (xmlWithComment (5.5f), true), 5.5f },
        { "Factory/03 Single Vocal Leveller", utf16 (xmlWithComment (6.5f), false), 6.5f },
        { "Latin", latinBytes, 7.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from "Default" values, so the ratio read back can only come from the
        // file.
        presets.initialise();
        // Needed for the "Factory/03" case, whose file sits in a subfolder.
        presetFile (c.name).getParentDirectory().createDirectory();
        ASSERT_TRUE (presetFile (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        presets.loadPreset (c.name);
        EXPECT_EQ (presets.currentPresetName, juce::String (c.name));
        EXPECT_NEAR (plain (processor, "ratio"), c.ratio, 1e-4f);
        // Crossover 220 from the donor shows that the whole file was read, not only the part
        // before the comment.
        EXPECT_FLOAT_EQ (plain (processor, "crossover"), 220.0f);
        EXPECT_FALSE (presets.isDirty());
    }

    // A lone half of a surrogate pair, or an odd trailing byte, does not make a file unreadable.
    auto damaged = utf16 (xmlWithComment (8.5f), false);
    // Unit 0 is the byte-order mark, so the scan starts at 1.
    auto* units = static_cast<juce::uint16*> (damaged.getData());
    for (size_t i = 1; i < damaged.getSize() / 2; ++i)
        if (juce::ByteOrder::swapIfBigEndian (units[i]) == 0x2603)
            units[i] = juce::ByteOrder::swapIfBigEndian ((juce::uint16) 0xd800); // the snowman becomes half a pair
    // One extra byte leaves the data an odd length, with half a code unit at the end.
    damaged.append ("x", 1);
    ASSERT_TRUE (presetFile ("Damaged").replaceWithData (damaged.getData(), damaged.getSize()));
    presets.loadPreset ("Damaged");
    EXPECT_EQ (presets.currentPresetName, "Damaged");
    EXPECT_NEAR (plain (processor, "ratio"), 8.5f, 1e-4f);
}
