#include "update/UpdateChecker.h"
#include "update/LocalHttpServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

namespace
{
const juce::String versionPath ("/veltrane/latest_version.txt");
} // namespace

TEST (UpdateChecker, LinkVersionsReadsDotSeparatedFieldsLikeStrtol)
{
    struct Case
    {
        const char* text;
        std::vector<int> fields;
    };
    const Case cases[] = {
        { "0.9.1", { 0, 9, 1 } },
        { "", {} },
        { "1", { 1 } },
        { "1..2", { 1, 0, 2 } },
        { ".", { 0, 0 } },
        { "1.", { 1, 0 } },
        { "v2", { 0 } },
        { "1.0-beta", { 1, 0 } },
        { "12abc.3", { 12, 3 } },
        { " 7.\t+3.-2", { 7, 3, -2 } },
        { "1.2.3\n", { 1, 2, 3 } },
        { "0.10", { 0, 10 } },
        { "007.08", { 7, 8 } },
        { "0x1F.2", { 0, 2 } },
        { "2147483647", { INT_MAX } },
        { "4294967296.1", { INT_MAX, 1 } }, // clamped, not wrapped to 0
        { "-99999999999", { INT_MIN } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text).quoted().toStdString());
        EXPECT_EQ (UpdateChecker::linkVersions (c.text), c.fields);
    }
}

