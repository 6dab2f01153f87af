/*
 * Gives the test run its own home folder: isolateUserFolders makes a fresh folder under /tmp with
 * mkdtemp, points HOME and XDG_CONFIG_HOME into it and records it in a function-local static,
 * which homeFolder returns and removeUserFolders deletes and resets; removal does nothing before
 * isolation or a second time.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

namespace
{
juce::File& isolatedHome()
{
    static juce::File folder;
    return folder;
}
} // namespace

void VeltraneTestEnvironment::isolateUserFolders()
{
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array, not
    // a string literal.
    char pattern[] = "/tmp/veltrane-tests-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        throw std::runtime_error ("cannot create a temporary home folder for the tests");

    const juce::File home (juce::String (made) + "/home");
    const auto config = home.getChildFile (".config");
    config.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    isolatedHome() = home;
}

juce::File VeltraneTestEnvironment::homeFolder()
{
    return isolatedHome();
}

void VeltraneTestEnvironment::removeUserFolders()
{
    const auto home = isolatedHome();
    if (home == juce::File())
        return;

    // The folder mkdtemp made holds the home folder.
    const auto made = home.getParentDirectory();
    if (! made.getFileName().startsWith ("veltrane-tests-"))
        return;

    made.setReadOnly (false, true);
    made.deleteRecursively();
    isolatedHome() = juce::File();
}
