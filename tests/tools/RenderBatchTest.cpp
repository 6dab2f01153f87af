// The renderer's batch form (--out-dir): every input lands in the folder under its own name and is
// exactly what the single-file form makes of it, whatever the number of worker threads; one input
// that fails stops none of the others; an existing output is kept unless --overwrite is given.

#ifdef VELTRANE_RENDER_BINARY

    #include "VeltraneBatchRenderer.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <sndfile.h>

using namespace RenderTestSupport;

namespace
{
/** A folder of inputs in several formats, each a different signal. */
struct Inputs
{
    juce::File folder = freshFolder ("batch-in");

    juce::File add (const char* name, int format, int channels, int seed, int frames = 20000)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeWithSndfile (file, testSignal (channels, frames, 44100.0, seed), 44100, format));
        return file;
    }
};

juce::StringArray paths (std::initializer_list<juce::File> files)
{
    juce::StringArray result;
    for (const auto& f : files)
        result.add (f.getFullPathName());
    return result;
}

/** The single-file render of the input to `output`, for comparison. */
void renderAlone (const juce::File& input, const juce::File& output, const juce::StringArray& settings)
{
    juce::StringArray arguments { input.getFullPathName(), output.getFullPathName() };
    arguments.addArray (settings);
    const auto result = runRenderer (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.standardError;
}
} // namespace

TEST (RenderBatch, EveryInputIsWhatTheSingleFileFormMakesOfItWhateverTheJobs)
{
    Inputs in;
    const auto wav = in.add ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1);
    const auto flac = in.add ("b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 2);
    const auto aif = in.add ("c.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 3);
    const auto ogg = in.add ("d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 4);
    const juce::StringArray settings { "--set", "threshold=-30", "--at", "0.2", "ratio=8", "--block", "300" };

    // Own format where it can be written (the extension as the input has it), WAV for Ogg.
    const auto reference = freshFolder ("batch-reference");
    const juce::File expected[] = { reference.getChildFile ("a.wav"), reference.getChildFile ("b.flac"), reference.getChildFile ("c.aif"), reference.getChildFile ("d.wav") };
    const juce::File inputs[] = { wav, flac, aif, ogg };
    for (int i = 0; i < 4; ++i)
        renderAlone (inputs[i], expected[i], settings);

    for (const char* jobs : { "1", "3" })
    {
        SCOPED_TRACE (juce::String ("--jobs ") + jobs);
        // The folder is made, with its parents.
        const auto out = freshFolder ("batch-out").getChildFile ("nested/renders");
        juce::StringArray arguments { "--out-dir", out.getFullPathName(), "--jobs", jobs };
        arguments.addArray (settings);
        arguments.addArray (paths ({ wav, flac, aif, ogg }));

        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.standardError;

        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.getFileName());
            const auto written = out.getChildFile (e.getFileName());
            EXPECT_TRUE (written.existsAsFile() && written.hasIdenticalContentTo (e));
        }
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 4)
            << "only the outputs, and nothing hidden left behind";
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4);

        // Off a terminal: one line per finished file, then the summary.
        const auto lines = juce::StringArray::fromLines (result.standardError.trimEnd());
        ASSERT_EQ (lines.size(), 5) << result.standardError;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (lines[i].startsWith ("veltrane-render: [" + juce::String (i + 1) + "/4] \"")) << lines[i];
        EXPECT_TRUE (lines[4].matchesWildcard ("veltrane-render: 4 files rendered into \"*/nested/renders\"", false)) << lines[4];
    }
}

