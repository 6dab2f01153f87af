#include "presets/VeltranePresetLister.h"
#include "presets/VeltranePresetManager.h"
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

/** One background search of the presets folder with a number of user presets (the editor's list
    is kept by such searches, never more often than every 300 ms). */
void presetFolderSearch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;

    for (int i = 0; i < state.range (0); ++i)
        processor.presetManager.savePreset ("Folder " + juce::String (i % 10) + "/Preset " + juce::String (i));

    for (auto _ : state)
        benchmark::DoNotOptimize (VeltranePresetLister::searchFolder (VeltranePresetManager::getPresetsFolder(), {}, true));
}

/** Documents just under the 1 MiB limit that used to take minutes: many distinct attributes on
    the root (in the order that is worst for the framework's name pool), one attribute repeated,
    many children. */
juce::String hostileDocument (int kind)
{
    // Built as a standard string: appending to a juce::String copies it every time.
    std::string text ("<Veltrane");

    if (kind == 0)
        for (int i = 0; text.size() < 1000000; ++i)
            text += " a" + std::to_string (999999 - i) + "=''";

    text += "><PARAM id='ratio' value='9'";

    if (kind == 1)
        while (text.size() < 1000000)
            text += " value=''";

    text += "/>";

    if (kind == 2)
        while (text.size() < 1000000)
            text += "<PARAM id='knee' value='1'/><x/>";

    text += "</Veltrane>";
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

/** Restoring a hostile state block of nearly 1 MiB (aim: under 100 ms). */
void hostileStateRestore (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;

    const auto text = hostileDocument ((int) state.range (0));
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) text.getNumBytesAsUTF8());
    block.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.writeByte (0);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getDataSize());
}

/** Loading a hostile preset file of nearly 1 MiB (aim: under 100 ms). */
void hostilePresetLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryConfigHome configHome;
    VeltraneAudioProcessor processor;

    const auto file = VeltranePresetManager::getPresetsFolder().getChildFile ("Hostile.xml");
    file.replaceWithText (hostileDocument ((int) state.range (0)));

    for (auto _ : state)
        processor.presetManager.loadPreset ("Hostile");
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
BENCHMARK (presetFolderSearch)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (hostileStateRestore)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (hostilePresetLoad)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (modifiedCheck)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRoundTrip)->Unit (benchmark::kMicrosecond);