TEST (UpdateChecker, ComparesFieldByFieldWithMissingFieldsAsZero)
{
    struct Case
    {
        const char* latest;
        bool newer;
    };
    const Case cases[] = {
        { "0.9.2", true },
        { "0.10", true },
        { "1", true },
        { "0.9.1.1", true },
        { "0.9.10", true },
        { "1.0-beta", true },
        { "0.9.1", false },
        { "0.9.1.0", false },
        { "0.09.01", false },
        { "0.9", false },
        { "0.8.99", false },
        { "v2", false },
        { "", false },
        { "-1", false },
        { "0.9.1.-1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.latest, "0.9.1"), c.newer);
    }
}

TEST (UpdateChecker, InstalledVersionIsTheProjectVersion)
{
    // The build's one version; a server offering exactly it has nothing newer, one step beyond it has.
    const juce::String installed (UpdateChecker::installedVersion);
    EXPECT_EQ (installed, juce::String (VELTRANE_VERSION_STRING));
    ASSERT_EQ (juce::StringArray::fromTokens (installed, ".", "").size(), 3);
    EXPECT_FALSE (UpdateChecker::isNewerVersion (installed, installed));
    const auto parts = juce::StringArray::fromTokens (installed, ".", "");
    const auto nextPatch = parts[0] + "." + parts[1] + "." + juce::String (parts[2].getIntValue() + 1);
    EXPECT_TRUE (UpdateChecker::isNewerVersion (nextPatch, installed));
}

TEST (UpdateChecker, AddressesAreOnTheConfiguredServer)
{
    const auto server = UpdateChecker::serverAddress();
    EXPECT_FALSE (server.endsWith ("/"));
    EXPECT_EQ (UpdateChecker::versionFileAddress(), server + "/veltrane/latest_version.txt");
    EXPECT_EQ (UpdateChecker::downloadPageAddress(), server + "/veltrane/releases");
    EXPECT_EQ (UpdateChecker::addressOnServer ("https://example.invalid//", "/veltrane/releases"), "https://example.invalid/veltrane/releases");

#if VELTRANE_UPDATE_SERVER_IS_PLACEHOLDER
    // Unless a release build names the real server, no real host can be reached by accident.
    EXPECT_EQ (server, "https://updates.corvalle.invalid");
    EXPECT_TRUE (juce::URL (UpdateChecker::versionFileAddress()).getDomain().endsWith (".invalid"));
#endif

    UpdateChecker checker { UpdateChecker::versionFileAddress() };
    EXPECT_EQ (checker.versionUrl, UpdateChecker::versionFileAddress());
}

TEST (UpdateChecker, AnswersOfALocalServer)
{
    using Answer = LocalHttpServer::Answer;
    struct Case
    {
        const char* name;
        Answer kind;
        juce::String body;
        juce::String expected; ///< the newer version reported, or empty for none
        int status = 200;
    };

    const auto padded = [] (const juce::String& text, int totalBytes)
    { return text + juce::String::repeatedString (" ", totalBytes - text.length()); };

    const Case cases[] = {
        { "newer", Answer::body, "0.9.2", "0.9.2" },
        { "newer minor", Answer::body, "0.10", "0.10" },
        { "newer major, one field", Answer::body, "1", "1" },
        { "newer fourth field", Answer::body, "0.9.1.1", "0.9.1.1" },
        { "equal", Answer::body, "0.9.1", {} },
        { "equal with a trailing line break", Answer::body, "0.9.1\n", {} },
        { "equal with white space around", Answer::body, " \r\n0.9.1\r\n\t", {} },
        { "newer with white space around, trimmed", Answer::body, "  1.2.3 \n", "1.2.3" },
        { "older", Answer::body, "0.8.7", {} },
        { "shorter and older", Answer::body, "0.9", {} },
        { "v2", Answer::body, "v2", {} },
        { "suffix", Answer::body, "1.0-beta", "1.0-beta" },
        { "suffix on an equal version", Answer::body, "0.9.1-rc1", {} },
        { "empty body", Answer::body, "", {} },
        { "only white space", Answer::body, " \n ", {} },
        { "exactly 4 KiB", Answer::body, padded ("1.0", 4096), "1.0" },
        { "over 4 KiB", Answer::body, padded ("1.0", 4097), {} },
        { "far over 4 KiB", Answer::body, padded ("2.0", 1 << 20), {} },
        { "endless body", Answer::endlessBody, {}, {} },
        { "not found", Answer::body, "2.0", {}, 404 },
        { "error page starting with a number", Answer::body, "503 Service Unavailable", {}, 503 },
        { "another success status", Answer::body, "1.0", "1.0", 203 },
    };

    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.answerWith (c.kind, c.body, c.status);
        EXPECT_EQ (UpdateChecker::fetchNewerVersion (server.address (versionPath)), c.expected);
    }

    // The client stopped reading the endless answer: the server was not made to send it all.
    EXPECT_LT (server.endlessBytesSent(), (juce::int64) 64 * 1024 * 1024);

    // One GET per check, on the version file's path, each with a different random "r" value.
    const auto lines = server.requestLines();
    ASSERT_EQ ((size_t) lines.size(), std::size (cases));
    const std::regex requestLine ("GET /veltrane/latest_version\\.txt\\?r=(-?[0-9]+) HTTP/1\\.[01]");
    std::set<std::string> values;
    for (const auto& line : lines)
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, match, requestLine)) << text;
        values.insert (match[1].str());
    }
    EXPECT_EQ (values.size(), std::size (cases));
}

