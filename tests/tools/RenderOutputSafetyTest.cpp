// The offline renderer never reports a failed write as success and never loses an existing file:
// a file cut short (full disk, file size limit), a target it may not replace, or an interrupting
// signal ends the run with every existing output and meters file as it was and no temporary file
// left behind.

#ifdef VELTRANE_RENDER_BINARY

    #include "VeltraneRenderOptions.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <juce_audio_formats/juce_audio_formats.h>

    #include <csignal>
    #include <cstdlib>
    #include <cstring>
    #include <iostream>
    #include <map>
    #include <string>
    #include <sys/stat.h>
    #include <sys/statvfs.h>
    #include <tuple>
    #include <unistd.h>
    #include <vector>

using namespace RenderTestSupport;

namespace
{
/** Every file below the folder, hidden ones included, with its contents (or only its size when it
    is larger than a few MiB, such as a long input). */
std::map<juce::String, std::string> folderState (const juce::File& folder)
{
    constexpr juce::int64 maxCompared = 4 << 20;
    std::map<juce::String, std::string> result;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        std::string contents;
        if (file.existsAsFile() && file.getSize() <= maxCompared)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            contents.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        else if (file.existsAsFile())
            contents = "size " + std::to_string (file.getSize());
        result[file.getRelativePathFrom (folder)] = contents;
    }
    return result;
}

juce::String namesIn (const std::map<juce::String, std::string>& state)
{
    juce::StringArray names;
    for (const auto& [name, contents] : state)
        names.add (name);
    return names.joinIntoString (", ");
}

void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

constexpr const char* earlierOutput = "an earlier render that must survive";
constexpr const char* earlierMeters = "{\"earlier\":\"meters that must survive\"}\n";

/** A silent mono WAV file of the length at 48 kHz: a header and a sparse file of zeros, which costs
    no disk however long it is. */
void writeSilence (const juce::File& file, juce::int64 frames)
{
    auto header = riff ({ chunk ("fmt ", formatBody (1, 1, 48000, 16)), chunk ("data", {}, frames * 2) });
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (header.getSize() - 8 + frames * 2));
    header.copyFrom (&riffSize, 4, sizeof (riffSize));
    writeFile (file, header);
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() + frames * 2)), 0);
}

/** The files below the folder that hold exactly these contents. */
juce::StringArray filesHolding (const juce::File& folder, const std::string& contents)
{
    juce::StringArray names;
    for (const auto& [name, held] : folderState (folder))
        if (held == contents)
            names.add (name);
    return names;
}
} // namespace

/** The folders a test makes are removed after it, whether it passed or not. */
class RenderOutputSafety : public ::testing::Test
{
protected:
    juce::File makeFolder (const juce::String& name)
    {
        made.push_back (freshFolder (name));
        return made.back();
    }

    void TearDown() override
    {
        for (const auto& folder : made)
            folder.deleteRecursively();
    }

    std::vector<juce::File> made;
};

