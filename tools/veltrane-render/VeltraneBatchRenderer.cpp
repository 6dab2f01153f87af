/*
 * Renders a list of inputs into one output folder, each with a VeltraneRenderer of its own on a
 * worker thread, and reports progress and failures. run() first calls checkWholeBatch(), then
 * builds one Job per input in command-line order, opening each input only for its rate and length
 * and giving it an output through outputFor(); jobs that fail these checks never enter the queue.
 * Workers take queue positions from a shared atomic counter, then record each result under a mutex
 * and append the job's index to `finished`, waking the calling thread through a condition
 * variable. The calling thread wakes on each change or on a timeout, draws the bar or prints
 * finished files, and leaves once no worker runs; joining, notes, stats and the summary follow in
 * that order.
 */
#include "VeltraneBatchRenderer.h"

#include "VeltraneAudioFileReader.h"
#include "VeltraneAudioFileWriter.h"
#include "VeltraneInterruptCleanup.h"
#include "VeltraneRenderer.h"
#include "processor/VeltraneAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
juce::String quotedPath (const juce::File& file)
{
    return VeltraneRenderOptions::quoted (file.getFullPathName());
}

juce::String oneLine (const juce::String& text)
{
    // Each of \r and \n becomes a space, so a message always stays on its one "veltrane-render:"
    // line.
    return text.replaceCharacters ("\r\n", "  ");
}

/** "0:07", "1:02:03": a duration for people. */
juce::String clock (double seconds)
{
    // Rounded up and clamped at zero: 61.2 s gives 62, so "1:02"; 3723 s gives 1 h, 2 min and 3 s,
    // so "1:02:03"; a negative value gives "0:00".
    const auto total = (juce::int64) std::ceil (juce::jmax (0.0, seconds));
    const auto hours = total / 3600, minutes = (total / 60) % 60, rest = total % 60;
    juce::String text;
    if (hours > 0)
        text << hours << ":" << juce::String (minutes).paddedLeft ('0', 2);
    else
        text << minutes;
    return text + ":" + juce::String (rest).paddedLeft ('0', 2);
}

/** One input of the batch and what became of it. */
struct Job
{
    juce::File input;
    juce::File output;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    juce::String error; ///< why it failed; empty while it has not, and when it was rendered
    juce::int64 nonFiniteInput = 0;
    juce::int64 nonFiniteKey = 0;
    bool toRender = false;
    VeltraneLoudnessStats::Result inputStats, outputStats;

    // Zero when the input could not be opened, because the rate stays 0, so such a job adds
    // nothing to the totals.
    double seconds() const { return sampleRate > 0.0 ? (double) frames / sampleRate : 0.0; }
};
} // namespace

VeltraneBatchRenderer::VeltraneBatchRenderer (VeltraneRenderOptions optionsToUse)
    : options (std::move (optionsToUse))
{
}

juce::File VeltraneBatchRenderer::outputFor (const juce::File& input, const VeltraneRenderOptions& options)
{
    auto format = VeltraneAudioFileWriter::Format::wav;
    // --out-format wins; otherwise the input's extension decides, and an input whose extension
    // cannot be written, such as .mp3, gets WAV.
    if (options.hasOutputFormat)
        format = options.outputFormat;
    else if (! VeltraneAudioFileWriter::formatForFile (input, format))
        format = VeltraneAudioFileWriter::Format::wav;

    // The input's own extension is kept as it is written (.aif stays .aif, .WAV stays .WAV).
    const bool keepExtension = ! options.hasOutputFormat && VeltraneAudioFileWriter::formatForFile (input, format);
    // formatForFile is called again only to learn whether the input's extension is writable:
    // without --out-format, "Take.AIFF" keeps ".AIFF", while "a.mp3" becomes "a" plus WAV's
    // extension.
    const auto extension = keepExtension ? input.getFileExtension() : VeltraneAudioFileWriter::extensionFor (format);
    // Only the base name survives, so inputs from different folders with the same name map to one
    // output; run() rejects the later one.
    return options.outputFolder.getChildFile (input.getFileNameWithoutExtension() + extension);
}

