// The renderer's --stats: the levels it prints are those of the input as read and of the output as
// written, measured to EBU R 128 (known answers for sines; the output checked against the file).

#ifdef VELTRANE_RENDER_BINARY

    #include "tools/RenderTestSupport.h"

    #include <ebur128.h>
    #include <gtest/gtest.h>

    #include <cmath>

using namespace RenderTestSupport;

namespace
{
/** The standard output of the built program (its standard error discarded); the exit code too. */
juce::String renderForStandardOutput (const juce::StringArray& arguments, int& exitCode)
{
    juce::StringArray command { VELTRANE_RENDER_BINARY };
    command.addArray (arguments);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    exitCode = (int) child.getExitCode();
    return text;
}

struct Measured
{
    double samplePeak, truePeak, loudness, range;
};

/** Reads "sample peak X dBFS, true peak X dBTP, loudness X LUFS, range X LU" ("-inf" as -inf). */
Measured parse (const juce::String& line)
{
    const auto number = [&line] (const char* label)
    {
        const auto text = line.fromFirstOccurrenceOf (label, false, false).trimStart().upToFirstOccurrenceOf (" ", false, false);
        return text == "-inf" ? -HUGE_VAL : text.getDoubleValue();
    };
    return { number ("sample peak "), number ("true peak "), number ("loudness "), number ("range ") };
}

juce::AudioBuffer<float> sine (int channels, double seconds, double rate, std::initializer_list<double> levelsDb)
{
    // Equal parts of the length at each level in turn.
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (channels, frames);
    const std::vector<double> levels (levelsDb);
    for (int i = 0; i < frames; ++i)
    {
        const double gain = std::pow (10.0, levels[(size_t) i * levels.size() / (size_t) frames] / 20.0);
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, (float) (gain * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate)));
    }
    return audio;
}

/** The test's own measurement of a file with libebur128. */
Measured measure (const juce::AudioBuffer<float>& audio, double rate)
{
    const int channels = audio.getNumChannels();
    auto* st = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (channels == 1)
        ebur128_set_channel (st, 0, EBUR128_DUAL_MONO);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (st, interleaved.data(), (size_t) audio.getNumSamples());
    Measured m { 0, 0, 0, 0 };
    double sp = 0, tp = 0, v = 0;
    for (int c = 0; c < channels; ++c)
    {
        ebur128_sample_peak (st, (unsigned) c, &v);
        sp = std::max (sp, v);
        ebur128_true_peak (st, (unsigned) c, &v);
        tp = std::max (tp, v);
    }
    m.samplePeak = 20.0 * std::log10 (sp);
    m.truePeak = 20.0 * std::log10 (tp);
    ebur128_loudness_global (st, &m.loudness);
    ebur128_loudness_range (st, &m.range);
    ebur128_destroy (&st);
    return m;
}

struct StatsCase
{
    const char* name;
    int channels;
    std::initializer_list<double> levelsDb;
    double loudness; ///< expected of the input, LUFS
    double minRange, maxRange; ///< expected loudness range of the input, LU
};
} // namespace