// The disk filling up is provoked with a file size limit on the program: a write past it is cut
// short and the next one fails, as on a full disk, and no root or mount is needed. The limit
// falls at different places: inside the last bytes that closing a file flushes (which the
// renderer used to miss), or in the middle of the render.
TEST_F (RenderOutputSafety, AFileCutShortFailsAndReplacesNothing)
{
    const auto folder = makeFolder ("cut-short");
    writeFile (folder.getChildFile ("in.wav"), wavFile (testSignal (1, 3000, 48000.0, 11), 48000, 16, false));
    const auto path = [&folder] (const char* name)
    { return folder.getChildFile (name).getFullPathName(); };

    // Block size 1 gives one meters line per sample: a meters file many times larger than the audio.
    const juce::StringArray withMeters { path ("in.wav"), path ("out.wav"), "--block", "1", "--meters", path ("meters.jsonl") };
    const juce::StringArray withoutMeters { path ("in.wav"), path ("out.wav"), "--block", "1" };

    // The sizes of complete files.
    const auto complete = runRenderer (withMeters);
    ASSERT_EQ (complete.exitCode, 0) << complete.standardError;
    const auto outputBytes = folder.getChildFile ("out.wav").getSize();
    const auto metersBytes = folder.getChildFile ("meters.jsonl").getSize();
    ASSERT_GT (metersBytes, 4 * outputBytes);

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::int64 limit;
        bool fileSizeSignal = false; ///< SIGXFSZ left at its default: the write past the limit ends the program
    };
    const Case cases[] = {
        { "the output's last bytes", withoutMeters, outputBytes - 100 },
        { "the output half-way", withoutMeters, outputBytes / 2 },
        { "the meters file's last bytes", withMeters, metersBytes - 100 },
        { "the meters file half-way", withMeters, metersBytes / 2 },
        { "no byte allowed, ended by SIGXFSZ", withMeters, 0, true }, // a write cut short raises no signal
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (folder.getChildFile ("out.wav"), juce::MemoryBlock (earlierOutput, std::strlen (earlierOutput)));
        writeFile (folder.getChildFile ("meters.jsonl"), juce::MemoryBlock (earlierMeters, std::strlen (earlierMeters)));
        const auto before = folderState (folder);

        ChildSettings limited;
        limited.fileSizeLimit = c.limit;
        limited.ignoreFileSizeSignal = ! c.fileSizeSignal;
        const auto run = runRenderer (c.arguments, limited);

        if (c.fileSizeSignal)
        {
            EXPECT_EQ (run.signal, SIGXFSZ) << "exit " << run.exitCode << ": " << run.standardError;
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_TRUE (run.standardError.startsWith ("veltrane-render: cannot write \"")) << run.standardError;
            EXPECT_EQ (juce::StringArray::fromLines (run.standardError.trimEnd()).size(), 1) << run.standardError;
        }
        const auto after = folderState (folder);
        EXPECT_TRUE (after == before) << "files now: " << namesIn (after);
    }
}

// A target that cannot be replaced, found only when the finished files are put in place: in a
// sticky folder (as /tmp is), a file owned by another user cannot be replaced. The audio output
// is put in place first; when the meters file then cannot be, the output is put back. On a file
// system that can neither swap two files nor give one a second name, the output could not be put
// back: it is not replaced at all when the meters file is seen to be irreplaceable.
TEST_F (RenderOutputSafety, ATargetThatCannotBeReplacedLeavesEveryFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the files must belong to two users";

    constexpr int otherUser = 65534; // nobody

    // A folder of its own that the other user can reach (the test run's home cannot be entered by
    // other users), with the program copied into it and a sticky folder for the outputs.
    char pattern[] = "/tmp/veltrane-sticky-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const juce::File base (pattern);
    made.push_back (base);
    ASSERT_EQ (::chmod (pattern, 0755), 0);

    struct statvfs fileSystem
    {
    };
    if (::statvfs (pattern, &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0)
        GTEST_SKIP() << "/tmp is mounted noexec: the copied program cannot be run from it";

    const auto program = base.getChildFile ("veltrane-render");
    ASSERT_TRUE (juce::File (VELTRANE_RENDER_BINARY).copyFileTo (program));
    ASSERT_EQ (::chmod (program.getFullPathName().toRawUTF8(), 0755), 0);

    const auto home = base.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_EQ (::chown (home.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);

    const auto input = base.getChildFile ("in.wav");
    writeFile (input, wavFile (testSignal (2, 4800, 48000.0, 12), 48000, 16, false));
    ASSERT_EQ (::chmod (input.getFullPathName().toRawUTF8(), 0644), 0);

    const auto shared = base.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto output = shared.getChildFile ("out.wav");
    const auto meters = shared.getChildFile ("meters.jsonl");

    ChildSettings asOtherUser;
    asOtherUser.userId = otherUser;
    asOtherUser.program = program;
    asOtherUser.environment.set ("HOME", home.getFullPathName());
    asOtherUser.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());

    const auto started = runRenderer ({ "--help" }, asOtherUser);
    if (started.exitCode == 127 && started.standardError.isEmpty())
        GTEST_SKIP() << "the program copied to " << program.getFullPathName() << " cannot be run as another user here";
    ASSERT_EQ (started.exitCode, 0) << started.standardError;

    // The file system is made to look like one without exchange or hard links by failing those calls
    // as such a file system does.
    const std::initializer_list<const char*> noExchangeNorLinks { "renameat2:error=EINVAL", "link:error=EPERM" };

    struct Case
    {
        const char* name;
        bool outputIsOthers; ///< the output belongs to root, not to the user who renders
        bool metersIsOthers;
        bool withoutExchangeOrLinks = false;
    };
    const Case cases[] = {
        { "output belongs to another user", true, false },
        { "meters file belongs to another user", false, true },
        { "both belong to another user", true, true },
        { "both belong to the user who renders", false, false },
        { "meters file belongs to another user, no exchange or hard links", false, true, true },
        { "both belong to the user who renders, no exchange or hard links", false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = asOtherUser;
        if (c.withoutExchangeOrLinks)
        {
            settings = withInjectedFaults (noExchangeNorLinks, asOtherUser);
            if (settings.wrapper.isEmpty())
            {
                std::cout << "[ SKIPPED  ] " << c.name << ": strace cannot inject faults here\n";
                continue;
            }
        }

        for (const auto& [file, text, others] : { std::tuple { output, earlierOutput, c.outputIsOthers },
                 std::tuple { meters, earlierMeters, c.metersIsOthers } })
        {
            ASSERT_TRUE (file.replaceWithText (text));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0666), 0);
            const int owner = others ? 0 : otherUser;
            ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), owner, owner), 0);
        }
        const auto before = folderState (shared);

        const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName(), "--meters", meters.getFullPathName() }, settings);

        if (! c.outputIsOthers && ! c.metersIsOthers)
        {
            // The set-up itself works: the other user can render and replace its own files.
            EXPECT_EQ (run.exitCode, 0) << run.standardError;
            juce::AudioBuffer<float> audio;
            double rate = 0.0;
            EXPECT_TRUE (readWav (output, audio, rate));
            EXPECT_EQ (audio.getNumSamples(), 4800);
            EXPECT_TRUE (meters.loadFileAsString().startsWith ("{\"block\":0,"));
            EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
            continue;
        }

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.standardError.startsWith ("veltrane-render: cannot replace \"")) << run.standardError;
        EXPECT_EQ (juce::StringArray::fromLines (run.standardError.trimEnd()).size(), 1) << run.standardError;
        const auto after = folderState (shared);
        EXPECT_TRUE (after == before) << "files now: " << namesIn (after);
    }
}

