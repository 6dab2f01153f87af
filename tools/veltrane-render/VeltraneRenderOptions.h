#pragma once

#include "VeltraneAudioFileWriter.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    The command line of veltrane-render, parsed and checked for form:

        veltrane-render IN OUT [--preset NAME] [--set id=value]... [--at SECONDS id=value]...
                        [--key KEY] [--block N] [--meters FILE] [--align] [--bits 16|24|32f] [--stats] [--report]
        veltrane-render [options] --out-dir DIR [--out-format wav|aiff|flac] [--jobs N] [--overwrite] IN...

    parse() checks everything that can be checked without opening a file or building the processor:
    exactly two file arguments (at least one input with --out-dir, and then no --meters), known options, a value for each option that takes one, no option given
    twice (a parameter may be set once; --at may repeat), the block size range, that every --set and
    --at value is a finite decimal number, that every --at time is one of at least 0, and that a
    preset name is not empty. Whether a parameter identifier or a preset
    exists is checked by the renderer, which asks the processor's parameter tree and preset manager.

    Options are read from one table (name, how many values follow it, whether it may repeat, and what
    it stores), so a new option is one row in VeltraneRenderOptions.cpp and one field here.

    Plain data; used on one thread.
*/
struct VeltraneRenderOptions
{
    /** One --set: a parameter identifier and the plain value in the parameter's own unit. */
    struct Setting
    {
        juce::String parameterId;
        double value = 0.0;
    };

    /** One --at: a setting that takes effect from the first block starting at or after `seconds`. */
    struct TimedSetting
    {
        double seconds = 0.0;
        Setting setting;
    };

    static constexpr int defaultBlockSize = 512;
    static constexpr int maxBlockSize = 65536;

    static constexpr int maxJobs = 64;

    juce::File inputFile; ///< the single-file form's input (the first of inputFiles)
    juce::File outputFile; ///< the single-file form's output; juce::File() with --out-dir
    juce::Array<juce::File> inputFiles; ///< every input, in command-line order
    juce::File outputFolder; ///< --out-dir; juce::File() for the single-file form
    bool hasOutputFormat = false; ///< --out-format given
    VeltraneAudioFileWriter::Format outputFormat = VeltraneAudioFileWriter::Format::wav;
    int jobs = 0; ///< --jobs; 0 for one per core
    bool overwrite = false;
    bool stats = false; ///< --stats
    bool report = false; ///< --report: a PNG picture beside the output
    juce::File metersFile; ///< juce::File() when no meters file was asked for
    juce::File keyFile; ///< juce::File() when no key signal was given
    juce::String presetName; ///< empty when no preset was asked for
    std::vector<Setting> settings; ///< in command-line order, each identifier once
    std::vector<TimedSetting> changes; ///< the --at changes, in command-line order
    VeltraneAudioFileWriter::Encoding encoding = VeltraneAudioFileWriter::Encoding::formatDefault; ///< --bits
    int blockSize = defaultBlockSize;
    bool align = false;
    bool helpRequested = false;

    /** Parses the arguments that follow the program name. Relative paths are resolved against
        workingDirectory. Returns an empty string on success, otherwise a one-line error message.
        When --help is among the arguments, parsing stops there with helpRequested set. */
    juce::String parse (const juce::StringArray& arguments, const juce::File& workingDirectory);

    bool wantsMeters() const { return metersFile != juce::File(); }
    bool wantsPreset() const { return presetName.isNotEmpty(); }
    bool wantsKey() const { return keyFile != juce::File(); }
    bool isBatch() const { return outputFolder != juce::File(); }

    /** Where --report puts its picture: beside the output, with the same base name. */
    juce::File reportFile() const { return outputFile.withFileExtension ("png"); }

    /** The settings in short, for the report's title: preset, --set, --at, key, block size, align. */
    juce::String describeSettings() const;

    /** The usage text, several lines. */
    static juce::String usage();

    /** A user-supplied text for an error message: in double quotes, control characters escaped
        (so an error stays on one line) and cut after a few hundred characters. */
    static juce::String quoted (const juce::String& text);

    /** Reads a decimal number ("-18", "0.5", "1e-3"); rejects anything else, including hexadecimal,
        white space, "nan", "inf" and values too large for a double. */
    static bool parseFiniteNumber (const juce::String& text, double& result);
};