TEST (RenderBatch, OutFormatAndBitsApplyToEveryOutput)
{
    Inputs in;
    const auto a = in.add ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1);
    const auto b = in.add ("b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 2);
    const auto out = freshFolder ("batch-format");

    juce::StringArray arguments { "--out-dir", out.getFullPathName(), "--out-format", "flac", "--bits", "16" };
    arguments.addArray (paths ({ a, b }));
    const auto result = runRenderer (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.standardError;

    for (const char* name : { "a.flac", "b.flac" })
    {
        juce::AudioBuffer<float> audio;
        int rate = 0, format = 0;
        ASSERT_TRUE (readWithSndfile (out.getChildFile (name), audio, rate, format)) << name;
        EXPECT_EQ (format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << name;
    }
}

TEST (RenderBatch, AFailedInputStopsNoOtherAndTheSummaryNamesIt)
{
    Inputs in;
    const auto good1 = in.add ("good1.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1);
    const auto good2 = in.add ("good2.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 2);
    const auto text = in.folder.getChildFile ("notes.mp3");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto missing = in.folder.getChildFile ("missing.wav");
    // Same base name as good1 in another folder: both cannot have out/good1.wav.
    ASSERT_TRUE (in.folder.getChildFile ("sub").createDirectory());
    const auto clashing = in.folder.getChildFile ("sub/good1.wav");
    ASSERT_TRUE (writeWithSndfile (clashing, testSignal (1, 5000, 44100.0, 3), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    const auto out = freshFolder ("batch-failures");
    juce::StringArray arguments { "--out-dir", out.getFullPathName(), "--jobs", "2" };
    arguments.addArray (paths ({ text, good1, missing, good2, clashing }));
    const auto result = runRenderer (arguments);

    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (out.getChildFile ("good1.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("good2.flac").existsAsFile());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // The summary: how many failed, then one line per failed input with its reason.
    const auto& e = result.standardError;
    EXPECT_TRUE (e.contains ("veltrane-render: 3 of 5 files failed:\n")) << e;
    EXPECT_TRUE (e.matchesWildcard ("*\nveltrane-render:   \"*/notes.mp3\": \"*/notes.mp3\" is not an audio file of a supported format*", false)) << e;
    EXPECT_TRUE (e.matchesWildcard ("*\nveltrane-render:   \"*/missing.wav\": cannot find input file*", false)) << e;
    EXPECT_TRUE (e.matchesWildcard ("*\nveltrane-render:   \"*/sub/good1.wav\": its output \"*/good1.wav\" is already that of \"*/batch-in/good1.wav\"*", false)) << e;
}

TEST (RenderBatch, TwoOutputsOfOneBaseNameCannotShareOneReport)
{
    // a.wav and a.flac render to out/a.wav and out/a.flac; their pictures would both be out/a.png.
    Inputs in;
    const auto wav = in.add ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1);
    const auto flac = in.add ("a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 2);
    const auto out = freshFolder ("batch-report-clash");

    juce::StringArray arguments { "--out-dir", out.getFullPathName(), "--report" };
    arguments.addArray (paths ({ wav, flac }));
    const auto result = runRenderer (arguments);

    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (out.getChildFile ("a.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("a.png").existsAsFile());
    EXPECT_FALSE (out.getChildFile ("a.flac").exists());
    EXPECT_TRUE (result.standardError.matchesWildcard ("*\"*/a.flac\": its report \"*/a.png\" is already that of \"*/a.wav\"*", false)) << result.standardError;

    // Without --report both render.
    const auto plain = freshFolder ("batch-no-report");
    juce::StringArray again { "--out-dir", plain.getFullPathName() };
    again.addArray (paths ({ wav, flac }));
    EXPECT_EQ (runRenderer (again).exitCode, 0);
}

TEST (RenderBatch, AnExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    Inputs in;
    const auto a = in.add ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1);
    const auto b = in.add ("b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 2);
    const auto out = freshFolder ("batch-overwrite");
    const auto earlier = out.getChildFile ("a.wav");
    ASSERT_TRUE (earlier.replaceWithText ("an earlier render"));

    juce::StringArray arguments { "--out-dir", out.getFullPathName() };
    arguments.addArray (paths ({ a, b }));
    auto result = runRenderer (arguments);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_EQ (earlier.loadFileAsString(), "an earlier render");
    EXPECT_TRUE (out.getChildFile ("b.wav").existsAsFile()) << "the other input is rendered";
    EXPECT_TRUE (result.standardError.matchesWildcard ("*\nveltrane-render:   \"*/a.wav\": output \"*/batch-overwrite/a.wav\" exists (--overwrite replaces it)\n*", false))
        << result.standardError;

    arguments.add ("--overwrite");
    result = runRenderer (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.standardError;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    EXPECT_TRUE (readWav (earlier, audio, rate));
}

TEST (RenderBatch, TheProgressLineShowsFilesAudioSpeedAndTimeLeft)
{
    // Before any audio is done there is no speed to tell.
    EXPECT_EQ (VeltraneBatchRenderer::progressLine (0, 8, 0.0, 240.0, 0.5, 10), "[----------] 0/8 files, 0.0 of 240.0 s of audio, --x real time, --:-- left");

    // A quarter of the audio in 3 s: 20x real time, 180 s left at that pace.
    EXPECT_EQ (VeltraneBatchRenderer::progressLine (2, 8, 60.0, 240.0, 3.0, 10), "[##--------] 2/8 files, 60.0 of 240.0 s of audio, 20.0x real time, 0:09 left");

    // The bar keeps its width from start to end, and fills with the audio done.
    int previousFilled = -1;
    for (double done = 0.0; done <= 100.0; done += 12.5)
    {
        const auto line = VeltraneBatchRenderer::progressLine (0, 3, done, 100.0, 1.0, 20);
        const auto bar = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        EXPECT_EQ (bar.length(), 20) << line;
        const int filled = bar.length() - bar.removeCharacters ("#").length();
        EXPECT_GE (filled, previousFilled) << line;
        previousFilled = filled;
    }
    EXPECT_EQ (previousFilled, 20);
    EXPECT_TRUE (VeltraneBatchRenderer::progressLine (3, 3, 100.0, 100.0, 4.0, 20).endsWith ("0:00 left"));
    // Hours when it is long.
    EXPECT_TRUE (VeltraneBatchRenderer::progressLine (0, 1, 1.0, 7263.0, 1.0, 5).endsWith ("2:01:02 left"));
}

TEST (RenderBatch, OnATerminalOneProgressBarReplacesTheLinesPerFile)
{
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "script (util-linux) is not installed: no terminal to run it on";

    Inputs in;
    const auto a = in.add ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1);
    const auto b = in.add ("b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 2);
    const auto out = freshFolder ("batch-terminal");

    // script runs the command on a pseudo-terminal of its own and copies what it shows.
    const auto command = juce::StringArray { VELTRANE_RENDER_BINARY, "--out-dir", out.getFullPathName(), a.getFullPathName(), b.getFullPathName() };
    juce::StringArray quoted;
    for (const auto& word : command)
        quoted.add ("'" + word + "'");
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/script", "-qec", quoted.joinIntoString (" "), "/dev/null" }));
    const auto shown = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << shown;

    // Redrawn in place: a carriage return before each state of the bar, the last one complete,
    // one line break after it, then the summary; no line per file.
    EXPECT_TRUE (shown.contains ("\r[##############################] 2/2 files, 0.9 of 0.9 s of audio, ")) << shown;
    EXPECT_TRUE (shown.matchesWildcard ("*x real time, 0:00 left\x1b[K\r\nveltrane-render: 2 files rendered into *", false)) << shown;
    EXPECT_FALSE (shown.contains ("[1/2]")) << shown;
    EXPECT_TRUE (out.getChildFile ("a.wav").existsAsFile() && out.getChildFile ("b.flac").existsAsFile());
}

#endif