// The finished files are put in place with renames that can each fail, on their own or in the
// middle of undoing the ones before. Faults are injected into the calls with strace: the old
// files are either all back, or the one that could not be put back keeps its contents under a
// hidden name that the error message gives. A signal while the files are put in place waits
// for the outcome: once every file is in place the run has succeeded; otherwise the placed ones
// are put back and the signal ends the program.
TEST_F (RenderOutputSafety, AFailureWhilePuttingFilesInPlaceNeverLosesAnOldFile)
{
    if (withInjectedFaults ({}).wrapper.isEmpty())
        GTEST_SKIP() << "strace is not installed or cannot trace here";

    const auto folder = makeFolder ("placing");
    const auto input = folder.getChildFile ("in.wav");
    writeFile (input, wavFile (testSignal (1, 4800, 48000.0, 13), 48000, 16, false));
    const auto output = folder.getChildFile ("out.wav");
    const auto meters = folder.getChildFile ("meters.jsonl");

    enum class Outcome
    {
        unchanged, ///< every file as it was
        replaced, ///< both files are the new render, nothing else is left
        outputKeptAside ///< the new output is in place, the old one under a hidden name
    };

    struct Case
    {
        const char* name;
        std::initializer_list<const char*> injections;
        Outcome outcome;
        int signal = 0; ///< the signal that must end it, 0 for an exit with status 2 (0 when replaced)
    };

    // The calls in order: renameat2 swaps the output with its target, then the meters file; an
    // undo swaps the output back. Without renameat2 (EINVAL, as on a file system that cannot swap)
    // the old output gets a second name with link and the new one is renamed over it; an undo
    // renames the second name back.
    const Case cases[] = {
        { "the meters file is refused", { "renameat2:error=EPERM:when=2" }, Outcome::unchanged },
        { "putting the output back fails too", { "renameat2:error=EPERM:when=2..3" }, Outcome::outputKeptAside },
        { "no exchange, the meters file is refused", { "renameat2:error=EINVAL", "rename:error=EPERM:when=2" }, Outcome::unchanged },
        { "no exchange, the backup name is taken once", { "renameat2:error=EINVAL", "link:error=EEXIST:when=1", "rename:error=EPERM:when=2" }, Outcome::unchanged },
        { "no exchange, putting the backup back fails", { "renameat2:error=EINVAL", "rename:error=EPERM:when=2..3" }, Outcome::outputKeptAside },
        { "no exchange, the backup cannot be made (EACCES)", { "renameat2:error=EINVAL", "link:error=EACCES" }, Outcome::unchanged },
        { "no exchange or hard links", { "renameat2:error=EINVAL", "link:error=EPERM" }, Outcome::replaced },
        { "SIGTERM while the output is put in place", { "renameat2:signal=SIGTERM:when=1" }, Outcome::replaced },
        { "SIGTERM, then the meters file is refused", { "renameat2:error=EPERM:signal=SIGTERM:when=2" }, Outcome::unchanged, SIGTERM },
        { "SIGTERM, and putting the output back fails", { "renameat2:error=EPERM:signal=SIGTERM:when=2..3" }, Outcome::outputKeptAside, SIGTERM },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
            ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (output.replaceWithText (earlierOutput));
        ASSERT_TRUE (meters.replaceWithText (earlierMeters));
        const auto before = folderState (folder);

        const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName(), "--meters", meters.getFullPathName() },
            withInjectedFaults (c.injections));

        if (c.signal != 0)
        {
            EXPECT_EQ (run.signal, c.signal) << "exit " << run.exitCode << ": " << run.standardError;
        }
        else
        {
            EXPECT_EQ (run.exitCode, c.outcome == Outcome::replaced ? 0 : 2) << run.standardError;
        }

        const auto after = folderState (folder);
        switch (c.outcome)
        {
            case Outcome::unchanged:
                EXPECT_TRUE (after == before) << "files now: " << namesIn (after) << "; " << run.standardError;
                break;

            case Outcome::replaced:
            {
                juce::AudioBuffer<float> audio;
                double rate = 0.0;
                EXPECT_TRUE (readWav (output, audio, rate));
                EXPECT_EQ (audio.getNumSamples(), 4800);
                EXPECT_TRUE (meters.loadFileAsString().startsWith ("{\"block\":0,"));
                EXPECT_EQ (after.size(), 3u) << "files now: " << namesIn (after);
                break;
            }

            case Outcome::outputKeptAside:
            {
                EXPECT_TRUE (after.at ("meters.jsonl") == before.at ("meters.jsonl"));
                const auto holders = filesHolding (folder, earlierOutput);
                EXPECT_EQ (holders.size(), 1) << "files now: " << namesIn (after);
                if (holders.size() != 1)
                    break;
                EXPECT_TRUE (holders[0].startsWith (".")) << holders[0];
                EXPECT_EQ (after.size(), 4u) << "files now: " << namesIn (after);
                if (c.signal == 0)
                {
                    const auto kept = VeltraneRenderOptions::quoted (folder.getChildFile (holders[0]).getFullPathName());
                    EXPECT_TRUE (run.standardError.contains ("earlier contents are kept as " + kept)) << run.standardError;
                }
                break;
            }
        }
    }
}

