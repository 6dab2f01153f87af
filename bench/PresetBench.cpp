#include "processor/VeltraneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
/** Points XDG_CONFIG_HOME at a fresh temporary folder while it exists, so that the benchmark's
        preset files never land among the user's own presets.
    */
struct TemporaryConfigHome
{
    TemporaryConfigHome()
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
        {
            hadValue = true;
            previous = old;
        }

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("veltrane-bench-", "", false);
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryConfigHome()
    {
        if (hadValue)
            ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }

    juce::File folder;
    bool hadValue = false;
    std::string previous;
};

/** The preset list with a number of user presets, as the editor asks for it on every tick. */
void presetList (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;

    for (int i = 0; i < state.range (0); ++i)
        processor.presetManager.savePreset ((i % 2 == 0 ? "Folder " + juce::String (i % 10) + "/" : juce::String())
                                            + "Preset " + juce::String (i));

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.presetManager.getAvailablePresets());
}

/** The modified check, also asked for on every tick. */
void modifiedCheck (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.presetManager.isDirty());
}

/** Writing and restoring the host's state block. */
void stateRoundTrip (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}
} // namespace

BENCHMARK (presetList)->Arg (0)->Arg (100)->Arg (1000)->Unit (benchmark::kMicrosecond);
BENCHMARK (modifiedCheck)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRoundTrip)->Unit (benchmark::kMicrosecond);