juce::String VeltraneBatchRenderer::progressLine (int filesDone, int totalFiles, double secondsDone, double totalSeconds, double elapsedSeconds, int barWidth)
{
    // Audio seconds give the fraction when known, otherwise the file count does, and no files
    // gives a full bar. With 15 of 60 s and barWidth 30, the fraction is 0.25, so floor(7.5) = 7
    // '#' and 23 '-'.
    const double fraction = totalSeconds > 0.0 ? juce::jlimit (0.0, 1.0, secondsDone / totalSeconds)
                                               : (totalFiles > 0 ? (double) filesDone / totalFiles : 1.0);
    const int filled = (int) std::floor (fraction * barWidth);

    juce::String line ("[");
    line << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", barWidth - filled) << "] ";
    line << filesDone << "/" << totalFiles << " files, ";
    line << juce::String (secondsDone, 1) << " of " << juce::String (totalSeconds, 1) << " s of audio, ";

    // With 30 s done in 10 s elapsed, speed is 3.0, shown as "3.0x", and the remaining (60 - 30) /
    // 3 = 10 s appears as "0:10".
    const bool haveSpeed = secondsDone > 0.0 && elapsedSeconds > 0.0;
    const double speed = haveSpeed ? secondsDone / elapsedSeconds : 0.0;
    line << (haveSpeed ? juce::String (speed, 1) + "x" : juce::String ("--x")) << " real time, ";
    line << (haveSpeed ? clock ((totalSeconds - secondsDone) / speed) : juce::String ("--:--")) << " left";
    return line;
}

juce::String VeltraneBatchRenderer::checkWholeBatch() const
{
    // The preset and the identifiers are the same for every file: checked once, on a processor
    // of its own, so that a typo is one error rather than one per file.
    {
        // A processor used only for these checks and dropped at the end of the block; the workers'
        // renderers build their own.
        VeltraneAudioProcessor processor;
        if (options.wantsPreset())
            if (auto error = VeltraneRenderer::applyPreset (processor, options.presetName); error.isNotEmpty())
                return error;
        if (auto error = VeltraneRenderer::checkParameterIds (processor, options.settings); error.isNotEmpty())
            return error;
        // Each change carries a Setting, gathered so that its identifier is checked the same way
        // as the plain settings.
        std::vector<VeltraneRenderOptions::Setting> changed;
        for (const auto& change : options.changes)
            changed.push_back (change.setting);
        if (auto error = VeltraneRenderer::checkParameterIds (processor, changed); error.isNotEmpty())
            return error;
    }

    const auto& folder = options.outputFolder;
    if (folder.exists() && ! folder.isDirectory())
        return "output folder " + quotedPath (folder) + " exists and is not a folder";
    // isDirectory is tested again after createDirectory, since success alone is not taken as proof
    // the folder is there.
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed() || ! folder.isDirectory())
            return "cannot create the output folder " + quotedPath (folder) + ": "
                   + (made.failed() ? made.getErrorMessage() : juce::String ("it did not appear"));

    // The only sure test that new files can be made there is making one.
    const auto probe = juce::TemporaryFile (folder.getChildFile ("probe"), juce::TemporaryFile::useHiddenFile).getFile();
    {
        // The TemporaryFile is used only to choose a hidden, unused name; this stream creates the
        // file, and closing it at the end of the block lets deleteFile remove it.
        juce::FileOutputStream stream (probe);
        if (stream.failedToOpen())
            return "cannot write in the output folder " + quotedPath (folder) + ": " + stream.getStatus().getErrorMessage();
    }
    probe.deleteFile();
    return {};
}

