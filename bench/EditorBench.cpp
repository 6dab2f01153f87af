// The cost of one full repaint of the window: the editor and all its children painted into an image
// with the software renderer, at the design size (argument 1) and at twice that size (argument 2),
// with the meters showing mid-scale levels. The window repaints like this every 33 ms.

#include "editor/VeltraneAudioProcessorEditor.h"
#include "processor/VeltraneAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** Mid-scale meter values: every level meter and glow lit part-way, some gain reduction. */
void setMidScaleValues (VeltraneAudioProcessor& processor)
{
    const float levels[] = { -24.0f, -30.0f, -20.0f, -26.0f };
    const float peaks[] = { -14.0f, -20.0f, -4.0f, -16.0f };
    for (size_t i = 0; i < 4; ++i)
    {
        processor.meters[i].levelDb = levels[i];
        processor.meters[i].peakDb = peaks[i];
    }
    processor.gainChangeDb = -9.0f;
}

/** An editor at the benchmark's scale, with a long preset name (scrolling) and its timer stopped. */
struct BenchEditor
{
    explicit BenchEditor (int scale)
    {
        setMidScaleValues (processor);
        editor.stopTimer();
        processor.presetManager.loadPreset ("Factory/09 Soft-knee Dual Band Compression");
        editor.setSize (1112 * scale, 424 * scale);
        editor.timerCallback();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VeltraneAudioProcessor processor;
    // A version file address where nothing listens: the benchmark contacts no server.
    VeltraneAudioProcessorEditor editor { processor, "http://127.0.0.1:1/veltrane/latest_version.txt" };
};

/** One full repaint of the window: the editor and every child. */
void PaintEditor (benchmark::State& state)
{
    BenchEditor bench ((int) state.range (0));
    auto& editor = bench.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

/** The work of a timer tick besides the repaint: switches, preset browser (a folder listing and a
    copy of the parameter tree), name scrolling, glow placement. */
void EditorTimerTick (benchmark::State& state)
{
    BenchEditor bench (1);

    for (auto _ : state)
        bench.editor.timerCallback();
}
/** The placing of the texts the window draws itself in one repaint: the knob and switch captions and
    the switches' position labels, each measured and, when too wide, set a little tighter. */
void EditorTextLayout (benchmark::State& state)
{
    BenchEditor bench ((int) state.range (0));
    auto& editor = bench.editor;

    for (auto _ : state)
    {
        auto captions = editor.controlCaptions();
        benchmark::DoNotOptimize (captions);
        for (auto* control : { editor.shapeSwitch.get(), editor.directionSwitch.get(), editor.modeSwitch.get(), editor.stereoLinkSwitch.get(), editor.softClipSwitch.get() })
        {
            auto labels = control->labelLayout();
            benchmark::DoNotOptimize (labels);
        }
    }
}
} // namespace

BENCHMARK (PaintEditor)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (EditorTimerTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorTextLayout)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
