/*
 * Parses the command line through a table of option rows. parse() walks the arguments once: each
 * word that starts with "-" is looked up as an option, its values are gathered, and the row's
 * handler is called to check them and store them in the options. Other words, a lone "-", and
 * everything after "--" are gathered as file names. These are resolved only at the end, once the
 * batch or single-file form is known. Handlers return an error text or an empty string, and the
 * first error ends parsing.
 */
#include "VeltraneRenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
using Handler = juce::String (*) (VeltraneRenderOptions&, const juce::StringArray& values, const juce::File& workingDirectory);

// One option as the parser sees it; parse() uses numValues to collect values, repeatable to reject
// duplicates, and apply to store them.
struct OptionRow
{
    const char* name;
    int numValues; ///< the arguments that follow the option and belong to it
    bool repeatable;
    // Gets exactly numValues strings and returns an error text, or an empty string after storing
    // the values.
    Handler apply;
};

/** Reads "id=value" of an option into a setting; returns an error message or an empty string. */
juce::String parseAssignment (const juce::String& option, const juce::String& assignment, VeltraneRenderOptions::Setting& setting)
{
    // Splits at the first '=', so "a=b=c" gives id "a" and text "b=c", which then fails as a
    // number.
    const int equals = assignment.indexOfChar ('=');
    if (equals < 0)
        return option + " needs id=value, got " + VeltraneRenderOptions::quoted (assignment);

    const auto id = assignment.substring (0, equals);
    const auto text = assignment.substring (equals + 1);
    if (id.isEmpty())
        return option + " needs a parameter identifier before '=', got " + VeltraneRenderOptions::quoted (assignment);

    double number = 0.0;
    if (! VeltraneRenderOptions::parseFiniteNumber (text, number))
        return option + " " + id + ": " + VeltraneRenderOptions::quoted (text) + " is not a finite decimal number";

    // The setting is written only after both halves have passed, so a failed assignment leaves it
    // as it was.
    setting = { id, number };
    return {};
}

juce::String applySet (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    VeltraneRenderOptions::Setting setting;
    if (auto error = parseAssignment ("--set", values[0], setting); error.isNotEmpty())
        return error;

    // Duplicate identifiers are caught after the call, by comparing the size of settings before
    // and after.
    options.settings.push_back (setting); // parse() checks that each identifier comes once
    return {};
}

juce::String applyAt (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    double seconds = 0.0;
    // A negative time is rejected here rather than clamped, so "--at -1 x=0" is an error.
    if (! VeltraneRenderOptions::parseFiniteNumber (values[0], seconds) || seconds < 0.0)
        return "--at needs a time in seconds, a finite decimal number of at least 0, got " + VeltraneRenderOptions::quoted (values[0]);

    // Unlike --set, timed changes are not checked for repeated identifiers; the same parameter may
    // change at several times.
    VeltraneRenderOptions::TimedSetting change;
    change.seconds = seconds;
    if (auto error = parseAssignment ("--at", values[1], change.setting); error.isNotEmpty())
        return error;

    options.changes.push_back (change);
    return {};
}

juce::String applyBlock (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    const auto& value = values[0];
    // Digits only, and few enough of them that the value cannot overflow before the range check.
    const bool digitsOnly = value.isNotEmpty() && value.length() <= 9 && value.containsOnly ("0123456789");
    // At most nine digits keep getIntValue below 999999999, which fits in an int. "0", "" and "-5"
    // all come out as 0 and fail the range check, as does "70000".
    const int blockSize = digitsOnly ? value.getIntValue() : 0;
    if (blockSize < 1 || blockSize > VeltraneRenderOptions::maxBlockSize)
        return "--block needs a whole number of samples from 1 to " + juce::String (VeltraneRenderOptions::maxBlockSize)
               + ", got " + VeltraneRenderOptions::quoted (value);
    options.blockSize = blockSize;
    return {};
}

juce::String applyMeters (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File& workingDirectory)
{
    const auto& value = values[0];
    // An empty value is possible when the argument was given as "".
    if (value.isEmpty())
        return "--meters needs a file name";
    // Relative names are resolved against the working directory given to parse(), not the
    // process's current directory.
    options.metersFile = workingDirectory.getChildFile (value);
    return {};
}

juce::String applyKey (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File& workingDirectory)
{
    const auto& value = values[0];
    if (value.isEmpty())
        return "--key needs a file name";
    options.keyFile = workingDirectory.getChildFile (value);
    return {};
}

