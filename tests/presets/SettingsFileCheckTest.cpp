/*
 * Tests VeltraneSettingsFileCheck, which looks over the standalone settings file before the
 * framework reads it. problemWithText and problemWithFile return an empty string for text as
 * juce::PropertiesFile writes it. For damage they return a description. Damage covers bad memory
 * block text under filterState, deep nesting in the document or inside escaped values, document
 * types, too many elements, attributes or references, a wrong root, bytes that are not UTF-8, and
 * files over maximumBytes. checkAtStart moves a damaged file aside under a name from
 * damagedFileFor, returns false when it cannot, and removes only stale temporaries of the settings
 * file. All files live in a config folder below "outside".
 */
#include "PresetTestSupport.h"

#include "presets/VeltraneSettingsFileCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
// Hands the check the string's UTF-8 bytes and their count, the same form in which file contents
// reach it.
juce::String problemWith (const juce::String& text)
{
    return VeltraneSettingsFileCheck::problemWithText (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String settingsWith (const juce::String& values)
{
    // Wraps entries in the declaration and PROPERTIES root that juce::PropertiesFile writes.
    // Values must arrive already escaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

juce::String valueEntry (const juce::String& name, const juce::String& value)
{
    // Name and value go in as given, so escaped text such as "&lt;" stays escaped in the file.
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
}

juce::String nested (const juce::String& tag, int depth)
{
    // depth opening tags followed by depth closing tags: well formed, only deep.
    return juce::String::repeatedString ("<" + tag + ">", depth) + juce::String::repeatedString ("</" + tag + ">", depth);
}

/** The same nesting as text inside an attribute value. */
juce::String nestedEscaped (const juce::String& tag, int depth)
{
    // Each "<" and ">" is written as a reference, so the attribute holds plain text. Once
    // unescaped, the value reads as deeply nested XML.
    return juce::String::repeatedString ("&lt;" + tag + "&gt;", depth) + juce::String::repeatedString ("&lt;/" + tag + "&gt;", depth);
}
} // namespace

// The config folder sits inside "outside", so it lies under the temporary home and is removed by
// the base class's TearDown.
class SettingsFileCheck : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        // Created after the base SetUp has emptied "outside".
        configFolder = outside.getChildFile ("config");
        ASSERT_TRUE (configFolder.createDirectory().wasOk());
        settingsFile = configFolder.getChildFile ("Veltrane.settings");
    }

    /** A settings file as the framework's standalone wrapper writes it, with a real state. */
    juce::File writeRealSettings()
    {
        VeltraneAudioProcessor processor;
        // A built-in preset gives filterState a real state, not the defaults.
        processor.presetManager.loadPreset ("Factory/06 Keep the Peaks");

        juce::PropertiesFile::Options options;
        options.applicationName = "Veltrane";
        options.filenameSuffix = ".settings";
        juce::PropertiesFile settings (settingsFile, options);
        // Stored as memory block text (a size, a dot, then the encoded bytes), which is the form
        // the filterState rows below break.
        settings.setValue ("filterState", stateOf (processor).toBase64Encoding());
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        // "<", "&" and quotes in attribute text and in lastStateFile make the framework write
        // references, which the check must accept.
        setup.setAttribute ("audioOutputDeviceName", "Built-in <Audio> & \"Co\"");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("lastStateFile", "/home/user/a <b> & c.state");
        EXPECT_TRUE (settings.save());
        return settingsFile;
    }

    juce::File configFolder, settingsFile;
};

