#include "PresetTestSupport.h"

#include "presets/VeltranePresetFiles.h"
#include "presets/VeltranePresetLister.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
/** Waits, without a message loop (the lister needs none), until the condition holds. */
bool waitUntil (const std::function<bool()>& condition, int maxMilliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (10);
    }

    return true;
}

juce::StringArray userNamesOf (const juce::File& folder, bool removeStale = false)
{
    return VeltranePresetLister::searchFolder (folder, {}, removeStale).names;
}

void touchOld (const juce::File& file, int secondsAgo)
{
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (secondsAgo)));
}
} // namespace

class PresetLister : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }
};

TEST_F (PresetLister, TheSearchStopsAtItsDepthBound)
{
    juce::String deep;
    for (int level = 1; level <= VeltranePresetLister::maximumDepth + 2; ++level)
    {
        deep << "d" << level << "/";
        writePreset (presetFile (deep + "at" + juce::String (level)), {});
    }

    const auto names = userNamesOf (folder);

    // Files at level n lie n folders below the presets folder.
    EXPECT_EQ (names.size(), VeltranePresetLister::maximumDepth);
    EXPECT_TRUE (names.contains ("d1/at1"));
    EXPECT_FALSE (names.joinIntoString (",").contains ("at" + juce::String (VeltranePresetLister::maximumDepth + 1)));
}

TEST_F (PresetLister, TheSearchEndsAtOnceWhenAskedToStop)
{
    for (int i = 0; i < 50; ++i)
        writePreset (presetFile ("Many/P" + juce::String (i)), {});

    int asked = 0;
    const auto result = VeltranePresetLister::searchFolder (
        folder,
        [&asked]
        { return ++asked > 5; },
        false);

    EXPECT_FALSE (result.finished);
    EXPECT_LE (result.entriesExamined, 5);
    EXPECT_EQ (asked, 6);

    const auto whole = VeltranePresetLister::searchFolder (folder, {}, false);
    EXPECT_TRUE (whole.finished);
    EXPECT_EQ (whole.names.size(), 50);
    EXPECT_EQ (whole.folders.size(), 2u);
}

TEST_F (PresetLister, TheBackgroundListFollowsTheFolderWithoutSearchingWhenNothingChanged)
{
    writePreset (presetFile ("First"), {});
    VeltraneAudioProcessor processor;
    VeltranePresetLister lister (processor.presetManager);

    ASSERT_TRUE (lister.waitForFirstList (5000));
    EXPECT_TRUE (lister.getPresets().contains ("First"));
    EXPECT_EQ (lister.getPresets(), processor.presetManager.getAvailablePresets());

    // Nothing changes: a second passes without another search (the editor used to search on
    // every 33 ms tick).
    ASSERT_TRUE (waitUntil ([&lister]
        { return lister.getNumBackgroundSearches() >= 1; }));
    const auto searches = lister.getNumBackgroundSearches();
    juce::Thread::sleep (1000);
    EXPECT_EQ (lister.getNumBackgroundSearches(), searches);

    // Files written, renamed and removed behind its back show within a fraction of a second,
    // also in a new subfolder.
    const auto number = lister.getListNumber();
    writePreset (presetFile ("Sub/Second"), {});
    EXPECT_TRUE (waitUntil ([&lister]
        { return lister.getPresets().contains ("Sub/Second"); }));
    EXPECT_NE (lister.getListNumber(), number);

    ASSERT_TRUE (presetFile ("Sub/Second").moveFileTo (presetFile ("Sub/Third")));
    EXPECT_TRUE (waitUntil ([&lister]
        { return lister.getPresets().contains ("Sub/Third") && ! lister.getPresets().contains ("Sub/Second"); }));

    ASSERT_TRUE (presetFile ("First").deleteFile());
    EXPECT_TRUE (waitUntil ([&lister]
        { return ! lister.getPresets().contains ("First"); }));
    EXPECT_EQ (lister.getPresets(), processor.presetManager.getAvailablePresets());
}

TEST_F (PresetLister, ChangesTheCallerMakesShowAtOnce)
{
    VeltraneAudioProcessor processor;
    VeltranePresetLister lister (processor.presetManager);
    ASSERT_TRUE (lister.waitForFirstList (5000));

    processor.presetManager.savePreset ("Mine");
    lister.presetAdded ("Mine");
    EXPECT_TRUE (lister.getPresets().contains ("Mine"));
    EXPECT_EQ (lister.getPresets(), processor.presetManager.getAvailablePresets());

    // A name equal to a listed one ignoring case is not listed twice; a built-in name stays.
    lister.presetAdded ("MINE");
    EXPECT_EQ (lister.getPresets().size(), processor.presetManager.getAvailablePresets().size());
    lister.presetRemoved ("Factory/08 Hard limiter");
    EXPECT_TRUE (lister.getPresets().contains ("Factory/08 Hard limiter"));

    ASSERT_TRUE (presetFile ("Mine").deleteFile());
    lister.presetRemoved ("Mine");
    EXPECT_FALSE (lister.getPresets().contains ("Mine"));

    // refreshNow sees what was written behind its back.
    writePreset (presetFile ("Behind"), {});
    lister.refreshNow();
    EXPECT_TRUE (lister.getPresets().contains ("Behind"));
}

TEST_F (PresetLister, StopsPromptlyInTheMiddleOfAHugeSearch)
{
    // The presets folder as a link to the root of the file system: the search is long.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_EQ (::symlink ("/", folder.getFullPathName().toRawUTF8()), 0);

    VeltraneAudioProcessor processor;
    for (int delayMs : { 0, 50, 300 })
    {
        SCOPED_TRACE (delayMs);
        auto lister = std::make_unique<VeltranePresetLister> (processor.presetManager);
        juce::Thread::sleep (delayMs);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        lister = nullptr;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    }

    ASSERT_EQ (::unlink (folder.getFullPathName().toRawUTF8()), 0);
}

TEST_F (PresetLister, StaleTemporariesOfInterruptedSavesAreRemoved)
{
    struct Case
    {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        { ".veltrane-0123456789abcdef.tmp", 3600, true },
        { "Sub/.veltrane-5f.tmp", 3600, true },
        { ".veltrane-0123456789abcdef0.tmp", 3600, false }, // too many digits: not ours
        { ".veltrane-notes.tmp", 3600, false }, // a user's file
        { ".veltrane-ABCD.tmp", 3600, false }, // upper case: not ours
        { "veltrane-1234.tmp", 3600, false },
        { ".veltrane-00aa.tmp", 10, false }, // a save may be under way
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("partial"));
        touchOld (file, c.ageSeconds);
    }

    // A link with our naming to a file elsewhere: neither it nor its target is touched.
    const auto target = outside.getChildFile ("kept.txt");
    ASSERT_TRUE (target.replaceWithText ("user data"));
    const auto link = folder.getChildFile (".veltrane-1111.tmp");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // A plain search for the list removes nothing.
    userNamesOf (folder, false);
    for (const auto& c : cases)
        EXPECT_TRUE (folder.getChildFile (c.name).existsAsFile()) << c.name;

    userNamesOf (folder, true);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (target.existsAsFile());
}
