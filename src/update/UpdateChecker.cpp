#include "update/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <cstdlib>

#ifndef VELTRANE_UPDATE_SERVER
    #error "VELTRANE_UPDATE_SERVER (the update server's base address) is set by the build"
#endif

UpdateChecker::UpdateChecker (juce::String versionFileUrl)
    : versionUrl (std::move (versionFileUrl))
{
}

void UpdateChecker::checkForUpdate (std::function<void (bool, juce::String)> onResult)
{
    // The thread gets its own copies: it never touches the checker or the editor, which may be gone
    // long before it finishes. Nobody waits for it; it deletes itself when done.
    auto check = [address = versionUrl, callback = std::move (onResult)]
    {
        const auto newer = fetchNewerVersion (address);
        if (newer.isEmpty() || callback == nullptr)
            return;

        // Without a message manager (the application is shutting down) the post fails and the
        // result is dropped.
        juce::MessageManager::callAsync ([callback, newer]
            { callback (true, newer); });
    };

    // Should no thread be available, there is simply no check: it fails silently like any other.
    juce::Thread::launch (std::move (check));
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

    // The status is asked for so that an error page ("404 Not Found", "503 Service Unavailable")
    // is a failed check rather than a version number that announces a release.
    int statusCode = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (3000)
                             .withNumRedirectsToFollow (5)
                             .withHttpRequestCmd ("GET")
                             .withStatusCode (&statusCode);

    const auto stream = url.createInputStream (options);
    if (stream == nullptr || statusCode < 200 || statusCode > 299)
        return {};

    // At most maxAnswerBytes of the body: a longer answer (announced or sent) is a failed check, so
    // a broken or hostile server cannot make the application read without end.
    if (stream->getTotalLength() > maxAnswerBytes)
        return {};

    juce::MemoryBlock body;
    char buffer[1024];
    for (;;)
    {
        const int bytesRead = stream->read (buffer, (int) sizeof (buffer));
        if (bytesRead <= 0)
            break;
        if (body.getSize() + (size_t) bytesRead > (size_t) maxAnswerBytes)
            return {};
        body.append (buffer, (size_t) bytesRead);
    }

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