TEST_F (SettingsFileCheck, AcceptsDeviceNamesOutsideAscii)
{
    // The framework writes every character outside ASCII as a character reference, so a set-up
    // with Cyrillic device and MIDI input names holds thousands of them; it must not be moved aside.
    const juce::String cyrillic (juce::CharPointer_UTF8 ("\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb5\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9 "));
    juce::PropertiesFile::Options options;
    options.applicationName = "Veltrane";
    options.filenameSuffix = ".settings";
    juce::PropertiesFile settings (settingsFile, options);
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", juce::String::repeatedString (cyrillic, 30));
    setup.setAttribute ("audioInputDeviceName", juce::String::repeatedString (cyrillic, 30));
    // Sixteen MIDI inputs add more references on top of the two long device names.
    for (int i = 0; i < 16; ++i)
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", juce::String::repeatedString (cyrillic, 4) + juce::String (i));
    settings.setValue ("audioSetup", &setup);
    ASSERT_TRUE (settings.save());

    const auto text = textOf (settingsFile);
    // Removing each "&#" shortens the text by two, so this requires more than 1000 character
    // references.
    ASSERT_GT (text.length() - text.replace ("&#", "").length(), 2 * 1000);
    EXPECT_EQ (VeltraneSettingsFileCheck::problemWithFile (settingsFile), "");
}

