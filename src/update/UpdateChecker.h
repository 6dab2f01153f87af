#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    Asks the maker's update server, in the background, for the number of the latest release, and
    reports a release newer than the installed one.

    The editor holds one as its member `updateChecker`, built with the version file's address
    (versionFileAddress()), and calls checkForUpdate() once at the end of its constructor with a
    callback that reaches the editor only through a juce::Component::SafePointer.

    Threads: checkForUpdate() is called on the message thread and returns at once. The check runs on a
    detached thread of its own (juce::Thread::launch) that works only on its copies of the address and
    the callback, and nobody waits for it: it may outlive the checker and the editor. Its time is
    bounded: the connection and any stall of the answer time out after 3 s, and at most 4 KiB of body
    are read. A newer version is handed to the message thread with juce::MessageManager::callAsync,
    where the callback runs; when there is nothing newer or the check fails, nothing is called (the
    background thread then destroys its copy of the callback, so it must hold nothing that has to be
    destroyed on the message thread; a SafePointer is fine).

    A process must not exit while a check is inside the networking library (its exit handlers tear
    down the TLS library under the running thread, which crashes), nor may a plug-in library be
    unloaded under it: the application calls shutDownChecks() when it shuts down, and the last
    processor to go calls cancelRunningChecks(); both cancel the checks still running and wait.
*/
class UpdateChecker
{
public:
    UpdateChecker() = default;
    explicit UpdateChecker (juce::String versionFileUrl);

    /** Starts the check on a background thread and returns at once. onResult is called at most once,
        on the message thread, with true and the newer version's text; never when there is no newer
        release or the check fails. */
    void checkForUpdate (std::function<void (bool, juce::String)> onResult);

    /** The address of the version file, as given by the editor. */
    juce::String versionUrl;

    //==============================================================================
    /** Splits a version text at every "." (empty fields stay, an empty text has none) and reads each
        field as a decimal integer the way strtol does: leading white space and a sign are accepted,
        digits are read up to the first other character, no digits give 0. Values beyond the range of
        an int are clamped to it. */
    static std::vector<int> linkVersions (const juce::String& text);

    /** True when the latest version's fields, compared from the first with missing fields as 0, are
        greater than the installed version's at the first field where they differ. */
    static bool isNewerVersion (const juce::String& latest, const juce::String& installed);

    /** The body of the check, synchronously on the calling thread: fetches the version file from the
        address with a random "r" query value and returns its trimmed text when it names a newer
        version than installedVersion, otherwise (also on any failure) an empty string. Failures: no
        connection, a time-out, an answer whose status is not 2xx, an answer longer than
        maxAnswerBytes, an empty answer. */
    static juce::String fetchNewerVersion (const juce::String& versionFileUrl);

    /** Cancels every check still running, waits until their threads are out of the networking code
        (at most maxWaitMs), and makes checks started afterwards do nothing. Called once, on the
        message thread, when the application shuts down; a cancelled check reports nothing. Returns
        false when a check was still running when the time was up. */
    static bool shutDownChecks (int maxWaitMs);

    /** Cancels every check still running and waits until their threads are out of the networking
        code (at most maxWaitMs); later checks run as usual. Called when the last processor goes (a
        plug-in host unloads the library or exits). Returns false when a check was still running
        when the time was up. */
    static bool cancelRunningChecks (int maxWaitMs);

    /** The number of checks whose threads have not finished their work yet. */
    static int numRunningChecks();

    /** The installed version, compared with the server's: the project's version, set once in the
        build (CMakeLists.txt) for the plug-ins, the application and this check alike. */
    static constexpr const char* installedVersion = VELTRANE_VERSION_STRING;

    /** A version file answer longer than this (in bytes) counts as a failed check. */
    static constexpr int maxAnswerBytes = 4096;

    //==============================================================================
    /** The update server's base address, a build setting (VELTRANE_UPDATE_SERVER), without a
        trailing slash. */
    static juce::String serverAddress();

    /** The version file on the update server: path "/veltrane/latest_version.txt". */
    static juce::String versionFileAddress();

    /** The download page on the update server: path "/veltrane/releases". */
    static juce::String downloadPageAddress();

    /** A path on a server's base address; trailing slashes of the base are dropped. */
    static juce::String addressOnServer (const juce::String& server, const juce::String& path);
};
