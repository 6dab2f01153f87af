// The offline renderer never reports a failed write as success and never loses an existing file:
// a file cut short (full disk, file size limit), a target it may not replace, or an interrupting
// signal ends the run with every existing output and meters file as it was and no temporary file
// left behind.

#ifdef VELTRANE_RENDER_BINARY

    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <juce_audio_formats/juce_audio_formats.h>

    #include <csignal>
    #include <cstdlib>
    #include <cstring>
    #include <map>
    #include <string>
    #include <sys/stat.h>
    #include <tuple>
    #include <unistd.h>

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
} // namespace

// The disk filling up is provoked with a file size limit on the program: a write past it is cut
// short and the next one fails, as on a full disk, and no root or mount is needed. The limit
// falls at different places: inside the last bytes that closing a file flushes (which the
// renderer used to miss), or in the middle of the render.
TEST (RenderOutputSafety, AFileCutShortFailsAndReplacesNothing)
{
    const auto folder = freshFolder ("cut-short");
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
    };
    const Case cases[] = {
        { "the output's last bytes", withoutMeters, outputBytes - 100 },
        { "the output half-way", withoutMeters, outputBytes / 2 },
        { "the meters file's last bytes", withMeters, metersBytes - 100 },
        { "the meters file half-way", withMeters, metersBytes / 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (folder.getChildFile ("out.wav"), juce::MemoryBlock (earlierOutput, std::strlen (earlierOutput)));
        writeFile (folder.getChildFile ("meters.jsonl"), juce::MemoryBlock (earlierMeters, std::strlen (earlierMeters)));
        const auto before = folderState (folder);

        ChildSettings limited;
        limited.fileSizeLimit = c.limit;
        const auto run = runRenderer (c.arguments, limited);

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.standardError.startsWith ("veltrane-render: cannot write \"")) << run.standardError;
        EXPECT_EQ (juce::StringArray::fromLines (run.standardError.trimEnd()).size(), 1) << run.standardError;
        const auto after = folderState (folder);
        EXPECT_TRUE (after == before) << "files now: " << namesIn (after);
    }
}

// A target that cannot be replaced, found only when the finished files are put in place: in a
// sticky folder (as /tmp is), a file owned by another user cannot be replaced. The audio output
// is put in place first; when the meters file then cannot be, the output is put back.
TEST (RenderOutputSafety, ATargetThatCannotBeReplacedLeavesEveryFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the files must belong to two users";

    constexpr int otherUser = 65534; // nobody

    // A folder of its own that the other user can reach (the test run's home cannot be entered by
    // other users), with the program copied into it and a sticky folder for the outputs.
    char pattern[] = "/tmp/veltrane-sticky-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const juce::File base (pattern);
    ASSERT_EQ (::chmod (pattern, 0755), 0);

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

    struct Case
    {
        const char* name;
        bool outputIsOthers; ///< the output belongs to root, not to the user who renders
        bool metersIsOthers;
    };
    const Case cases[] = {
        { "output belongs to another user", true, false },
        { "meters file belongs to another user", false, true },
        { "both belong to another user", true, true },
        { "both belong to the user who renders", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [file, text, others] : { std::tuple { output, earlierOutput, c.outputIsOthers },
                 std::tuple { meters, earlierMeters, c.metersIsOthers } })
        {
            ASSERT_TRUE (file.replaceWithText (text));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0666), 0);
            const int owner = others ? 0 : otherUser;
            ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), owner, owner), 0);
        }
        const auto before = folderState (shared);

        const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName(), "--meters", meters.getFullPathName() }, asOtherUser);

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

    base.deleteRecursively();
}

// Ctrl+C, SIGTERM or a closed terminal during a long render: the program ends by the signal, and
// its hidden temporary output and meters files go with it.
TEST (RenderOutputSafety, AnInterruptedRenderLeavesNoTemporaryFiles)
{
    const auto folder = freshFolder ("interrupted");

    // Twenty minutes of silence at 48 kHz: a header and a sparse file of zeros, which costs no disk.
    constexpr juce::int64 frames = 20 * 60 * 48000;
    const auto input = folder.getChildFile ("in.wav");
    auto header = riff ({ chunk ("fmt ", formatBody (1, 1, 48000, 16)), chunk ("data", {}, frames * 2) });
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (header.getSize() - 8 + frames * 2));
    header.copyFrom (&riffSize, 4, sizeof (riffSize));
    writeFile (input, header);
    ASSERT_EQ (::truncate (input.getFullPathName().toRawUTF8(), (off_t) (input.getSize() + frames * 2)), 0);

    const auto output = folder.getChildFile ("out.wav");
    const auto meters = folder.getChildFile ("meters.jsonl");

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ASSERT_TRUE (output.replaceWithText (earlierOutput));
        ASSERT_TRUE (meters.replaceWithText (earlierMeters));
        const auto before = folderState (folder);

        auto running = startRenderer ({ input.getFullPathName(), output.getFullPathName(), "--block", "4096", "--meters", meters.getFullPathName() });
        ASSERT_GT (running.pid, 0);

        // Under way: the temporary files hold a percent of the render.
        ASSERT_TRUE (waitForStandardError (running, "rendering 1%")) << running.standardError;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5) << namesIn (folderState (folder));
        ASSERT_EQ (::kill ((pid_t) running.pid, signalNumber), 0);

        const auto run = finishRenderer (running);
        EXPECT_TRUE (run.signal == signalNumber || run.exitCode > 0) << "exit " << run.exitCode << ", signal " << run.signal;
        EXPECT_FALSE (run.standardError.contains ("100%")) << "the render finished before the signal came";
        const auto after = folderState (folder);
        EXPECT_TRUE (after == before) << "files now: " << namesIn (after);
    }

    // Started under nohup, a closed terminal does not stop the render.
    {
        SCOPED_TRACE ("SIGHUP ignored");
        ChildSettings underNohup;
        underNohup.ignoreHangup = true;
        auto running = startRenderer ({ input.getFullPathName(), output.getFullPathName(), "--block", "4096", "--meters", meters.getFullPathName() }, underNohup);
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

#endif