TEST_F (SettingsFileCheck, AcceptsWhatTheFrameworkWritesAndNoFileAtAll)
{
    // No file at all is not a problem.
    EXPECT_EQ (VeltraneSettingsFileCheck::problemWithFile (settingsFile), "");

    writeRealSettings();
    ASSERT_TRUE (textOf (settingsFile).contains ("<DEVICESETUP"));
    EXPECT_EQ (VeltraneSettingsFileCheck::problemWithFile (settingsFile), "");

    // A sound file passes checkAtStart where it is: it stays, and no second file appears beside
    // it.
    EXPECT_TRUE (VeltraneSettingsFileCheck::checkAtStart (settingsFile));
    EXPECT_TRUE (settingsFile.existsAsFile());
    EXPECT_EQ (configFolder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // An empty file holds nothing to lose or to fear.
    EXPECT_EQ (problemWith (""), "");
}

TEST_F (SettingsFileCheck, RefusesEveryKindOfDamageThatStopsTheFramework)
{
    // 200,000 levels of nesting, written escaped inside a single attribute.
    const auto deepAudioSetup = nestedEscaped ("a", 200000);
    juce::String manyValues;
    // maximumElements values plus the PROPERTIES root, one value more than the accepted case at
    // the end.
    for (int i = 0; i < VeltraneSettingsFileCheck::maximumElements; ++i)
        manyValues << valueEntry ("v" + juce::String (i), "1");
    juce::String manyAttributes ("  <VALUE name=\"x\"");
    // maximumAttributes extra attributes on top of "name".
    for (int i = 0; i < VeltraneSettingsFileCheck::maximumAttributes; ++i)
        manyAttributes << " a" << i << "=\"\"";
    manyAttributes << "/>\n";

    struct Case
    {
        const char* label;
        juce::String text;
    };
    // The filterState rows break the size-dot-characters form in each way: a negative or huge
    // size, a size that disagrees with the characters, a character outside the alphabet, no size,
    // or an element instead of text.
    const Case cases[] = {
        { "filterState with a size of -1", settingsWith (valueEntry ("filterState", "-1.AAAA")) },
        { "filterState with a huge size", settingsWith (valueEntry ("filterState", "2000000000.AAAA")) },
        { "filterState shorter than its size", settingsWith (valueEntry ("filterState", "100.AAAA")) },
        { "filterState longer than its size", settingsWith (valueEntry ("filterState", "1.AAAAAAAAAAAA")) },
        { "filterState with a character outside the alphabet", settingsWith (valueEntry ("filterState", "3.AA*A")) },
        { "filterState without a size", settingsWith (valueEntry ("filterState", "AAAA")) },
        { "filterState as an element", settingsWith ("<VALUE name=\"filterState\"><X/></VALUE>") },
        { "a document nested 200,000 deep", "<PROPERTIES>" + nested ("VALUE", 200000) + "</PROPERTIES>" },
        { "an audioSetup value nested 200,000 deep", settingsWith (valueEntry ("audioSetup", deepAudioSetup)) },
        { "any value that reads as deep XML", settingsWith (valueEntry ("windowX", "  " + nestedEscaped ("b", 100))) },
        { "a value with a document type", settingsWith (valueEntry ("audioSetup", "&lt;!DOCTYPE a [&lt;!ENTITY x 'y'&gt;]&gt;&lt;a/&gt;")) },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY x \"y\">]>" + settingsWith ({}) },
        { "too many values", settingsWith (manyValues) },
        { "too many attributes", settingsWith (manyAttributes) },
        { "a value full of references (the parser copies it for each)", settingsWith (valueEntry ("lastStateFile", juce::String::repeatedString ("&amp;", VeltraneSettingsFileCheck::maximumReferences + 1))) },
        { "one long value with many references", settingsWith (valueEntry ("lastStateFile", juce::String::repeatedString ("&amp;x", 20000))) },
        { "another root", "<SETTINGS/>" },
        { "not XML", "PROP\x01\x02\x03" },
        { "unclosed", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_NE (problemWith (c.text), "");
    }

    // A std::string holds the raw byte 0xe9, which is not valid UTF-8 and would not survive as is
    // in a juce::String.
    const std::string latin1 = "<PROPERTIES><VALUE name=\"lastStateFile\" val=\"caf\xe9\"/></PROPERTIES>";
    EXPECT_NE (VeltraneSettingsFileCheck::problemWithText (latin1.data(), latin1.size()), "");

    // Just inside the limits is fine.
    juce::String fewerValues;
    // One value fewer than the refused row is accepted, so the boundary lies between these two
    // counts.
    for (int i = 0; i < VeltraneSettingsFileCheck::maximumElements - 1; ++i)
        fewerValues << valueEntry ("v" + juce::String (i), "1");
    EXPECT_EQ (problemWith (settingsWith (fewerValues)), "");
}

TEST_F (SettingsFileCheck, RefusesAFileLargerThanTheLimitWithoutReadingIt)
{
    // The value alone holds maximumBytes characters, so with the wrapper the file is larger than
    // the limit.
    juce::String padding (settingsWith (valueEntry ("x", juce::String::repeatedString ("p", (int) VeltraneSettingsFileCheck::maximumBytes))));
    ASSERT_TRUE (settingsFile.replaceWithText (padding));
    EXPECT_NE (VeltraneSettingsFileCheck::problemWithFile (settingsFile), "");
}

TEST_F (SettingsFileCheck, MemoryBlockTextIsAcceptedExactlyAsTheFrameworkWritesIt)
{
    // A fixed seed makes the random bytes the same on every run.
    juce::Random random (7);

    // Every size from 0 to 7 plus a few larger ones, so encoded texts of many lengths are covered.
    for (int size : { 0, 1, 2, 3, 4, 5, 6, 7, 100, 1001, 65536 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block ((size_t) size);
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);

        const auto text = block.toBase64Encoding();
        EXPECT_TRUE (VeltraneSettingsFileCheck::isMemoryBlockText (text));

        // One character more or fewer, a sign or a space: refused.
        EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText (text + "A"));
        // An empty block's text has no encoded character to drop.
        if (size > 0)
        {
            EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText (text.dropLastCharacters (1)));
        }
        EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText ("-" + text));
        EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText (" " + text));
    }

    // An empty string counts as memory block text. "-1." has a sign, "." has no size, and the last
    // size exceeds even an unsigned 64-bit integer.
    EXPECT_TRUE (VeltraneSettingsFileCheck::isMemoryBlockText (""));
    EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText ("-1."));
    EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText ("."));
    EXPECT_FALSE (VeltraneSettingsFileCheck::isMemoryBlockText ("99999999999999999999.A"));
}

