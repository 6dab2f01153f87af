// VeltraneRender: the processor without a host.
//
//   VeltraneRender describe [--set id=value]...        parameter table and latencies, as XML
//   VeltraneRender latency --rate HZ [--set id=value]... latency in samples after one block
//   VeltraneRender state --out FILE [--set id=value]... the state block a host would store
//   VeltraneRender process --in IN.wav --out OUT.wav [--block N] [--set id=value]...
//                                                      the file through the processor at its own rate,
//                                                      written as 32-bit float WAV
//
// Exit status: 0 on success, 2 on a usage error, 1 when a file cannot be read or written.

#include "VeltraneOfflineRenderer.h"

#include <cstdio>

namespace
{
// Defaults apply when an option is absent: 48000 Hz and blocks of 512 samples. valid turns false
// on any unknown option or one missing its value.
struct Options
{
    juce::String command;
    juce::StringArray settings;
    juce::String input, output;
    double rate = 48000.0;
    int block = 512;
    bool valid = true;
};

// The first argument is taken as the command without checking it; main matches it. An option given
// last with no value after it falls through to the else branch and marks the options invalid.
Options parse (const juce::StringArray& args)
{
    Options options;
    if (args.isEmpty())
    {
        options.valid = false;
        return options;
    }
    options.command = args[0];
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--set" && hasValue)
            options.settings.add (args[++i]);
        else if (arg == "--in" && hasValue)
            options.input = args[++i];
        else if (arg == "--out" && hasValue)
            options.output = args[++i];
        else if (arg == "--rate" && hasValue)
            options.rate = args[++i].getDoubleValue();
        else if (arg == "--block" && hasValue)
            options.block = args[++i].getIntValue();
        else
            options.valid = false;
    }
    // Non-numeric text parses to zero, so "--block abc" gives 0 and is rejected here, whatever the
    // command.
    options.valid = options.valid && options.rate > 0.0 && options.block > 0;
    return options;
}

int usage()
{
    std::fputs ("usage: VeltraneRender describe|latency|state|process [--set id=value]... [--rate HZ]\n"
                "                      [--in IN.wav] [--out FILE] [--block N]\n",
        stderr);
    return 2;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "VeltraneRender: %s\n", message.toRawUTF8());
    return 1;
}

// Reads the whole WAV file into memory, runs it through the renderer at the file's own sample
// rate, and writes the result over the output path.
int processFile (VeltraneOfflineRenderer& renderer, const Options& options)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (options.input).createInputStream().release(), true));
    if (reader == nullptr)
        return fail ("cannot read " + options.input);

    // Clamps the channel count to 1 or 2: a six-channel file gives 2 and a mono one stays 1, so
    // any channels past the second are dropped.
    const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    // Reads the left channel always and the right only for stereo, so a mono file fills its one
    // channel.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, channels > 1);

    renderer.process (audio, reader->sampleRate, options.block);

    juce::File out (options.output);
    // The old file is deleted first because a JUCE file output stream writes after any existing
    // contents.
    out.deleteFile();
    auto stream = out.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write " + options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(),
        reader->sampleRate,
        (unsigned int) channels,
        32,
        {},
        0));
    if (writer == nullptr)
        return fail ("cannot write " + options.output);
    // The writer now owns the stream, so the unique_ptr lets go of it; if writer creation failed,
    // the unique_ptr still frees the stream on return.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) ? 0 : fail ("write failed");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = parse (args);
    if (! options.valid)
        return usage();

    VeltraneOfflineRenderer renderer;
    // Settings are applied before any command runs, so describe, latency, state and process all
    // see them; the first bad setting is the one reported.
    if (const auto bad = renderer.applySettings (options.settings); bad.isNotEmpty())
        return fail ("unknown parameter or value in '" + bad + "'");

    if (options.command == "describe")
    {
        std::fputs (renderer.describe()->toString().toRawUTF8(), stdout);
        return 0;
    }
    if (options.command == "latency")
    {
        std::printf ("%d\n", renderer.latencyAt (options.rate));
        return 0;
    }
    // state and process need their file paths; without them control reaches usage and exits with
    // 2.
    if (options.command == "state" && options.output.isNotEmpty())
    {
        const auto block = renderer.getState();
        return juce::File (options.output).replaceWithData (block.getData(), block.getSize()) ? 0
                                                                                              : fail ("cannot write " + options.output);
    }
    if (options.command == "process" && options.input.isNotEmpty() && options.output.isNotEmpty())
        return processFile (renderer, options);

    // Reached by an unknown command or by state or process missing a file path.
    return usage();
}