juce::String applyPreset (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    const auto& value = values[0];
    if (value.isEmpty())
        return "--preset needs a preset name";
    // Only emptiness is checked here; whether the preset exists is left to the renderer.
    options.presetName = value;
    return {};
}

juce::String applyBits (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    using Encoding = VeltraneAudioFileWriter::Encoding;
    const auto& value = values[0];
    // Only these three exact spellings are accepted; "16bit" or "32" are errors.
    if (value == "16")
        options.encoding = Encoding::int16;
    else if (value == "24")
        options.encoding = Encoding::int24;
    else if (value == "32f")
        options.encoding = Encoding::float32;
    else
        return "--bits needs 16, 24 (integers, dithered) or 32f (float), got " + VeltraneRenderOptions::quoted (value);
    return {};
}

juce::String applyOutDir (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File& workingDirectory)
{
    if (values[0].isEmpty())
        return "--out-dir needs a folder name";
    options.outputFolder = workingDirectory.getChildFile (values[0]);
    return {};
}

juce::String applyOutFormat (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    // formatForName fills outputFormat; hasOutputFormat records that the user chose it, so the
    // default stays distinguishable.
    if (! VeltraneAudioFileWriter::formatForName (values[0], options.outputFormat))
        return "--out-format needs wav, aiff or flac, got " + VeltraneRenderOptions::quoted (values[0]);
    // Records that the format was given explicitly, since outputFormat alone cannot tell a chosen
    // wav from the default.
    options.hasOutputFormat = true;
    return {};
}

juce::String applyJobs (VeltraneRenderOptions& options, const juce::StringArray& values, const juce::File&)
{
    const auto& value = values[0];
    // Uses the same digit test as --block, so the value fits in an int before the range check.
    const bool digitsOnly = value.isNotEmpty() && value.length() <= 9 && value.containsOnly ("0123456789");
    const int jobs = digitsOnly ? value.getIntValue() : 0;
    if (jobs < 1 || jobs > VeltraneRenderOptions::maxJobs)
        return "--jobs needs a whole number of worker threads from 1 to " + juce::String (VeltraneRenderOptions::maxJobs)
               + ", got " + VeltraneRenderOptions::quoted (value);
    options.jobs = jobs;
    return {};
}

// Switch options take no values; they only set a flag, and their row forbids giving them twice.
juce::String applyOverwrite (VeltraneRenderOptions& options, const juce::StringArray&, const juce::File&)
{
    options.overwrite = true;
    return {};
}

juce::String applyStats (VeltraneRenderOptions& options, const juce::StringArray&, const juce::File&)
{
    options.stats = true;
    return {};
}

juce::String applyReport (VeltraneRenderOptions& options, const juce::StringArray&, const juce::File&)
{
    options.report = true;
    return {};
}

juce::String applyAlign (VeltraneRenderOptions& options, const juce::StringArray&, const juce::File&)
{
    options.align = true;
    return {};
}

// Setting helpRequested makes parse() return success right after this option, ignoring the rest of
// the arguments.
juce::String applyHelp (VeltraneRenderOptions& options, const juce::StringArray&, const juce::File&)
{
    options.helpRequested = true;
    return {};
}

// Every option of the program. A new option is one more row (and a field in the options).
const OptionRow optionTable[] = {
    { "--preset", 1, false, applyPreset },
    { "--set", 1, true, applySet },
    { "--at", 2, true, applyAt },
    { "--key", 1, false, applyKey },
    { "--block", 1, false, applyBlock },
    { "--meters", 1, false, applyMeters },
    { "--align", 0, false, applyAlign },
    { "--bits", 1, false, applyBits },
    { "--out-dir", 1, false, applyOutDir },
    { "--out-format", 1, false, applyOutFormat },
    { "--jobs", 1, false, applyJobs },
    { "--overwrite", 0, false, applyOverwrite },
    { "--stats", 0, false, applyStats },
    { "--report", 0, false, applyReport },
    { "--help", 0, false, applyHelp },
    { "-h", 0, false, applyHelp },
};

// A linear scan over the table. The table's rows live for the whole program, so the returned
// pointer can be kept in a set and compared later.
const OptionRow* findOption (const juce::String& name)
{
    for (const auto& row : optionTable)
        if (name == row.name)
            return &row;
    return nullptr;
}
} // namespace

