#pragma once

#include "VeltraneRenderOptions.h"

#include <iosfwd>

/**
    The batch form of veltrane-render: every input of the options rendered into the output folder
    (--out-dir) under its own base name, by --jobs worker threads that each take the next file and
    render it with a VeltraneRenderer of their own (and so a processor of their own).

    Before any rendering it checks what concerns the whole batch, each failure one line and exit
    status 2 with nothing written: the preset, the parameter identifiers, and the output folder
    (made when missing, with its parents; it must then take a new file). Then each input is opened
    and given its output: the extension of --out-format, or the input's own where it can be written
    (otherwise .wav). An input that cannot be read, whose output exists (without --overwrite), or
    whose output another input takes already, fails on its own, as does a render that fails; the
    others go on. Each output is written as the single-file form writes one (temporary file, then
    renamed into place); a signal removes the temporary files of every render in progress.

    Progress goes to `err`: on a terminal one line redrawn in place (files done, seconds of audio
    done, speed as a multiple of real time, time left), otherwise one line per finished file. At the
    end the --stats lines of every rendered input go to `out`, in command-line order, and a summary
    names each failed input and why; the exit status is 0 when every input was
    rendered, otherwise exitStatusOnError.

    run() is called on the thread that initialised JUCE, which waits for the workers.
*/
class VeltraneBatchRenderer
{
public:
    explicit VeltraneBatchRenderer (VeltraneRenderOptions optionsToUse);

    /** Renders every input; returns the exit status. */
    int run (std::ostream& out, std::ostream& err, bool errIsTerminal);

    /** The progress line drawn on a terminal, without a line break: a bar of barWidth characters,
        then files done, seconds of audio done, the speed and the time left (the last two as "--"
        until some audio is done). */
    static juce::String progressLine (int filesDone, int totalFiles, double secondsDone, double totalSeconds, double elapsedSeconds, int barWidth);

    /** The output file for an input in the folder: its base name with the extension the options
        ask for (see the class description). */
    static juce::File outputFor (const juce::File& input, const VeltraneRenderOptions& options);

private:
    juce::String checkWholeBatch() const;

    VeltraneRenderOptions options;
};
