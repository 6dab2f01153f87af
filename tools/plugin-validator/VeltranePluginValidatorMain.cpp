// veltrane-plugin-validator: checks the built plug-ins through JUCE's VST3 and LV2 hosting.
//
//   veltrane-plugin-validator --reference TABLE.xml [--vst3 PATH/Veltrane.vst3] [--lv2 PATH/Veltrane.lv2]
//                           [--vst3-presets DIR] [--no-editor] [--parameter-threads-only N]
//
// --vst3-presets DIR also loads every .vstpreset file of DIR into the VST3 plug-in.
//
// --parameter-threads-only N runs the check that sets parameters from several threads and then deletes
// the instance, N times, and nothing else.
// TABLE.xml is what "veltrane-reference describe" writes. The editor check needs a display.
// Prints one line per check and a closing "N passed, M failed" line; exit status 0 when every check
// passed, 1 when one failed, 2 on a usage error.

#include "VeltraneParameterReference.h"
#include "VeltranePluginValidator.h"
#include "VeltraneXErrors.h"

#include <cstdio>

namespace
{
int usage()
{
    std::fputs ("usage: veltrane-plugin-validator --reference TABLE.xml [--vst3 BUNDLE] [--lv2 BUNDLE] [--vst3-presets DIR] [--no-editor] "
                "[--parameter-threads-only N]\n",
        stderr);
    return 2;
}

juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& manager, const juce::String& name)
{
    for (auto* format : manager.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VeltraneXErrors::ignoreProtocolErrors();

    juce::String referencePath;
    juce::StringPairArray bundles;
    juce::StringArray formatOrder;
    bool withEditor = true;
    juce::File vst3Presets;
    int parameterThreadRepeats = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--reference" && i + 1 < argc)
            referencePath = argv[++i];
        else if ((arg == "--vst3" || arg == "--lv2") && i + 1 < argc)
        {
            const auto format = arg == "--vst3" ? "VST3" : "LV2";
            bundles.set (format, juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]).getFullPathName());
            formatOrder.addIfNotAlreadyThere (format);
        }
        else if (arg == "--vst3-presets" && i + 1 < argc)
            vst3Presets = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--no-editor")
            withEditor = false;
        else if (arg == "--parameter-threads-only" && i + 1 < argc)
            parameterThreadRepeats = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else
            return usage();
    }
    if (referencePath.isEmpty() || formatOrder.isEmpty())
        return usage();

    VeltraneParameterReference reference;
    if (const auto error = reference.load (juce::File::getCurrentWorkingDirectory().getChildFile (referencePath)); error.isNotEmpty())
    {
        std::fprintf (stderr, "veltrane-plugin-validator: %s\n", error.toRawUTF8());
        return 2;
    }

    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();

    int passed = 0, failed = 0;
    for (const auto& formatName : formatOrder)
    {
        const auto path = bundles[formatName];
        auto* format = findFormat (manager, formatName);
        juce::OwnedArray<juce::PluginDescription> found;
        if (format != nullptr && juce::File (path).exists())
            format->findAllTypesForFile (found, path);

        if (found.isEmpty())
        {
            std::printf ("[%s] FAILED: no plug-in found in %s\n", formatName.toRawUTF8(), path.toRawUTF8());
            ++failed;
            continue;
        }

        std::printf ("[%s] %s %s from %s\n",
            formatName.toRawUTF8(),
            found[0]->name.toRawUTF8(),
            found[0]->version.toRawUTF8(),
            found[0]->fileOrIdentifier.toRawUTF8());
        VeltranePluginValidator validator (manager, *found[0], reference);
        validator.vst3PresetsFolder = vst3Presets;
        if (parameterThreadRepeats > 0)
            validator.runParameterThreads (parameterThreadRepeats);
        else
            validator.run (withEditor);
        passed += validator.passed;
        failed += validator.failed;
    }

    if (VeltraneXErrors::count() > 0)
        std::printf ("note: %d X protocol errors were ignored, as desktop hosts do\n", VeltraneXErrors::count());
    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
