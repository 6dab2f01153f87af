// The renderer's file formats: every format it reads hands the processor exactly the samples the
// file decodes to, every format it writes holds the render (bit for bit as float, within the
// dither as integers), and the dither is TPDF noise that repeats from run to run.

#ifdef VELTRANE_RENDER_BINARY

    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <sndfile.h>

    #include <cmath>
    #include <cstring>
    #include <iterator>

using namespace RenderTestSupport;

namespace
{
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

struct InputCase
{
    const char* name;
    int format;
    bool lossless;
};
} // namespace

TEST (RenderFormats, EachInputFormatRendersAsTheSamplesItDecodesTo)
{
    // What the renderer makes of a file must be what it makes of the same decoded samples in a float
    // WAV file: the reader neither loses, shifts, pads nor rescales anything.
    const InputCase cases[] = {
        { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true },
        { "in.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true },
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false },
        { "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false },
        // The extension does not decide: the contents do (a FLAC file by a wrong name).
        { "flac-really.ogg", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true },
    };

    for (const int channels : { 1, 2 })
    {
        const auto original = testSignal (channels, 30000, 44100.0, 7);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (channels) + " channel(s)");
            const auto folder = freshFolder ("formats-in");
            const auto input = folder.getChildFile (c.name);
            ASSERT_TRUE (writeWithSndfile (input, original, 44100, c.format));

            juce::AudioBuffer<float> decoded;
            int rate = 0, format = 0;
            ASSERT_TRUE (readWithSndfile (input, decoded, rate, format));
            ASSERT_EQ (decoded.getNumChannels(), channels);
            if (c.lossless)
            {
                ASSERT_EQ (decoded.getNumSamples(), original.getNumSamples());
            }

            const auto bytes = wavFile (decoded, 44100, 32, true);
            ASSERT_TRUE (folder.getChildFile ("decoded.wav").replaceWithData (bytes.getData(), bytes.getSize()));

            const auto viaFormat = folder.getChildFile ("via-format.wav");
            const auto viaWav = folder.getChildFile ("via-wav.wav");
            const auto result = runRenderer ({ input.getFullPathName(), viaFormat.getFullPathName(), "--set", "threshold=-30" });
            ASSERT_EQ (result.exitCode, 0) << result.standardError;
            EXPECT_EQ (result.standardError, "") << "decoders print nothing of their own";
            ASSERT_EQ (runRenderer ({ folder.getChildFile ("decoded.wav").getFullPathName(), viaWav.getFullPathName(), "--set", "threshold=-30" }).exitCode, 0);

            juce::AudioBuffer<float> a, b;
            double r = 0.0;
            ASSERT_TRUE (readWav (viaFormat, a, r));
            ASSERT_TRUE (readWav (viaWav, b, r));
            EXPECT_TRUE (sameSamples (a, b));
        }
    }
}

namespace
{
struct OutputCase
{
    const char* name;
    const char* bits; ///< nullptr: the format's default
    int expectedFormat;
    int integerBits; ///< 0 for float
};
} // namespace

TEST (RenderFormats, EachOutputFormatHoldsTheRenderWithinItsResolution)
{
    const OutputCase cases[] = {
        { "out.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
        { "out.wav", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
        { "out.WAV", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24 },
        { "out.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
        { "out.aiff", nullptr, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0 },
        { "out.aif", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24 },
        { "out.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16 },
        // FLAC holds integers only: 24-bit unless told otherwise.
        { "out.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 },
        { "out.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
    };

    const auto folder = freshFolder ("formats-out");
    const int frames = 40000;
    // Quiet enough that the render never clips: every integer error comes from dither and rounding.
    auto signal = testSignal (2, frames, 48000.0, 11);
    signal.applyGain (0.25f);
    const auto bytes = wavFile (signal, 48000, 32, true);
    const auto input = folder.getChildFile ("in.wav");
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto referenceFile = folder.getChildFile ("reference.wav");
    ASSERT_EQ (runRenderer ({ input.getFullPathName(), referenceFile.getFullPathName(), "--set", "makeup=0" }).exitCode, 0);
    juce::AudioBuffer<float> reference;
    double rate = 0.0;
    ASSERT_TRUE (readWav (referenceFile, reference, rate));

    const auto argumentsFor = [&input, &cases] (size_t index, const juce::File& output)
    {
        juce::StringArray arguments { input.getFullPathName(), output.getFullPathName(), "--set", "makeup=0" };
        if (cases[index].bits != nullptr)
            arguments.addArray ({ "--bits", cases[index].bits });
        return arguments;
    };
    const auto outputOf = [&folder, &cases] (size_t index, const char* prefix)
    { return folder.getChildFile (prefix + juce::String (index) + juce::File (cases[index].name).getFileExtension()); };
    const auto trace = [&cases] (size_t index)
    { return juce::String (cases[index].name) + " --bits " + (cases[index].bits != nullptr ? cases[index].bits : "(default)"); };

    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (trace (index));
        const auto output = outputOf (index, "out");
        const auto arguments = argumentsFor (index, output);

        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.standardError;

        juce::AudioBuffer<float> written;
        int writtenRate = 0, format = 0;
        ASSERT_TRUE (readWithSndfile (output, written, writtenRate, format));
        EXPECT_EQ (format, c.expectedFormat);
        EXPECT_EQ (writtenRate, 48000);
        ASSERT_EQ (written.getNumChannels(), 2);
        ASSERT_EQ (written.getNumSamples(), frames);

        if (c.integerBits == 0)
        {
            EXPECT_TRUE (sameSamples (written, reference));
            continue;
        }

        // TPDF dither of +-1 LSB before rounding: every sample within 1.5 LSB of the float render,
        // the error's mean near 0, and far from plain rounding (which would stay within 0.5 LSB).
        const double lsb = std::ldexp (1.0, 1 - c.integerBits);
        double worst = 0.0, sum = 0.0, sumOfSquares = 0.0;
        int beyondRounding = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double error = ((double) written.getSample (ch, i) - (double) reference.getSample (ch, i)) / lsb;
                worst = std::max (worst, std::abs (error));
                sum += error;
                sumOfSquares += error * error;
                if (std::abs (error) > 0.5 + 1e-6)
                    ++beyondRounding;
            }
        const double n = 2.0 * frames;
        EXPECT_LE (worst, 1.5 + 1e-6);
        EXPECT_NEAR (sum / n, 0.0, 0.02);
        // Rounding error (1/12) plus triangular noise (1/6): a variance of 1/4 LSB squared.
        EXPECT_NEAR (sumOfSquares / n, 0.25, 0.02);
        EXPECT_GT (beyondRounding, (int) (0.1 * n));
    }

    // The same render again, in another second (a file that held the time of writing would
    // differ), is the same file, dither included.
    juce::Thread::sleep (1100);
    for (size_t index = 0; index < std::size (cases); ++index)
    {
        SCOPED_TRACE (trace (index));
        const auto again = outputOf (index, "again");
        ASSERT_EQ (runRenderer (argumentsFor (index, again)).exitCode, 0);
        EXPECT_TRUE (again.hasIdenticalContentTo (outputOf (index, "out")));
    }
}

#endif