// A symbolic link that points nowhere is replaced by the new file, as before; one that points at a
// file has that file replaced.
TEST_F (RenderOutputSafety, ADanglingLinkAsTargetIsReplaced)
{
    const auto folder = makeFolder ("dangling");
    const auto input = folder.getChildFile ("in.wav");
    writeFile (input, wavFile (testSignal (1, 4800, 48000.0, 14), 48000, 16, false));
    const auto output = folder.getChildFile ("out.wav");
    const auto meters = folder.getChildFile ("meters.jsonl");
    ASSERT_EQ (::symlink ("missing.wav", output.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("missing.jsonl", meters.getFullPathName().toRawUTF8()), 0);

    const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName(), "--meters", meters.getFullPathName() });

    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_FALSE (output.isSymbolicLink());
    EXPECT_FALSE (meters.isSymbolicLink());
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    EXPECT_TRUE (readWav (output, audio, rate));
    EXPECT_EQ (audio.getNumSamples(), 4800);
    EXPECT_TRUE (meters.loadFileAsString().startsWith ("{\"block\":0,"));
    EXPECT_EQ (folderState (folder).size(), 3u) << namesIn (folderState (folder));
}

// Ctrl+C, SIGTERM, a closed terminal, or a progress line written to a standard error that nobody
// reads any more, during a long render: the program ends by the signal, and its hidden temporary
// output and meters files go with it.
TEST_F (RenderOutputSafety, AnInterruptedRenderLeavesNoTemporaryFiles)
{
    const auto folder = makeFolder ("interrupted");

    // Twenty minutes: long enough that the signal comes while it renders.
    const auto input = folder.getChildFile ("in.wav");
    writeSilence (input, 20 * 60 * 48000);

    const auto output = folder.getChildFile ("out.wav");
    const auto meters = folder.getChildFile ("meters.jsonl");
    const juce::StringArray arguments { input.getFullPathName(), output.getFullPathName(), "--block", "4096", "--meters", meters.getFullPathName() };

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ASSERT_TRUE (output.replaceWithText (earlierOutput));
        ASSERT_TRUE (meters.replaceWithText (earlierMeters));
        const auto before = folderState (folder);

        auto running = startRenderer (arguments);
        ASSERT_GT (running.pid, 0);

        // Under way: the temporary files hold a percent of the render.
        ASSERT_TRUE (waitForStandardError (running, "rendering 1%")) << running.standardError;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5) << namesIn (folderState (folder));
        if (signalNumber == SIGPIPE)
        {
            // The next progress line goes to a pipe without a reader.
            ::close (running.standardErrorPipe);
            running.standardErrorPipe = -1;
        }
        else
        {
            ASSERT_EQ (::kill ((pid_t) running.pid, signalNumber), 0);
        }

        const auto run = finishRenderer (running);
        EXPECT_EQ (run.signal, signalNumber) << "exit " << run.exitCode << ": " << run.standardError;
        EXPECT_FALSE (run.standardError.contains ("100%")) << "the render finished before the signal came";
        const auto after = folderState (folder);
        EXPECT_TRUE (after == before) << "files now: " << namesIn (after);
    }

    // Started under nohup, a closed terminal does not stop the render. Two minutes of input are
    // still many progress steps, and the output stays small.
    {
        SCOPED_TRACE ("SIGHUP ignored");
        constexpr juce::int64 frames = 2 * 60 * 48000;
        writeSilence (input, frames);
        ChildSettings underNohup;
        underNohup.ignoreHangup = true;
        auto running = startRenderer (arguments, underNohup);
        ASSERT_TRUE (waitForStandardError (running, "rendering 1%")) << running.standardError;
        ASSERT_EQ (::kill ((pid_t) running.pid, SIGHUP), 0);

        const auto run = finishRenderer (running);
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (output), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3) << namesIn (folderState (folder));
    }
}

