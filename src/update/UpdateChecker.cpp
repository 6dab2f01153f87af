#include "update/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

#ifndef VELTRANE_UPDATE_SERVER
    #error "VELTRANE_UPDATE_SERVER (the update server's base address) is set by the build"
#endif

namespace
{
/** The checks in flight: how many threads are still working, and the streams they are reading, so
    that shutting down can cancel them and wait. Never destroyed: a thread may still use it while the
    process exits after a shut-down that timed out. */
struct RunningChecks
{
    std::mutex lock;
    std::condition_variable finished;
    int count = 0;
    bool closed = false; // shut down for good: no new check does anything
    bool cancelling = false; // checks are being cancelled: none may start its connection now
    std::set<juce::WebInputStream*> streams;
};

RunningChecks& runningChecks()
{
    static auto* checks = new RunningChecks();
    return *checks;
}

/** Registers a stream for cancellation while it lives; false once checks are shut down. */
class StreamRegistration
{
public:
    explicit StreamRegistration (juce::WebInputStream& s)
        : stream (s)
    {
        auto& checks = runningChecks();
        const std::lock_guard<std::mutex> guard (checks.lock);
        registered = ! (checks.closed || checks.cancelling);
        if (registered)
            checks.streams.insert (&stream);
    }

    ~StreamRegistration()
    {
        auto& checks = runningChecks();
        const std::lock_guard<std::mutex> guard (checks.lock);
        checks.streams.erase (&stream);
    }

    bool isRegistered() const { return registered; }

    /** True when the stream was cancelled or broke off (its read may have ended early). Asked under
        the lock under which streams are cancelled. */
    bool wasCancelled() const
    {
        const std::lock_guard<std::mutex> guard (runningChecks().lock);
        return stream.isError();
    }

private:
    juce::WebInputStream& stream;
    bool registered = false;
};
} // namespace

UpdateChecker::UpdateChecker (juce::String versionFileUrl)
    : versionUrl (std::move (versionFileUrl))
{
}

void UpdateChecker::checkForUpdate (std::function<void (bool, juce::String)> onResult)
{
    // The thread gets its own copies: it never touches the checker or the editor, which may be gone
    // long before it finishes. Nobody waits for it; it deletes itself when done.
    auto& checks = runningChecks();
    {
        const std::lock_guard<std::mutex> guard (checks.lock);
        if (checks.closed)
            return;
        ++checks.count;
    }

    const auto checkFinished = []
    {
        auto& running = runningChecks();
        {
            const std::lock_guard<std::mutex> guard (running.lock);
            --running.count;
        }
        running.finished.notify_all();
    };

    auto check = [address = versionUrl, callback = std::move (onResult), checkFinished]
    {
        const auto newer = fetchNewerVersion (address);

        // Without a message manager (the application is shutting down) the post fails and the
        // result is dropped.
        if (newer.isNotEmpty() && callback != nullptr)
            juce::MessageManager::callAsync ([callback, newer]
                { callback (true, newer); });

        checkFinished();
    };

    // Should no thread be available, there is simply no check: it fails silently like any other.
    if (! juce::Thread::launch (std::move (check)))
        checkFinished();
}

namespace
{
bool cancelAndWait (bool closeForGood, int maxWaitMs)
{
    auto& checks = runningChecks();
    std::unique_lock<std::mutex> guard (checks.lock);
    checks.closed = checks.closed || closeForGood;
    checks.cancelling = true;

    for (auto* stream : checks.streams)
        stream->cancel();

    const bool finished = checks.finished.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, maxWaitMs)), [&checks]
        { return checks.count == 0; });

    checks.cancelling = false;
    return finished;
}
} // namespace

bool UpdateChecker::shutDownChecks (int maxWaitMs)
{
    return cancelAndWait (true, maxWaitMs);
}

bool UpdateChecker::cancelRunningChecks (int maxWaitMs)
{
    return cancelAndWait (false, maxWaitMs);
}

int UpdateChecker::numRunningChecks()
{
    auto& checks = runningChecks();
    const std::lock_guard<std::mutex> guard (checks.lock);
    return checks.count;
}

std::vector<int> UpdateChecker::linkVersions (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".", "");

    std::vector<int> fields;
    fields.reserve ((size_t) tokens.size());

    for (const auto& token : tokens)
    {
        // strtol gives a long; a field beyond int's range is clamped rather than wrapped, so that a
        // huge number cannot turn into a small or negative one.
        const long value = std::strtol (token.toRawUTF8(), nullptr, 10);
        fields.push_back ((int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value));
    }

    return fields;
}

bool UpdateChecker::isNewerVersion (const juce::String& latest, const juce::String& installed)
{
    const auto latestFields = linkVersions (latest);
    const auto installedFields = linkVersions (installed);
    const auto length = std::max (latestFields.size(), installedFields.size());

    for (size_t i = 0; i < length; ++i)
    {
        const int a = i < latestFields.size() ? latestFields[i] : 0;
        const int b = i < installedFields.size() ? installedFields[i] : 0;
        if (a != b)
            return a > b;
    }

    return false;
}

juce::String UpdateChecker::fetchNewerVersion (const juce::String& versionFileUrl)
{
    // A changing query value keeps caches from answering in place of the server.
    juce::Random random;
    const auto url = juce::URL (versionFileUrl).withParameter ("r", juce::String (random.nextInt()));

    // The stream is made and connected here rather than by URL::createInputStream, so that it can
    // be cancelled from another thread while it connects or reads (shutDownChecks).
    juce::WebInputStream webStream (url, false);
    webStream.withConnectionTimeout (3000).withNumRedirectsToFollow (5).withCustomRequestCommand ("GET");

    const StreamRegistration registration (webStream);
    if (! registration.isRegistered())
        return {};

    // The status is checked so that an error page ("404 Not Found", "503 Service Unavailable") is
    // a failed check rather than a version number that announces a release.
    const bool connected = webStream.connect (nullptr);
    const int statusCode = webStream.getStatusCode();
    if (! connected || webStream.isError() || statusCode < 200 || statusCode > 299)
        return {};

    // At most maxAnswerBytes of the body: a longer answer (announced or sent) is a failed check, so
    // a broken or hostile server cannot make the application read without end.
    if (webStream.getTotalLength() > maxAnswerBytes)
        return {};

    juce::MemoryBlock body;
    char buffer[1024];
    for (;;)
    {
        const int bytesRead = webStream.read (buffer, (int) sizeof (buffer));
        if (bytesRead <= 0)
            break;
        if (body.getSize() + (size_t) bytesRead > (size_t) maxAnswerBytes)
            return {};
        body.append (buffer, (size_t) bytesRead);
    }

    // A cancelled read ends early: what arrived is not the whole answer.
    if (registration.wasCancelled())
        return {};

    const auto latest = juce::String::createStringFromData (body.getData(), (int) body.getSize()).trim();
    if (latest.isEmpty() || ! isNewerVersion (latest, installedVersion))
        return {};

    return latest;
}

juce::String UpdateChecker::addressOnServer (const juce::String& server, const juce::String& path)
{
    return server.trimCharactersAtEnd ("/") + path;
}

juce::String UpdateChecker::serverAddress()
{
    return juce::String (VELTRANE_UPDATE_SERVER).trimCharactersAtEnd ("/");
}

juce::String UpdateChecker::versionFileAddress()
{
    return addressOnServer (serverAddress(), "/veltrane/latest_version.txt");
}

juce::String UpdateChecker::downloadPageAddress()
{
    return addressOnServer (serverAddress(), "/veltrane/releases");
}