TEST (UpdateChecker, RedirectsAreFollowedAndBrokenAnswersFail)
{
    using Answer = LocalHttpServer::Answer;
    struct Case
    {
        const char* name;
        Answer kind;
        const char* body;
        const char* expected;
        int requests; ///< requests the server sees for this check
    };
    const Case cases[] = {
        { "one redirect to the version file", Answer::redirectOnce, "1.2", "1.2", 2 },
        { "one redirect to an older version", Answer::redirectOnce, "0.9.0", "", 2 },
        { "a redirect loop, whose answers carry a version", Answer::redirectLoop, "2.0", "", 6 },
        { "a body cut short", Answer::cutShort, "3.0", "", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server;
        ASSERT_TRUE (server.isListening());
        server.answerWith (c.kind, c.body);
        EXPECT_EQ (UpdateChecker::fetchNewerVersion (server.address (versionPath)), juce::String (c.expected));
        EXPECT_EQ (server.requestLines().size(), c.requests);
    }
}

TEST (UpdateChecker, NoServerIsAFailedCheck)
{
    // A port that was just free: nothing listens there, the connection is refused.
    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    EXPECT_EQ (UpdateChecker::fetchNewerVersion ("http://127.0.0.1:" + juce::String (port) + versionPath), "");
    EXPECT_EQ (UpdateChecker::fetchNewerVersion ("not an address"), "");
}

TEST (UpdateChecker, AServerThatNeverAnswersEndsTheCheck)
{
    // The connection is accepted but nothing comes back: the check gives up on its own (after the
    // 3 s time-out) instead of keeping its thread forever.
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answerWith (LocalHttpServer::Answer::silence);
    EXPECT_EQ (UpdateChecker::fetchNewerVersion (server.address (versionPath)), "");
    EXPECT_EQ (server.requestLines().size(), 1);
}

namespace
{
/** Runs in a child process of its own: the message loop is run and then stopped for good, which
        the rest of the suite must not see. Exits with 0 when the result arrived as it should. */
[[noreturn]] void checkInTheBackgroundAndDeliverOnTheMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::body, "0.9.2\n");

    int calls = 0;
    bool available = false;
    bool onMessageThread = false;
    juce::String version;

    {
        // The checker is gone long before the answer: the check works on its own copies.
        UpdateChecker checker { server.address (versionPath) };
        checker.checkForUpdate ([&] (bool isAvailable, juce::String text)
            {
                    ++calls;
                    available = isAvailable;
                    version = text;
                    onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                    juce::Timer::callAfterDelay (200, [messageManager] { messageManager->stopDispatchLoop(); }); });
    }

    // Should the result never come, the loop still ends.
    juce::Timer::callAfterDelay (30000, [messageManager]
        { messageManager->stopDispatchLoop(); });
    messageManager->runDispatchLoop();

    const bool ok = calls == 1 && available && version == "0.9.2" && onMessageThread && server.requestLines().size() == 1;
    if (! ok)
        std::fprintf (stderr, "calls %d, available %d, version \"%s\", on message thread %d\n", calls, (int) available, version.toRawUTF8(), (int) onMessageThread);
    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}
} // namespace

TEST (UpdateCheckerDeathTest, ANewerVersionIsDeliveredOnceOnTheMessageThread)
{
    // "threadsafe" starts the test binary afresh for the child, with only this test in it.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (checkInTheBackgroundAndDeliverOnTheMessageThread(), ::testing::ExitedWithCode (0), "");
}

namespace
{
/** Runs in a child process of its own, because shutting the checks down is for good. A check is
    waiting on a server that accepted the connection and says nothing; shutting down cancels it and
    waits for its thread, long before the check would give up by itself (3 s), and a check started
    afterwards sends nothing. Exits with 0 when all of that holds. */
[[noreturn]] void shutDownCancelsRunningChecksAndRefusesNewOnes()
{
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::silence);

    std::atomic<int> calls { 0 };
    UpdateChecker checker { server.address (versionPath) };
    checker.checkForUpdate ([&calls] (bool, juce::String)
        { ++calls; });

    // Until the request has arrived, the check's thread is on its way into the connection.
    for (int i = 0; i < 500 && server.requestLines().isEmpty(); ++i)
        juce::Thread::sleep (10);

    const bool requestArrived = server.requestLines().size() == 1;
    const bool runningBefore = UpdateChecker::numRunningChecks() == 1;
    const bool stopped = UpdateChecker::shutDownChecks (2500);
    const bool noneRunning = UpdateChecker::numRunningChecks() == 0;

    checker.checkForUpdate ([&calls] (bool, juce::String)
        { ++calls; });
    juce::Thread::sleep (300);
    const bool noNewCheck = UpdateChecker::numRunningChecks() == 0 && server.requestLines().size() == 1;

    const bool ok = requestArrived && runningBefore && stopped && noneRunning && noNewCheck && calls == 0;
    if (! ok)
        std::fprintf (stderr, "arrived %d, running %d, stopped %d, none running %d, no new check %d, calls %d\n", (int) requestArrived, (int) runningBefore, (int) stopped, (int) noneRunning, (int) noNewCheck, calls.load());
    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}
} // namespace

TEST (UpdateCheckerDeathTest, ShuttingDownCancelsRunningChecksAndWaitsForThem)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (shutDownCancelsRunningChecksAndRefusesNewOnes(), ::testing::ExitedWithCode (0), "");
}
