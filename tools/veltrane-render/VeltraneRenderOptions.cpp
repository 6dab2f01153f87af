#include "VeltraneRenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
using Handler = juce::String (*) (VeltraneRenderOptions&, const juce::String& value, const juce::File& workingDirectory);

struct OptionRow
{
    const char* name;
    bool takesValue;
    bool repeatable;
    Handler apply;
};

juce::String applySet (VeltraneRenderOptions& options, const juce::String& value, const juce::File&)
{
    const int equals = value.indexOfChar ('=');
    if (equals < 0)
        return "--set needs id=value, got " + VeltraneRenderOptions::quoted (value);

    const auto id = value.substring (0, equals);
    const auto text = value.substring (equals + 1);
    if (id.isEmpty())
        return "--set needs a parameter identifier before '=', got " + VeltraneRenderOptions::quoted (value);

    double number = 0.0;
    if (! VeltraneRenderOptions::parseFiniteNumber (text, number))
        return "--set " + id + ": " + VeltraneRenderOptions::quoted (text) + " is not a finite decimal number";

    options.settings.push_back ({ id, number }); // parse() checks that each identifier comes once
    return {};
}

juce::String applyBlock (VeltraneRenderOptions& options, const juce::String& value, const juce::File&)
{
    // Digits only, and few enough of them that the value cannot overflow before the range check.
    const bool digitsOnly = value.isNotEmpty() && value.length() <= 9 && value.containsOnly ("0123456789");
    const int blockSize = digitsOnly ? value.getIntValue() : 0;
    if (blockSize < 1 || blockSize > VeltraneRenderOptions::maxBlockSize)
        return "--block needs a whole number of samples from 1 to " + juce::String (VeltraneRenderOptions::maxBlockSize)
               + ", got " + VeltraneRenderOptions::quoted (value);
    options.blockSize = blockSize;
    return {};
}

juce::String applyMeters (VeltraneRenderOptions& options, const juce::String& value, const juce::File& workingDirectory)
{
    if (value.isEmpty())
        return "--meters needs a file name";
    options.metersFile = workingDirectory.getChildFile (value);
    return {};
}

juce::String applyPreset (VeltraneRenderOptions& options, const juce::String& value, const juce::File&)
{
    if (value.isEmpty())
        return "--preset needs a preset name";
    options.presetName = value;
    return {};
}

juce::String applyAlign (VeltraneRenderOptions& options, const juce::String&, const juce::File&)
{
    options.align = true;
    return {};
}

juce::String applyHelp (VeltraneRenderOptions& options, const juce::String&, const juce::File&)
{
    options.helpRequested = true;
    return {};
}

// Every option of the program. A new option is one more row (and a field in the options).
const OptionRow optionTable[] = {
    { "--preset", true, false, applyPreset },
    { "--set", true, true, applySet },
    { "--block", true, false, applyBlock },
    { "--meters", true, false, applyMeters },
    { "--align", false, false, applyAlign },
    { "--help", false, false, applyHelp },
    { "-h", false, false, applyHelp },
};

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
    std::set<const OptionRow*> optionsSeen;
    std::set<juce::String> parametersSet;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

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

        if (! row->repeatable && ! optionsSeen.insert (row).second)
            return "option " + juce::String (row->name) + " is given more than once";

        juce::String value;
        if (row->takesValue)
        {
            // An option name where the value should be means the value was left out.
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("--"))
                return "option " + juce::String (row->name) + " needs a value";
            value = arguments[++i];
        }

        const auto settingsBefore = settings.size();
        const auto error = row->apply (*this, value, workingDirectory);
        if (error.isNotEmpty())
            return error;

        if (settings.size() > settingsBefore && ! parametersSet.insert (settings.back().parameterId).second)
            return "parameter " + quoted (settings.back().parameterId) + " is set more than once";

        if (helpRequested)
            return {};
    }

    if (files.size() != 2)
        return "expected an input and an output file, got " + juce::String (files.size())
               + (files.size() == 1 ? " file argument" : " file arguments") + " (try --help)";

    for (const auto& name : files)
        if (name.isEmpty())
            return "a file name is empty";

    inputFile = workingDirectory.getChildFile (files[0]);
    outputFile = workingDirectory.getChildFile (files[1]);
    return {};
}

juce::String VeltraneRenderOptions::usage()
{
    return "usage: veltrane-render IN.wav OUT.wav [--preset NAME] [--set id=value]... [--block N] [--meters FILE] [--align]\n"
           "\n"
           "Renders IN.wav (mono or stereo; 16, 24 or 32-bit integer or 32-bit float) through Veltrane and\n"
           "writes OUT.wav as 32-bit float with the same sample rate and channel count.\n"
           "\n"
           "  --preset NAME   start from a preset: \"Default\", a factory preset such as\n"
           "                  \"Factory/08 Hard limiter\", or a user preset by its name in the presets\n"
           "                  folder ($XDG_CONFIG_HOME/Veltrane/Presets or ~/.config/Veltrane/Presets);\n"
           "                  --set values apply on top of it\n"
           "  --set id=value  set a parameter by its identifier, in its own unit (choices by index,\n"
           "                  switches 0 or 1); the value is clamped and snapped like host automation\n"
           "  --block N       block size in samples, 1 to "
           + juce::String (maxBlockSize) + " (default " + juce::String (defaultBlockSize) + ")\n"
                                                                                            "  --meters FILE   write one JSON line of meter values per block\n"
                                                                                            "  --align         drop the reported latency so that the output lines up with the input\n"
                                                                                            "\n"
                                                                                            "On an error nothing is written and the exit status is 2.\n";
}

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

    return result + "\"";
}

bool VeltraneRenderOptions::parseFiniteNumber (const juce::String& text, double& result)
{
    // Plain decimal notation only: this also keeps out "nan", "inf", hexadecimal and white space,
    // all of which strtod would otherwise accept.
    if (text.isEmpty() || text.length() > 64 || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    const std::string utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}