juce::String VeltraneRenderOptions::parse (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    *this = VeltraneRenderOptions();

    // Sets, so that parsing stays linear in the number of arguments, however many there are.
    juce::StringArray files;
    // Keyed by row address. "--help" and "-h" are separate rows, but each of them ends parsing at
    // once.
    std::set<const OptionRow*> optionsSeen;
    // Holds only --set identifiers; --at changes are not entered here.
    std::set<juce::String> parametersSet;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A word such as "-" or "song.wav" is a file name. After "--", even "-x.wav" is one.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            files.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto* row = findOption (argument);
        if (row == nullptr)
            return "unknown option " + quoted (argument) + " (try --help)";

        // Repeatable rows skip the set entirely; for the others, a failed insert means the row was
        // seen before.
        if (! row->repeatable && ! optionsSeen.insert (row).second)
            return "option " + juce::String (row->name) + " is given more than once";

        juce::StringArray values;
        for (int k = 0; k < row->numValues; ++k)
        {
            // An option name where a value should be means the value was left out.
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("--"))
                return "option " + juce::String (row->name) + (row->numValues == 1 ? " needs a value" : " needs " + juce::String (row->numValues) + " values");
            // A following word that starts with a single "-", such as "-3", is taken as a value;
            // only one starting with "--" counts as a missing value.
            values.add (arguments[++i]);
        }

        // Used to detect whether the handler appended a setting; only applySet does.
        const auto settingsBefore = settings.size();
        const auto error = row->apply (*this, values, workingDirectory);
        if (error.isNotEmpty())
            return error;

        // Checks only the setting just added. For example, "--set gain=1 --set gain=2" fails on
        // the second.
        if (settings.size() > settingsBefore && ! parametersSet.insert (settings.back().parameterId).second)
            return "parameter " + quoted (settings.back().parameterId) + " is set more than once";

        // Help stops here, so a malformed option after --help is never reported.
        if (helpRequested)
            return {};
    }

    // Checked after the loop so that --help, which returns earlier, is not blocked by an empty
    // name.
    for (const auto& name : files)
        if (name.isEmpty())
            return "a file name is empty";

    // Batch mode is chosen by --out-dir alone. File arguments then become inputs, outputFile stays
    // empty, and inputFile mirrors the first input.
    if (isBatch())
    {
        if (files.isEmpty())
            return "--out-dir needs at least one input file (try --help)";
        if (wantsMeters())
            return "--meters writes one file and cannot be used with --out-dir";

        for (const auto& name : files)
            inputFiles.add (workingDirectory.getChildFile (name));
        inputFile = inputFiles.getFirst();
        return {};
    }

    // These options are only valid with --out-dir; findOption yields the same row pointers that
    // were stored in optionsSeen.
    for (const auto* batchOnly : { "--out-format", "--jobs", "--overwrite" })
        if (optionsSeen.count (findOption (batchOnly)) != 0)
            return juce::String ("option ") + batchOnly + " is only for --out-dir (the single-file form writes OUT, replacing it)";

    // The single-file form needs exactly IN and OUT. The error names the count, for example "got 3
    // file arguments".
    if (files.size() != 2)
        return "expected an input and an output file, got " + juce::String (files.size())
               + (files.size() == 1 ? " file argument" : " file arguments") + " (try --help)";

    inputFile = workingDirectory.getChildFile (files[0]);
    outputFile = workingDirectory.getChildFile (files[1]);
    // inputFiles holds one entry here too, so callers can loop over inputFiles in either form.
    inputFiles.add (inputFile);
    return {};
}

