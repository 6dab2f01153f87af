#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace EditorTestSupport;

// The editor in the standalone application takes the area its window offers, whatever its shape; in
// a plug-in host it keeps the framework's constrainer. The window's content is stood in for by a
// plain parent component that places the editor the way the framework's standalone window does:
// editor->setBoundsConstrained (its whole area below the muted-input notice, if shown).
namespace
{
struct Shape
{
    const char* name;
    int width, height, noticeHeight;
};

const Shape shapes[] = {
    { "wide", 1492, 566, 0 },
    { "wide, notice", 1492, 566, 30 },
    { "tall", 892, 966, 30 },
    { "tiny", 552, 236, 30 },
    { "huge", 2492, 1366, 0 },
    { "design", 1112, 424, 0 },
};

std::unique_ptr<VeltraneAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<VeltraneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

struct HostedEditor
{
    explicit HostedEditor (juce::AudioProcessor::WrapperType type)
        : processor (makeProcessor (type))
        , editor (std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress()))
    {
        window.addAndMakeVisible (*editor);
    }

    ~HostedEditor() { editor = nullptr; }

    void offer (const Shape& shape)
    {
        window.setSize (shape.width, shape.height);
        editor->setBoundsConstrained ({ 0, shape.noticeHeight, shape.width, shape.height - shape.noticeHeight });
    }

    juce::Component window;
    std::unique_ptr<VeltraneAudioProcessor> processor;
    std::unique_ptr<VeltraneAudioProcessorEditor> editor;
};
} // namespace

TEST (StandaloneEditorSize, TakesTheWholeAreaItsWindowOffersAndShowsTheWholeDesign)
{
    HostedEditor hosted (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = *hosted.editor;

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);
        hosted.offer (shape);
        const juce::Rectangle<int> area (0, shape.noticeHeight, shape.width, shape.height - shape.noticeHeight);
        EXPECT_EQ (editor.getBounds(), area);
        EXPECT_FLOAT_EQ (editor.scale, juce::jmin ((float) area.getWidth() / 1112.0f, (float) area.getHeight() / 424.0f));

        // Everything of the design lies inside the editor: the panel, the meters and the soft-clip
        // switch that reaches furthest right.
        const auto inside = editor.getLocalBounds();
        for (auto* part : { (juce::Component*) editor.panelSurface.get(), (juce::Component*) editor.outputMeter.get(), (juce::Component*) editor.lowMeter.get(), (juce::Component*) editor.softClipSwitch.get(), (juce::Component*) editor.transferDisplay.get() })
            EXPECT_TRUE (inside.contains (part->getBounds())) << part->getBounds().toString();
    }
}

TEST (StandaloneEditorSize, ResizingByTheUserKeepsTheProportionsAndLimits)
{
    // The corner resizer and the window's border ask the constrainer with the edges being dragged.
    HostedEditor hosted (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = *hosted.editor;
    hosted.window.setSize (1112, 424);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    constrainer->setBoundsForComponent (&editor, { 0, 0, 1668, 500 }, false, false, true, true);
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1112.0 / 424.0, 0.01);
    EXPECT_GE (editor.getWidth(), 1112);

    constrainer->setBoundsForComponent (&editor, { 0, 0, 5000, 2000 }, false, false, true, true);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 2224, 848));

    constrainer->setBoundsForComponent (&editor, { 0, 0, 500, 200 }, false, false, true, true);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1112, 424));
}

TEST (PluginEditorSize, KeepsTheDesignProportionsInAHostsWindow)
{
    // Unchanged for plug-ins: the framework's constrainer with the design's ratio and limits.
    HostedEditor hosted (juce::AudioProcessor::wrapperType_VST3);
    auto& editor = *hosted.editor;
    hosted.offer (shapes[0]);
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1112.0 / 424.0, 0.01);
    hosted.offer (shapes[3]);
    EXPECT_EQ (editor.getWidth(), 1112);
    EXPECT_EQ (editor.getHeight(), 424);
}
