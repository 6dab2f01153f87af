#include "editor/EditorTestSupport.h"
#include "update/LocalHttpServer.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
struct UpdateFixture : public ::testing::Test, public EditorFixture
{
};
} // namespace

TEST_F (UpdateFixture, ANewerVersionShowsTheButtonWithItsText)
{
    const auto callback = editor->makeUpdateResultCallback();
    callback (true, "1.0.2");

    EXPECT_TRUE (editor->updateButton.isVisible());
    EXPECT_EQ (editor->updateButton.getButtonText(), "Update to v1.0.2");
    EXPECT_EQ (editor->updateButton.getBounds(), juce::Rectangle<int> (887, 20, 142, 25));

    // It keeps its place in the header when the window is resized.
    editor->setSize (2224, 848);
    EXPECT_TRUE (editor->updateButton.isVisible());
    EXPECT_EQ (editor->updateButton.getBounds(), juce::Rectangle<int> (1774, 40, 284, 50));
    EXPECT_EQ (editor->updateButton.getComponentID(), "PresetRubber");
}

TEST_F (UpdateFixture, NoUpdateOrAnUnfitVersionTextShowsNothing)
{
    const auto callback = editor->makeUpdateResultCallback();

    const juce::String unfit[] = {
        "",
        "1.0\n<script>",
        "2.0\ttab",
        juce::String ("3.0") + juce::String::charToString (0x7f),
        juce::String::fromUTF8 ("4.0-\xe2\x80\xae"), // right-to-left override
        juce::String::repeatedString ("9", 33),
    };

    callback (false, "2.0");
    EXPECT_FALSE (editor->updateButton.isVisible());

    for (const auto& text : unfit)
    {
        SCOPED_TRACE (text.toStdString());
        callback (true, text);
        EXPECT_FALSE (editor->updateButton.isVisible());
        EXPECT_EQ (editor->updateButton.getButtonText(), "Update available");
    }

    // The longest accepted text, suffix included.
    EXPECT_TRUE (VeltraneAudioProcessorEditor::isShowableVersionText (juce::String::repeatedString ("9", 32)));
    EXPECT_TRUE (VeltraneAudioProcessorEditor::isShowableVersionText ("1.0-beta"));
}

TEST_F (UpdateFixture, AResultAfterTheEditorHasGoneIsDropped)
{
    const auto callback = editor->makeUpdateResultCallback();
    editor = nullptr;
    callback (true, "9.9.9"); // reaches nothing, and must not crash

    // A new editor starts hidden: nothing of the old result carries over.
    rebuildEditor();
    EXPECT_FALSE (editor->updateButton.isVisible());
}

TEST_F (UpdateFixture, TheEditorsOwnCheckShowsANewerReleaseFromTheServer)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answerWith (LocalHttpServer::Answer::body, "1.2.0\n");

    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, server.address ("/veltrane/latest_version.txt"));
    EXPECT_FALSE (editor->updateButton.isVisible()); // the constructor does not wait
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return editor->updateButton.isVisible(); }));
    EXPECT_EQ (editor->updateButton.getButtonText(), "Update to v1.2.0");
    EXPECT_EQ (server.requestLines().size(), 1);
}

TEST_F (UpdateFixture, ClosingTheWindowWhileTheCheckRunsShowsNothingLater)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answerWith (LocalHttpServer::Answer::body, "1.2.0");

    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, server.address ("/veltrane/latest_version.txt"));
    editor = nullptr;

    // The answer arrives and its result is posted; with the editor gone it reaches nothing.
    EXPECT_TRUE (runMessageLoopUntil ([&server]
        { return server.requestLines().size() == 1; }));
    runMessageLoopFor (300);

    rebuildEditor();
    runMessageLoopFor (100);
    EXPECT_FALSE (editor->updateButton.isVisible());
}

TEST_F (UpdateFixture, TheLastProcessorToGoCancelsTheChecksOfItsEditors)
{
    // A server that accepts the connection and says nothing: the check would wait for it (3 s).
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answerWith (LocalHttpServer::Answer::silence);

    // The fixture's editor checked a refusing address; on a busy machine that check may not have
    // ended yet, and it would be counted below.
    editor = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([]
        { return UpdateChecker::numRunningChecks() == 0; }));

    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, server.address ("/veltrane/latest_version.txt"));
    ASSERT_TRUE (runMessageLoopUntil ([&server]
        { return server.requestLines().size() == 1; }));
    editor = nullptr;
    EXPECT_EQ (UpdateChecker::numRunningChecks(), 1);

    // With the last processor gone a host may unload the plug-in: no check may still be running.
    processor = nullptr;
    EXPECT_EQ (UpdateChecker::numRunningChecks(), 0);

    // Later processors and their editors check as usual.
    server.answerWith (LocalHttpServer::Answer::body, "1.4");
    processor = std::make_unique<VeltraneAudioProcessor>();
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, server.address ("/veltrane/latest_version.txt"));
    EXPECT_TRUE (runMessageLoopUntil ([this]
        { return editor->updateButton.isVisible(); }));
}
