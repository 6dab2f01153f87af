// veltrane-reference: what the processor itself declares, for the checks that run the plug-ins in hosts.
//
//   veltrane-reference describe                            parameter table and latencies, as XML
//   veltrane-reference latency --rate HZ [--set id=value]... latency in samples after one block
//   veltrane-reference state --out FILE [--text] [--preset NAME] [--set id=value]...
//                                                          the state block a host would store; with --text
//                                                          in the framework's text form (the one the
//                                                          standalone wrapper's settings file and the LV2
//                                                          wrapper's saved state hold)
//   veltrane-reference values [--preset NAME] [--set id=value]...
//                                                          every parameter's plain value, "id=value" a line
//   veltrane-reference presets                             "Default" and the built-in presets, one a line:
//                                                          the name, a tab, the label the preset menu shows
//
// --preset starts from "Default" or a built-in preset ("Factory/08 Hard limiter"); --set values apply
// on top. Settings are plain values in the parameter's own unit (choices as index, switches as 0 or 1).
// Exit status: 0 on success, 2 on a usage error, 1 when a file cannot be written.

#include "VeltraneProcessorProbe.h"

#include "presets/FactoryPreset.h"

#include <algorithm>
#include <cstdio>

namespace
{
struct Options
{
    juce::String command;
    juce::StringArray settings;
    juce::String output;
    juce::String preset;
    double rate = 48000.0;
    bool text = false;
    bool valid = true;
};

Options parse (const juce::StringArray& args)
{
    Options options;
    options.valid = ! args.isEmpty();
    if (! options.valid)
        return options;

    options.command = args[0];
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--set" && hasValue)
            options.settings.add (args[++i]);
        else if (arg == "--preset" && hasValue)
            options.preset = args[++i];
        else if (arg == "--out" && hasValue)
            options.output = args[++i];
        else if (arg == "--rate" && hasValue)
            options.rate = args[++i].getDoubleValue();
        else if (arg == "--text")
            options.text = true;
        else
            options.valid = false;
    }
    options.valid = options.valid && options.rate > 0.0;
    return options;
}

int usage()
{
    std::fputs ("usage: veltrane-reference describe\n"
                "       veltrane-reference latency --rate HZ [--set id=value]...\n"
                "       veltrane-reference state --out FILE [--text] [--preset NAME] [--set id=value]...\n"
                "       veltrane-reference values [--preset NAME] [--set id=value]...\n"
                "       veltrane-reference presets\n",
        stderr);
    return 2;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "veltrane-reference: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree needs JUCE initialised with a message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = parse (args);
    if (! options.valid)
        return usage();

    VeltraneProcessorProbe probe;
    auto& presets = probe.processor.presetManager;
    if (options.preset.isNotEmpty())
    {
        // The built-in values, whatever the presets folder holds (a user's file of a built-in
        // preset's name loads in its place in the window).
        const auto* found = std::find_if (factoryPresets.begin(), factoryPresets.end(), [&] (const FactoryPreset& p)
            { return options.preset == p.name; });
        if (options.preset == "Default")
            presets.initialise();
        else if (found != factoryPresets.end())
            presets.loadFactoryPreset ((int) (found - factoryPresets.begin()));
        else
        {
            std::fprintf (stderr, "veltrane-reference: no built-in preset '%s'\n", options.preset.toRawUTF8());
            return 2;
        }
    }
    if (const auto bad = probe.applySettings (options.settings); bad.isNotEmpty())
    {
        std::fprintf (stderr, "veltrane-reference: unknown parameter or value in '%s'\n", bad.toRawUTF8());
        return 2;
    }

    if (options.command == "describe" && options.settings.isEmpty())
    {
        std::fputs (probe.describe()->toString().toRawUTF8(), stdout);
        return 0;
    }
    if (options.command == "values")
    {
        for (auto* parameter : probe.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                std::printf ("%s=%s\n", ranged->getParameterID().toRawUTF8(), juce::String (ranged->convertFrom0to1 (ranged->getValue())).toRawUTF8());
        return 0;
    }
    if (options.command == "presets" && options.settings.isEmpty() && options.preset.isEmpty())
    {
        juce::StringArray names { "Default" };
        for (const auto& preset : factoryPresets)
            names.add (preset.name);
        for (const auto& name : names)
            std::printf ("%s\t%s\n", name.toRawUTF8(), presets.getPresetDisplayName (name).toRawUTF8());
        return 0;
    }
    if (options.command == "latency")
    {
        std::printf ("%d\n", probe.latencyAt (options.rate));
        return 0;
    }
    if (options.command == "state" && options.output.isNotEmpty())
    {
        const auto block = probe.getState();
        const juce::File file (options.output);
        const bool written = options.text ? file.replaceWithText (block.toBase64Encoding())
                                          : file.replaceWithData (block.getData(), block.getSize());
        if (! written)
            return fail ("cannot write " + options.output);
        return 0;
    }
    return usage();
}