TEST_F (RenderOutputSafety, AnInterruptedBatchLeavesOnlyTheFinishedOutputs)
{
    // One short input finishes at once; the two long ones are being rendered side by side when the
    // signal comes, each with a temporary file in the output folder.
    const auto folder = makeFolder ("interrupted-batch");
    const auto out = folder.getChildFile ("out");
    const auto shortInput = folder.getChildFile ("short.wav");
    writeSilence (shortInput, 4800);
    writeSilence (folder.getChildFile ("long1.wav"), 6 * 60 * 48000);
    writeSilence (folder.getChildFile ("long2.wav"), 6 * 60 * 48000);

    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        out.deleteRecursively();
        auto running = startRenderer ({ "--out-dir", out.getFullPathName(), "--jobs", "3", "--block", "4096", shortInput.getFullPathName(), folder.getChildFile ("long1.wav").getFullPathName(), folder.getChildFile ("long2.wav").getFullPathName() });
        ASSERT_GT (running.pid, 0);
        ASSERT_TRUE (waitForStandardError (running, "[1/3]")) << running.standardError;
        // The short one's output, and the temporary files of the two that are under way.
        for (int wait = 0; wait < 1000 && folderState (out).size() < 3; ++wait)
            juce::Thread::sleep (10);
        EXPECT_EQ (folderState (out).size(), 3u) << namesIn (folderState (out));
        ASSERT_EQ (::kill ((pid_t) running.pid, signalNumber), 0);

        const auto run = finishRenderer (running);
        EXPECT_EQ (run.signal, signalNumber) << "exit " << run.exitCode << ": " << run.standardError;
        EXPECT_FALSE (run.standardError.contains ("[3/3]")) << "the batch finished before the signal came";
        const auto after = folderState (out);
        ASSERT_EQ (after.size(), 1u) << "files now: " << namesIn (after);
        EXPECT_EQ (after.begin()->first, "short.wav");
    }
}

#endif
