/*
 * Tests that preset names are checked before any file is touched. isWellFormedName decides which
 * names are relative paths that stay below the presets folder. The preset manager's fileFor,
 * isUsablePresetName, loadPreset and savePreset must refuse every other name without reading or
 * writing anything. Further cases plant symbolic links, make the presets folder itself a link,
 * block or lock the target, cut a write short with a file size limit, and put a named pipe in a
 * preset's place. Each case checks that the current name, the modified mark, the parameter values
 * and every file outside stay as they were. The fixture tests start from the empty presets folder
 * and the "outside" folder that PresetFolderTest prepares.
 */
#include "PresetTestSupport.h"

#include "presets/VeltranePresetFiles.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
/** Every file and folder below a folder with its content, to show that nothing changed. */
std::map<juce::String, juce::String> snapshot (const juce::File& root)
{
    // Maps each path relative to root to a value: its text for a file, "<folder>" for a folder, or
    // "-> " and the target for a symbolic link. A rewritten file, a new entry or a retargeted link
    // therefore each change the map.
    std::map<juce::String, juce::String> result;
    // Links are listed but not walked into, so a link back into the tree cannot make the walk
    // endless, and a link is compared by its target's path, not by that target's content.
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        result[f.getRelativePathFrom (root)] = f.isSymbolicLink() ? "-> " + f.getLinkedTarget().getFullPathName()
                                               : f.isDirectory()  ? juce::String ("<folder>")
                                                                  : textOf (f);
    return result;
}

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}
} // namespace

TEST (PresetNames, WellFormedNamesAreRelativePathsThatStayBelow)
{
    // Leading and trailing spaces, dots anywhere in a component other than a lone "." or "..",
    // characters outside ASCII and shell or XML punctuation are all allowed. A component of 251
    // characters passes while 252 is refused below, and 201 short components, 401 characters in
    // all, still pass.
    const juce::String accepted[] = {
        "Lead",
        "Bass/Warm",
        "Bass/Deep/Sub",
        "a b/c d",
        " Spaced ",
        ".hidden",
        "x..y",
        "..dots",
        "dots..",
        juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9/\xc3\x9c"
                                              "n\xc3\xaf"
                                              "c\xc3\xb8"
                                              "d\xc3\xa9 \xe2\x98\x83")),
        "semi;colon & <angle> \"quotes\"",
        "Default",
        repeated ("a", 251),
        repeated ("b/", 200) + "c",
    };

    for (const auto& name : accepted)
        EXPECT_TRUE (VeltranePresetFiles::isWellFormedName (name)) << name;

    // Refused are the empty name, absolute and "~" forms, any "." or ".." component, and empty
    // components from doubled, leading or trailing slashes. Backslashes, control characters
    // including 0x7f and 0x85, and over-long components are refused too.
    const juce::String refused[] = {
        "",
        "/",
        "/etc/passwd",
        "~",
        "~/x",
        "~root/x",
        "..",
        ".",
        "../x",
        "../../.bashrc",
        "a/../../x",
        "a/..",
        "./a",
        "a/./b",
        "a//b",
        "a/",
        "Bass/Warm/",
        "a\\b",
        "..\\..\\x",
        juce::String ("a") + juce::String::charToString (1) + "b",
        "line\nbreak",
        "tab\tname",
        juce::String ("del") + juce::String::charToString (0x7f),
        juce::String ("c1") + juce::String::charToString (0x85),
        repeated ("a", 252),
        repeated ("a", 256) + "/b",
        repeated ("abcdefgh/", 460),
    };

    for (const auto& name : refused)
        EXPECT_FALSE (VeltranePresetFiles::isWellFormedName (name)) << name.substring (0, 40);
}

class PresetNameSafety : public PresetFolderTest
{
};