TEST (RenderStats, TheInputIsMeasuredAsReadAndTheOutputAsWritten)
{
    // A 997 Hz sine of peak level L in both channels measures L LUFS (K-weighting is flat there);
    // a mono one the same, measured as dual mono. Of two halves 20 dB apart the quiet one falls
    // below the relative gate of the integrated loudness, but spreads the loudness range over about
    // 20 LU; a steady tone spreads it over none.
    const StatsCase cases[] = {
        { "stereo steady", 2, { -20.0 }, -20.0, 0.0, 0.5 },
        { "mono steady", 1, { -26.0 }, -26.0, 0.0, 0.5 },
        { "stereo in two steps", 2, { -30.0, -10.0 }, -10.1, 15.0, 21.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("stats");
        const auto signal = sine (c.channels, 12.0, 48000.0, c.levelsDb);
        const auto bytes = wavFile (signal, 48000, 32, true);
        const auto input = folder.getChildFile ("in.wav");
        const auto output = folder.getChildFile ("out.flac");
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

        int exitCode = -1;
        const auto text = renderForStandardOutput ({ input.getFullPathName(), output.getFullPathName(), "--stats", "--set", "threshold=-40" }, exitCode);
        ASSERT_EQ (exitCode, 0);
        const auto lines = juce::StringArray::fromLines (text.trimEnd());
        ASSERT_EQ (lines.size(), 2) << text;
        EXPECT_TRUE (lines[0].startsWith ("input  \"" + input.getFullPathName() + "\": sample peak ")) << lines[0];
        EXPECT_TRUE (lines[1].startsWith ("output \"" + output.getFullPathName() + "\": sample peak ")) << lines[1];

        const double peak = *std::max_element (c.levelsDb.begin(), c.levelsDb.end());
        const auto in = parse (lines[0]);
        EXPECT_NEAR (in.samplePeak, peak, 0.01);
        EXPECT_GE (in.truePeak, in.samplePeak);
        EXPECT_NEAR (in.truePeak, peak, 0.1);
        EXPECT_NEAR (in.loudness, c.loudness, 0.15);
        EXPECT_GE (in.range, c.minRange);
        EXPECT_LE (in.range, c.maxRange);

        // The output as written: the file itself measured here (24-bit FLAC; dither is far below
        // the printed precision).
        juce::AudioBuffer<float> written;
        int rate = 0, format = 0;
        ASSERT_TRUE (readWithSndfile (output, written, rate, format));
        const auto expected = measure (written, rate);
        const auto out = parse (lines[1]);
        EXPECT_NEAR (out.samplePeak, expected.samplePeak, 0.011);
        EXPECT_NEAR (out.truePeak, expected.truePeak, 0.011);
        EXPECT_NEAR (out.loudness, expected.loudness, 0.011);
        EXPECT_NEAR (out.range, expected.range, 0.011);
        EXPECT_GT (std::abs (out.loudness - in.loudness), 0.5) << "the processing changed the loudness";
    }
}

TEST (RenderStats, SilenceHasNoLevelAndABatchPrintsEveryRenderedFileInOrder)
{
    const auto folder = freshFolder ("stats-batch");
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto silent = wavFile (silence, 48000, 16, false);
    const auto tone = wavFile (sine (2, 1.0, 48000.0, { -12.0 }), 48000, 16, false);
    ASSERT_TRUE (folder.getChildFile ("b-silent.wav").replaceWithData (silent.getData(), silent.getSize()));
    ASSERT_TRUE (folder.getChildFile ("a-tone.wav").replaceWithData (tone.getData(), tone.getSize()));
    ASSERT_TRUE (folder.getChildFile ("c-broken.wav").replaceWithText ("not audio"));
    const auto out = folder.getChildFile ("out");

    int exitCode = -1;
    const auto text = renderForStandardOutput ({ "--out-dir", out.getFullPathName(), "--stats", "--set", "clip=0", "--set", "makeup=0", folder.getChildFile ("b-silent.wav").getFullPathName(), folder.getChildFile ("c-broken.wav").getFullPathName(), folder.getChildFile ("a-tone.wav").getFullPathName() },
        exitCode);
    EXPECT_EQ (exitCode, 2) << "one input failed";

    const auto lines = juce::StringArray::fromLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 4) << text;
    EXPECT_TRUE (lines[0].matchesWildcard ("input  \"*/b-silent.wav\": sample peak -inf dBFS, true peak -inf dBTP, loudness -inf LUFS, range 0.00 LU", false)) << lines[0];
    EXPECT_TRUE (lines[1].matchesWildcard ("output \"*/out/b-silent.wav\": sample peak -inf dBFS, true peak -inf dBTP, loudness -inf LUFS, range 0.00 LU", false)) << lines[1];
    EXPECT_TRUE (lines[2].matchesWildcard ("input  \"*/a-tone.wav\": sample peak -12.0* dBFS, *", false)) << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("output \"" + out.getChildFile ("a-tone.wav").getFullPathName() + "\": ")) << lines[3];
}

#endif