// The numbers for the block size and jobs ranges are inserted from the constants, so the text
// follows any change to them.
juce::String VeltraneRenderOptions::usage()
{
    return "usage: veltrane-render IN OUT [--preset NAME] [--set id=value]... [--at SECONDS id=value]...\n"
           "                       [--key KEY] [--block N] [--meters FILE] [--align] [--bits 16|24|32f] [--stats] [--report]\n"
           "       veltrane-render [options] --out-dir DIR [--out-format wav|aiff|flac] [--jobs N] [--overwrite] IN...\n"
           "\n"
           "Renders IN (mono or stereo WAV, AIFF, FLAC, Ogg Vorbis or MP3) through Veltrane and writes OUT\n"
           "with the same sample rate and channel count, in the format its extension names: .wav, .aiff\n"
           "(.aif) or .flac; as 32-bit float unless --bits says otherwise (FLAC: 24-bit).\n"
           "\n"
           "  --preset NAME   start from a preset: \"Default\", a factory preset such as\n"
           "                  \"Factory/08 Hard limiter\", or a user preset by its name in the presets\n"
           "                  folder ($XDG_CONFIG_HOME/Veltrane/Presets or ~/.config/Veltrane/Presets);\n"
           "                  --set values apply on top of it\n"
           "  --set id=value  set a parameter by its identifier, in its own unit (choices by index,\n"
           "                  switches 0 or 1); the value is clamped and snapped like host automation\n"
           "  --at SECONDS id=value\n"
           "                  change a parameter during the render, as --set does: from the first block\n"
           "                  that starts at or after SECONDS into the input (repeatable)\n"
           "  --key KEY       feed KEY (mono or stereo, the input's sample rate) to the \"Sidechain\"\n"
           "                  input and turn External key on, so that the detectors follow it; a\n"
           "                  shorter key goes on as silence, a longer one is cut at the input's end\n"
           "  --block N       block size in samples, 1 to "
           + juce::String (maxBlockSize) + " (default " + juce::String (defaultBlockSize) + ")\n"
                                                                                            "  --meters FILE   write one JSON line of meter values per block\n"
                                                                                            "  --align         drop the reported latency so that the output lines up with the input\n"
                                                                                            "  --bits 16|24|32f  the output's samples: 16 or 24-bit integers with TPDF dither, or 32-bit\n"
                                                                                            "                  float (not for FLAC, which holds integers only)\n"
                                                                                            "  --stats         print the input's and the output's sample peak, true peak, integrated\n"
                                                                                            "                  loudness (LUFS) and loudness range (EBU R 128)\n"
                                                                                            "  --report        draw input level, output level and gain change over the whole file into a\n"
                                                                                            "                  PNG picture beside the output (same base name, .png)\n"
                                                                                            "\n"
                                                                                            "Many files at once:\n"
                                                                                            "  --out-dir DIR   render every IN into DIR (made when missing) under its own base name\n"
                                                                                            "  --out-format F  wav, aiff or flac (default: the input's own format where it can be\n"
                                                                                            "                  written, otherwise wav)\n"
                                                                                            "  --jobs N        files rendered at the same time, 1 to "
           + juce::String (maxJobs) + " (default: one per core)\n"
                                      "  --overwrite     replace outputs that exist (otherwise such an input fails)\n"
                                      "A file that fails does not stop the others; the summary at the end names each one.\n"
                                      "\n"
                                      "On an error nothing is written and the exit status is 2.\n";
}

// Parts appear in a fixed order: preset, all --set pairs joined by spaces, each --at change, key
// file name, block size, and then "aligned". Parts that were not given are left out, except the
// block size, which is always present.
juce::String VeltraneRenderOptions::describeSettings() const
{
    juce::StringArray parts;
    if (wantsPreset())
        parts.add ("preset \"" + presetName + "\"");

    juce::StringArray set;
    for (const auto& s : settings)
        set.add (s.parameterId + "=" + juce::String (s.value));
    if (! set.isEmpty())
        parts.add (set.joinIntoString (" "));

    for (const auto& change : changes)
        parts.add ("at " + juce::String (change.seconds) + " s " + change.setting.parameterId + "=" + juce::String (change.setting.value));

    if (wantsKey())
        parts.add ("key " + keyFile.getFileName());
    parts.add ("block " + juce::String (blockSize));
    if (align)
        parts.add ("aligned");
    return parts.joinIntoString (", ");
}

// Counts characters, not bytes. After 200 of them, "..." is appended and the rest is dropped, so
// an error message stays short.
juce::String VeltraneRenderOptions::quoted (const juce::String& text)
{
    constexpr int maxCharacters = 200;
    juce::String result ("\"");
    int count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (++count > maxCharacters)
        {
            result << "...";
            break;
        }

        // c is a full code point, so characters outside ASCII pass through unchanged in the last
        // branch.
        const auto c = *p;
        if (c == '\n')
            result << "\\n";
        else if (c == '\r')
            result << "\\r";
        else if (c == '\t')
            result << "\\t";
        else if (c == '"' || c == '\\')
            result << "\\" << juce::String::charToString (c);
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            result << juce::String::charToString (c);
    }

    // The closing quote is added even when the text was cut, giving for example "abc...".
    return result + "\"";
}

bool VeltraneRenderOptions::parseFiniteNumber (const juce::String& text, double& result)
{
    // Plain decimal notation only: this also keeps out "nan", "inf", hexadecimal and white space,
    // all of which strtod would otherwise accept.
    if (text.isEmpty() || text.length() > 64 || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    // strtod works on a byte string; the earlier character check guarantees the UTF-8 form is
    // plain ASCII.
    const std::string utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);

    // A text like "1-2" passes the character check, but strtod stops at the "-", so the end test
    // rejects it. "1e999" overflows to infinity and fails the finiteness test.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}
