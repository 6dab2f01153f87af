/*
 * Checks, inside the running test binary, that the isolated home exists under /tmp, that HOME,
 * XDG_CONFIG_HOME and JUCE's "~" all resolve to it, and that the preset manager's folder lies
 * beneath its .config.
 */
#include "support/TestEnvironment.h"
#include "presets/VeltranePresetManager.h"

#include <gtest/gtest.h>

TEST (TestEnvironment, UserFoldersPointIntoTheTemporaryHome)
{
    const auto home = VeltraneTestEnvironment::homeFolder();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/veltrane-tests-"));

    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("HOME", {}), home.getFullPathName());
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}),
        home.getChildFile (".config").getFullPathName());
    // "~" resolving to the temporary home shows JUCE's own path expansion sees the changed HOME.
    EXPECT_EQ (juce::File ("~").getFullPathName(), home.getFullPathName());
}

TEST (TestEnvironment, PresetsFolderLiesInTheTemporaryHome)
{
    const auto home = VeltraneTestEnvironment::homeFolder();
    const auto folder = VeltranePresetManager::getPresetsFolder();

    EXPECT_EQ (folder, home.getChildFile (".config/Veltrane/Presets"));
    EXPECT_TRUE (folder.isAChildOf (home));
}