TEST_F (PresetNameSafety, NamesThatLeaveTheFolderTouchNothingOutside)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;

    // A valid preset outside the folder, which a load through an escaping name would apply.
    writePreset (outside.getChildFile ("victim.xml"), { { "ratio", 19.0f } });
    // An absolute path to the victim, written without ".xml" as the other names are.
    const auto victimPath = outside.getChildFile ("victim").getFullPathName();
    // Taken before anything runs, so the comparison at the end covers both the presets folder and
    // "outside".
    const auto homeBefore = snapshot (home);

    // A built-in preset followed by a change to "knee" gives a known name, known values and a set
    // modified mark. A refused load or save must leave all three alone.
    presets.loadPreset ("Factory/05 Single Noise Gate");
    setPlain (processor, "knee", 9.9f);
    const auto values = allValues (processor);

    // Relative climbs, absolute paths and "~" forms, each aimed both at an existing preset and at
    // one not yet there, plus a control character and a trailing slash.
    const juce::String hostile[] = {
        "../../../outside/victim",
        "Bass/../../../../outside/victim",
        victimPath,
        "~/outside/victim",
        "../../../outside/new",
        "~/outside/new",
        outside.getChildFile ("new").getFullPathName(),
        juce::String ("a") + juce::String::charToString (2),
        "Trailing/",
    };

    for (const auto& name : hostile)
    {
        SCOPED_TRACE (name);
        // An empty File is how fileFor reports a refused name.
        EXPECT_EQ (presets.fileFor (name), juce::File());
        EXPECT_FALSE (presets.isUsablePresetName (name));

        // Neither call returns a result. The checks below show that neither applied the victim's
        // ratio of 19 nor cleared the modified mark.
        presets.loadPreset (name);
        presets.savePreset (name);

        EXPECT_EQ (presets.currentPresetName, "Factory/05 Single Noise Gate");
        EXPECT_EQ (allValues (processor), values);
        EXPECT_TRUE (presets.isDirty());
    }

    auto homeAfter = snapshot (home);
    EXPECT_EQ (homeAfter, homeBefore);
}

TEST_F (PresetNameSafety, SymbolicLinksInsideTheFolderMayNotLeadOut)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;

    writePreset (outside.getChildFile ("victim.xml"), { { "ratio", 19.0f } });
    // Bass/Warm holds a ratio of 4, so a load through the Alias link can be told apart from the
    // defaults.
    writePreset (presetFile ("Bass/Warm"), { { "ratio", 4.0f } });

    // createSymbolicLink takes the link's path and an overwrite flag. In order, these make a
    // folder link leading out, a file link leading out, links to a file and to a folder that do
    // not exist, a folder link that stays inside, and a link from inside the folder to the folder
    // itself.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Link"), true));
    ASSERT_TRUE (outside.getChildFile ("victim.xml").createSymbolicLink (presetFile ("evil"), true));
    ASSERT_TRUE (outside.getChildFile ("missing.xml").createSymbolicLink (presetFile ("dangling"), true));
    ASSERT_TRUE (outside.getChildFile ("missing").createSymbolicLink (folder.getChildFile ("Gone"), true));
    ASSERT_TRUE (folder.getChildFile ("Bass").createSymbolicLink (folder.getChildFile ("Alias"), true));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Loop"), true));

    const auto outsideBefore = snapshot (outside);
    const auto values = allValues (processor);

    // Each name either resolves outside through a link or lands on a missing target. Nothing may
    // be loaded, and the name stays "Default" after both the load and the save.
    for (const auto* name : { "Link/victim", "evil", "dangling", "Link/new", "Gone/new" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (presets.fileFor (name), juce::File());

        presets.loadPreset (name);
        EXPECT_EQ (allValues (processor), values);
        EXPECT_EQ (presets.currentPresetName, "Default");

        presets.savePreset (name);
        EXPECT_EQ (presets.currentPresetName, "Default");
    }

    EXPECT_EQ (snapshot (outside), outsideBefore);
    // The save through "evil" must not replace the link with a regular file either.
    EXPECT_TRUE (presetFile ("evil").isSymbolicLink());

    // Links that stay inside are fine; the listing does not follow links to folders (so the loop
    // ends) and leaves out what resolves outside.
    EXPECT_EQ (presets.fileFor ("Alias/Warm"), presetFile ("Alias/Warm"));
    // Loop points at the presets folder itself, so Loop/Bass/Warm resolves inside and is allowed.
    EXPECT_EQ (presets.fileFor ("Loop/Bass/Warm"), presetFile ("Loop/Bass/Warm"));
    presets.loadPreset ("Alias/Warm");
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 4.0f);

    const auto listed = presets.getAvailablePresets();
    EXPECT_TRUE (listed.contains ("Bass/Warm"));
    EXPECT_FALSE (listed.contains ("evil"));
    EXPECT_FALSE (listed.contains ("dangling"));
    EXPECT_FALSE (listed.contains ("Link/victim"));
    // An exact count, so any extra entry, such as a name reached through Alias or Loop, fails the
    // test.
    EXPECT_EQ (listed.size(), 11);
}

