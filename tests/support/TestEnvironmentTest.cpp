#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (TestEnvironment, UserFoldersPointIntoTheTemporaryHome)
{
    const auto home = VeltraneTestEnvironment::homeFolder();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/veltrane-tests-"));

    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("HOME", {}), home.getFullPathName());
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}),
        home.getChildFile (".config").getFullPathName());
    EXPECT_EQ (juce::File ("~").getFullPathName(), home.getFullPathName());
}