TEST_F (SettingsFileCheck, ADamagedFileIsMovedAsideAndKept)
{
    const auto damaged = settingsWith (valueEntry ("filterState", "-1.AAAA"));
    ASSERT_TRUE (settingsFile.replaceWithText (damaged));
    const auto bytes = textOf (settingsFile);

    // checkAtStart returns true once the damaged file is moved aside, leaving no settings file for
    // the framework to read.
    EXPECT_TRUE (VeltraneSettingsFileCheck::checkAtStart (settingsFile));
    EXPECT_FALSE (settingsFile.exists());

    // Exactly one copy set aside, holding the original bytes.
    const auto aside = configFolder.findChildFiles (juce::File::findFiles, false, "Veltrane.settings.damaged-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (textOf (aside[0]), bytes);
    // The name has the fixed length of a date-and-time stamp, whatever the current moment is.
    EXPECT_EQ (aside[0].getFileName().length(), juce::String ("Veltrane.settings.damaged-20261213-044200").length());

    // The next damaged file in the same second does not replace the first.
    const auto when = juce::Time (2026, 11, 13, 4, 42, 0);
    // A fixed time gives a known name.
    const auto first = VeltraneSettingsFileCheck::damagedFileFor (settingsFile, when);
    EXPECT_EQ (first.getFileName(), "Veltrane.settings.damaged-20261213-044200");
    ASSERT_TRUE (first.replaceWithText ("earlier"));
    // With that name taken, the next call adds "-2" instead of overwriting the earlier copy.
    EXPECT_EQ (VeltraneSettingsFileCheck::damagedFileFor (settingsFile, when).getFileName(), "Veltrane.settings.damaged-20261213-044200-2");
}

TEST_F (SettingsFileCheck, ADamagedFileThatCannotBeMovedStopsTheStart)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may rename in a read-only folder";

    // "-1." is a negative size, so the file counts as damaged.
    ASSERT_TRUE (settingsFile.replaceWithText (settingsWith (valueEntry ("filterState", "-1."))));
    // Mode 0500 takes away write permission on the folder, so the file cannot be renamed.
    ASSERT_EQ (::chmod (configFolder.getFullPathName().toRawUTF8(), 0500), 0);
    EXPECT_FALSE (VeltraneSettingsFileCheck::checkAtStart (settingsFile));
    // Write permission comes back before the checks, so the folder can be removed afterwards.
    ASSERT_EQ (::chmod (configFolder.getFullPathName().toRawUTF8(), 0700), 0);
    // A start that fails leaves the damaged file where it was.
    EXPECT_TRUE (settingsFile.existsAsFile());
}

TEST_F (SettingsFileCheck, OnlyStaleTemporariesOfTheSettingsFileAreRemoved)
{
    struct Case
    {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    // Only "Veltrane_temp", hexadecimal digits and ".settings" count as a temporary. Of those, the
    // rows remove the hour-old ones and keep one 30 seconds old, so the age limit lies somewhere
    // between the two.
    const Case cases[] = {
        { "Veltrane_temp1a2b3c4d.settings", 3600, true },
        { "Veltrane_temp1a2b3c4d2.settings", 3600, true }, // the framework's second try
        { "Veltrane_temp99.settings", 30, false }, // a save may be under way
        { "Veltrane_tempnotes.settings", 3600, false }, // not hexadecimal: a user's file
        { "Veltrane_temp.settings", 3600, false },
        { "Other_temp1a2b.settings", 3600, false },
        { "Veltrane_temp1a2b.xml", 3600, false },
        { "Veltrane.settings", 3600, false },
    };

    for (const auto& c : cases)
    {
        const auto file = configFolder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES/>"));
        // Backdates each file by its row's age.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (c.ageSeconds)));
    }

    const auto target = outside.getChildFile ("linked.txt");
    ASSERT_TRUE (target.replaceWithText ("user data"));
    const auto link = configFolder.getChildFile ("Veltrane_tempabc.settings");
    // A link named like a stale temporary, pointing at a user's file outside.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (VeltraneSettingsFileCheck::checkAtStart (settingsFile));

    for (const auto& c : cases)
        EXPECT_EQ (configFolder.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;
    // The link survives and its target is untouched.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (target.existsAsFile());
}