TEST_F (PresetNameSafety, APresetsFolderThatIsItselfALinkWorks)
{
    // The real folder lives in the temporary home, and the presets folder's path becomes a link to
    // it.
    const auto real = home.getChildFile ("synced-presets");
    real.deleteRecursively();
    ASSERT_TRUE (real.createDirectory().wasOk());
    // Only the parent is created, because the presets folder's own path must stay free for the
    // link.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (real.createSymbolicLink (folder, true));

    VeltraneAudioProcessor processor;
    setPlain (processor, "makeup", 12.0f);
    // The save must go through the link rather than be refused as a path that leads out.
    processor.presetManager.savePreset ("Bass/Warm");

    EXPECT_TRUE (real.getChildFile ("Bass/Warm.xml").existsAsFile());
    EXPECT_TRUE (processor.presetManager.getAvailablePresets().contains ("Bass/Warm"));

    // deleteFile removes only the link; the folder it pointed to is removed separately after it.
    folder.deleteFile();
    real.deleteRecursively();
}

TEST_F (PresetNameSafety, AFailedSaveKeepsTheNameAndTheModifiedMark)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.loadPreset ("Factory/02 Dual Gnarly Compression");
    // Changing a value after the load sets the modified mark, which a failed save must keep.
    setPlain (processor, "ratio", 3.3f);
    ASSERT_TRUE (presets.isDirty());

    // A folder in the file's place, and a file in a folder's place.
    ASSERT_TRUE (presetFile ("Lead").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Bass").replaceWithText ("not a folder"));

    // Each save fails on its obstacle: a folder named Lead.xml where the file belongs, or a
    // regular file named Bass where Bass/Warm needs a folder.
    for (const auto* name : { "Lead", "Bass/Warm" })
    {
        presets.savePreset (name);
        EXPECT_EQ (presets.currentPresetName, "Factory/02 Dual Gnarly Compression") << name;
        EXPECT_TRUE (presets.isDirty()) << name;
    }

    // Neither obstacle may be removed or overwritten to make room.
    EXPECT_TRUE (presetFile ("Lead").isDirectory());
    EXPECT_EQ (textOf (folder.getChildFile ("Bass")), "not a folder");
}

TEST_F (PresetNameSafety, AReadOnlyFolderKeepsTheNameAndTheModifiedMark)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";

    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    setPlain (processor, "ratio", 3.3f);
    // With the folder read-only the Lead file cannot be created, so the save fails and "Default"
    // stays current.
    ASSERT_TRUE (folder.setReadOnly (true));

    presets.savePreset ("Lead");
    EXPECT_EQ (presets.currentPresetName, "Default");
    EXPECT_TRUE (presets.isDirty());
    EXPECT_FALSE (presetFile ("Lead").exists());
}

TEST_F (PresetNameSafety, AWriteThatFailsMidwayLeavesTheOldFileWhole)
{
    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.savePreset ("Lead");
    const auto good = textOf (presetFile ("Lead"));
    // The saved file is longer than 600 bytes, so a limit of 300 stops a rewrite of the same kind
    // part of the way through.
    ASSERT_GT (good.length(), 600);

    setUnusualValues (processor);

    // Limit the size of any file this process writes, so the write stops part of the way through.
    rlimit previous {};
    // The old limit is kept so it can be put back right after the save.
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 300;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    // This save must fail; the checks below show what it left behind.
    presets.savePreset ("Lead");

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    // The old text byte for byte, the name still Lead and the mark still set.
    EXPECT_EQ (textOf (presetFile ("Lead")), good);
    EXPECT_EQ (presets.currentPresetName, "Lead");
    EXPECT_TRUE (presets.isDirty());
    // Exactly one entry in the presets folder, so no half-written or temporary file is left beside
    // Lead.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);

    // Without the limit the same save goes through.
    presets.savePreset ("Lead");
    EXPECT_NE (textOf (presetFile ("Lead")), good);
    EXPECT_FALSE (presets.isDirty());
}

TEST_F (PresetNameSafety, APipeInAPresetsPlaceDoesNotBlock)
{
    VeltraneAudioProcessor processor;
    // mkfifo makes a named pipe where Pipe.xml would be. Opening a pipe for reading waits for a
    // writer, so a load that opened it blindly would hang here.
    ASSERT_EQ (::mkfifo (presetFile ("Pipe").getFullPathName().toRawUTF8(), 0600), 0);

    processor.presetManager.loadPreset ("Pipe");
    // The pipe is not loaded, so "Default" stays current.
    EXPECT_EQ (processor.presetManager.currentPresetName, "Default");
}
