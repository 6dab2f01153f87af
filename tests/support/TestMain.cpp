#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "update/UpdateChecker.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Tests never touch the real user's files: HOME and XDG_CONFIG_HOME point at a fresh folder.
    VeltraneTestEnvironment::isolateUserFolders();

    // The value tree state and the message manager need JUCE initialised.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();

    // Like the application: no update check may still be inside the networking library when the
    // process exits (the editors under test start checks of their own).
    UpdateChecker::shutDownChecks (5000);

    VeltraneTestEnvironment::removeUserFolders();
    return result;
}