int VeltraneBatchRenderer::run (std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    // Every message goes to `err` with the program prefix and flattened to a single line.
    const auto say = [&err] (const juce::String& text)
    { err << "veltrane-render: " << oneLine (text).toStdString() << std::endl; };

    // Returns before any input is opened or any thread started, so nothing has been written.
    if (auto error = checkWholeBatch(); error.isNotEmpty())
    {
        say (error);
        return VeltraneRenderer::exitStatusOnError;
    }

    // Each input opened once for its length and given its output, in command-line order.
    std::vector<Job> jobs;
    // Maps an output's full path to the index of the first job that claimed it, so a later
    // duplicate can name that earlier input.
    std::map<juce::String, size_t> outputs;
    // With --report, each output's picture has the output's base name: a.wav and a.flac would share one.
    std::map<juce::String, size_t> reports;
    for (const auto& input : options.inputFiles)
    {
        Job job;
        job.input = input;
        job.output = outputFor (input, options);

        VeltraneAudioFileReader reader;
        // The reader is local to this iteration; an input that fails here keeps its error and
        // never renders.
        if (auto error = reader.open (input, {}); error.isNotEmpty())
            job.error = error;
        else
        {
            job.sampleRate = reader.getSampleRate();
            job.frames = reader.getNumFrames();
        }

        const auto key = job.output.getFullPathName();
        // The report is the output with a .png extension, so a.wav and a.flac both map to a.png.
        const auto reportKey = job.output.withFileExtension ("png").getFullPathName();
        if (job.error.isEmpty())
        {
            // The first check that applies becomes the error: duplicate output, duplicate report
            // (only with --report), existing output, then existing report. Paths are compared as
            // exact strings.
            if (const auto earlier = outputs.find (key); earlier != outputs.end())
                job.error = "its output " + quotedPath (job.output) + " is already that of " + quotedPath (jobs[earlier->second].input);
            else if (const auto earlierReport = reports.find (reportKey); options.report && earlierReport != reports.end())
                job.error = "its report " + quotedPath (job.output.withFileExtension ("png")) + " is already that of " + quotedPath (jobs[earlierReport->second].input);
            else if (job.output.exists() && ! options.overwrite)
                job.error = "output " + quotedPath (job.output) + " exists (--overwrite replaces it)";
            else if (options.report && job.output.withFileExtension ("png").exists() && ! options.overwrite)
                job.error = "report " + quotedPath (job.output.withFileExtension ("png")) + " exists (--overwrite replaces it)";
        }

        // Only jobs that will render claim their names, so a failed input never blocks a later one
        // with the same output.
        job.toRender = job.error.isEmpty();
        if (job.toRender)
        {
            outputs[key] = jobs.size();
            reports[reportKey] = jobs.size();
        }
        jobs.push_back (job);
    }

    const int totalFiles = (int) jobs.size();
    double totalSeconds = 0.0;
    std::vector<size_t> queue;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (jobs[i].toRender)
        {
            totalSeconds += jobs[i].seconds();
            queue.push_back (i);
        }
    }

    // With --jobs 0 on 8 hardware threads and 3 queued files, this gives 3 workers; there is
    // always at least one worker and never more than maxJobs.
    int workers = options.jobs > 0 ? options.jobs : (int) juce::jmax (1u, std::thread::hardware_concurrency());
    workers = juce::jlimit (1, VeltraneRenderOptions::maxJobs, juce::jmin (workers, (int) juce::jmax ((size_t) 1, queue.size())));

    // What the workers share with this thread: the next file to take, each file's frames done, and
    // the files finished, in the order they finished.
    std::atomic<size_t> next { 0 };
    // One counter per job, not per queued file, so the progress loop can index by job; unqueued
    // jobs stay at 0.
    std::unique_ptr<std::atomic<juce::int64>[]> framesDone (new std::atomic<juce::int64>[jobs.size()]);
    for (size_t i = 0; i < jobs.size(); ++i)
        framesDone[i].store (0);
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::vector<size_t> finished;
    // Guarded by `mutex`; the progress loop stops once it reaches 0.
    int workersRunning = workers;

    // Inputs that failed before rendering are finished from the start.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (! jobs[i].toRender)
            finished.push_back (i);

    // Built on this thread before any worker starts: the interrupt handling treats its
    // constructing thread as the one that acts on signals, and other threads forward signals to
    // it.
    VeltraneInterruptCleanup cleanup;

    const auto work = [&]
    {
        // fetch_add hands each queue position to exactly one worker; once it passes the queue's
        // size, every worker leaves the loop.
        for (size_t taken; (taken = next.fetch_add (1)) < queue.size();)
        {
            auto& job = jobs[queue[taken]];
            // Each render gets its own copy of the options, naming only this input and output,
            // with the folder left empty.
            auto fileOptions = options;
            fileOptions.inputFile = job.input;
            fileOptions.outputFile = job.output;
            fileOptions.outputFolder = juce::File();

            juce::String error;
            juce::int64 nonFiniteInput = 0, nonFiniteKey = 0;
            {
                VeltraneRenderer renderer (std::move (fileOptions));
                // Every renderer registers its temporary files in the one shared cleanup.
                renderer.sharedCleanup = &cleanup;
                auto& done = framesDone[queue[taken]];
                // Relaxed stores are enough here, because the value only feeds the progress
                // display.
                renderer.onFramesDone = [&done] (juce::int64 frames)
                { done.store (frames, std::memory_order_relaxed); };
                error = renderer.run();
                nonFiniteInput = renderer.getNonFiniteInputSamples();
                nonFiniteKey = renderer.getNonFiniteKeySamples();
                // The stats are written without the lock; they are read only after every thread
                // has been joined.
                job.inputStats = renderer.getInputStats();
                job.outputStats = renderer.getOutputStats();
            }

            // The error and counts are set under the lock, because the progress loop reads a job's
            // fields as soon as its index appears in `finished`.
            const std::lock_guard<std::mutex> lock (mutex);
            job.error = error;
            job.nonFiniteInput = nonFiniteInput;
            job.nonFiniteKey = nonFiniteKey;
            finished.push_back (queue[taken]);
            finishedChanged.notify_all();
        }

        // The decrement happens under the lock, followed by a notify, so the waiting loop sees
        // zero and exits.
        const std::lock_guard<std::mutex> lock (mutex);
        --workersRunning;
        finishedChanged.notify_all();
    };

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // With an empty queue no thread starts, and workersRunning is zeroed so the loop exits after
    // its first timeout.
    for (int i = 0; i < workers && ! queue.empty(); ++i)
        threads.emplace_back (work);
    if (queue.empty())
        workersRunning = 0;

    const auto reportFinished = [&] (const Job& job, int count)
    {
        const auto prefix = "[" + juce::String (count) + "/" + juce::String (totalFiles) + "] " + quotedPath (job.input);
        if (job.error.isNotEmpty())
            say (prefix + " failed: " + job.error);
        else
            say (prefix + " -> " + quotedPath (job.output) + " (" + juce::String (job.seconds(), 1) + " s)");
    };

    const auto notes = [&] (const Job& job)
    {
        if (job.nonFiniteInput > 0)
            say (quotedPath (job.input) + ": " + juce::String (job.nonFiniteInput)
                 + (job.nonFiniteInput == 1 ? " input sample was not finite and was read as 0" : " input samples were not finite and were read as 0"));
        if (job.nonFiniteKey > 0)
            say (quotedPath (job.input) + ": " + juce::String (job.nonFiniteKey)
                 + (job.nonFiniteKey == 1 ? " key sample was not finite and was read as 0" : " key samples were not finite and were read as 0"));
    };

    size_t reported = 0;
    bool barShown = false;
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            // Waits up to 200 ms on a terminal so the bar keeps moving, and 1000 ms otherwise. A
            // spurious wake only redraws the same state. The lock is held through the pass below.
            finishedChanged.wait_for (lock, std::chrono::milliseconds (errIsTerminal ? 200 : 1000));

            double secondsDone = 0.0;
            // framesDone is read without the mutex; jobs with no rate are skipped to avoid
            // dividing by zero.
            for (size_t i = 0; i < jobs.size(); ++i)
                if (jobs[i].sampleRate > 0.0)
                    secondsDone += (double) framesDone[i].load (std::memory_order_relaxed) / jobs[i].sampleRate;

            if (errIsTerminal)
            {
                const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
                // "\r" returns to the start of the line and "\x1b[K" erases what the longer
                // previous line left behind.
                err << "\r" << progressLine ((int) finished.size(), totalFiles, secondsDone, totalSeconds, elapsed, 30).toStdString() << "\x1b[K" << std::flush;
                barShown = true;
            }
            else
            {
                // `reported` counts entries already printed, so each finished file is announced
                // once, numbered in the order it finished.
                for (; reported < finished.size(); ++reported)
                {
                    reportFinished (jobs[finished[reported]], (int) reported + 1);
                    notes (jobs[finished[reported]]);
                }
            }

            // Checked after the pass, so the files that finished last are drawn or printed before
            // the loop ends.
            if (workersRunning == 0)
                break;
        }
    }

    for (auto& thread : threads)
        thread.join();

    // On a terminal the notes wait until the bar is done: the newline ends the bar's line, then
    // notes follow in command-line order.
    if (barShown)
    {
        err << "\n";
        for (const auto& job : jobs)
            notes (job);
    }

    if (options.stats)
    {
        // Only inputs that rendered without error get stats lines, in command-line order.
        for (const auto& job : jobs)
            if (job.toRender && job.error.isEmpty())
                out << VeltraneRenderer::statsLines (job.input, job.inputStats, job.output, job.outputStats).toStdString();
        out << std::flush;
    }

    // Also covers inputs that failed before rendering, since their errors were set while the jobs
    // were built.
    juce::StringArray failures;
    for (const auto& job : jobs)
        if (job.error.isNotEmpty())
            failures.add (quotedPath (job.input) + ": " + oneLine (job.error));

    if (failures.isEmpty())
    {
        say (juce::String (totalFiles) + (totalFiles == 1 ? " file" : " files") + " rendered into " + quotedPath (options.outputFolder));
        return 0;
    }

    // For example, "1 of 3 files failed:", followed by one indented line per failed input.
    say (juce::String (failures.size()) + " of " + juce::String (totalFiles) + (totalFiles == 1 ? " file" : " files") + " failed:");
    for (const auto& failure : failures)
        say ("  " + failure);
    return VeltraneRenderer::exitStatusOnError;
}
