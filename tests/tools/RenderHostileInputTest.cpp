// The offline renderer on inputs made to hurt it: files of gigabytes of zeros or of countless
// chunks, samples that are not numbers, and command lines of tens of thousands of settings. Each
// gets its answer quickly and says what it found.

#ifdef VELTRANE_RENDER_BINARY

    #include "VeltraneRenderer.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>

    #include <cfloat>
    #include <chrono>
    #include <cmath>
    #include <cstring>
    #include <functional>
    #include <limits>
    #include <sstream>
    #include <unistd.h>
    #include <utility>

using namespace RenderTestSupport;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The bytes, then zeros up to the given size: a sparse file, which costs no disk. */
void writeWithZeros (const juce::File& file, const juce::MemoryBlock& bytes, juce::int64 totalSize)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) totalSize), 0);
}

void setRiffSize (juce::MemoryBlock& file, juce::uint32 size)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
    file.copyFrom (&littleEndian, 4, sizeof (littleEndian));
}

/** An RF64 file's start: "RF64", "WAVE" and a ds64 chunk with the 64-bit sizes, then the chunks. */
juce::MemoryBlock rf64 (juce::int64 riffSize, juce::int64 dataSize, std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (riffSize);
    ds64.writeInt64 (dataSize);
    ds64.writeInt64 (0); // sample count
    ds64.writeInt (0); // table length

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    const auto ds64Chunk = chunk ("ds64", juce::MemoryBlock (ds64.getData(), ds64.getDataSize()));
    out.write (ds64Chunk.getData(), ds64Chunk.getSize());
    for (const auto& c : chunks)
        out.write (c.getData(), c.getSize());
    return juce::MemoryBlock (out.getData(), out.getDataSize());
}

juce::MemoryBlock monoFormat()
{
    return chunk ("fmt ", formatBody (1, 1, 48000, 16));
}
} // namespace

// Gigabytes of zeros after a header used to keep the header check busy for minutes, chunk by
// empty chunk; so would tens of thousands of small chunks. Each answer now comes at once; a bound
// of seconds is far above what it takes and far below what it took.
TEST (RenderHostileInput, ZerosOrCountlessChunksAreAnsweredAtOnce)
{
    constexpr juce::int64 gigabyte = 1 << 30;
    const auto folder = freshFolder ("hostile-chunks");
    const auto input = folder.getChildFile ("in.wav");
    const auto output = folder.getChildFile ("out.wav");

    const auto goodAudio = testSignal (1, 4800, 48000.0, 21);

    struct Case
    {
        const char* name;
        std::function<void()> write;
        const char* expectedError; ///< nullptr: renders
    };
    const Case cases[] = {
        { "format, then 3 GB of zeros", [&]
            {
                auto header = riff ({ monoFormat() });
                setRiffSize (header, 0xfffffff0u);
                writeWithZeros (input, header, 3 * gigabyte);
            },
            "is not a supported WAV file (no audio data chunk)" },
        { "RF64 format, then 5 GB of zeros", [&]
            { writeWithZeros (input, rf64 (5 * gigabyte, 0, { monoFormat() }), 5 * gigabyte); },
            "is not a supported WAV file (no audio data chunk)" },
        { "a good file, then 3 GB of zeros inside its RIFF size", [&]
            {
                auto file = wavFile (goodAudio, 48000, 16, false);
                setRiffSize (file, 0xfffffff0u);
                writeWithZeros (input, file, 3 * gigabyte);
            },
            nullptr },
        { "20,000 small chunks before the audio", [&]
            {
                juce::MemoryOutputStream chunks;
                const auto small = chunk ("junk", juce::MemoryBlock (2, true));
                for (int i = 0; i < 20000; ++i)
                    chunks.write (small.getData(), small.getSize());
                const auto file = riff ({ monoFormat(), juce::MemoryBlock (chunks.getData(), chunks.getDataSize()), chunk ("data", sampleData (goodAudio, 16, false)) });
                ASSERT_TRUE (input.replaceWithData (file.getData(), file.getSize()));
            },
            "is not a supported WAV file (more than 10000 chunks)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        output.deleteFile();
        c.write();

        const auto start = Clock::now();
        const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName() });
        const auto seconds = secondsSince (start);

        EXPECT_LT (seconds, 10.0);
        if (c.expectedError == nullptr)
        {
            EXPECT_EQ (run.exitCode, 0) << run.standardError;
            juce::AudioBuffer<float> audio;
            double rate = 0.0;
            ASSERT_TRUE (readWav (output, audio, rate));
            EXPECT_EQ (audio.getNumSamples(), goodAudio.getNumSamples());
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_TRUE (run.standardError.contains (c.expectedError)) << run.standardError;
            EXPECT_FALSE (output.exists());
        }
    }

    input.deleteFile();
}

// NaN and infinite input samples are counted as read from the file and reported once at the end;
// huge finite ones are not counted, nor is the silence that --align renders after the input.
TEST (RenderHostileInput, NonFiniteInputSamplesAreCountedAndReported)
{
    const auto folder = freshFolder ("non-finite");
    const auto input = folder.getChildFile ("in.wav");
    const auto output = folder.getChildFile ("out.wav");
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Sample
    {
        int channel;
        int frame;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Sample> samples;
        bool align;
        const char* expected; ///< all of standard error
    };
    const std::vector<Case> cases = {
        { "finite only, the largest floats included", { { 0, 5, FLT_MAX }, { 1, 6, -FLT_MAX } }, false, "" },
        { "one NaN", { { 1, 100, nan } }, false, "veltrane-render: 1 input sample was not finite and was read as 0\n" },
        { "NaN and infinities in both channels of one frame and in the last block",
            { { 0, 10, nan }, { 1, 10, inf }, { 0, 2999, -inf }, { 1, 20, FLT_MAX } },
            false,
            "veltrane-render: 3 input samples were not finite and were read as 0\n" },
        { "the same with --align", { { 0, 10, nan }, { 1, 10, inf }, { 0, 2999, -inf } }, true, "veltrane-render: 3 input samples were not finite and were read as 0\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto audio = testSignal (2, 3000, 48000.0, 22);
        for (const auto& s : c.samples)
            audio.setSample (s.channel, s.frame, s.value);
        const auto bytes = wavFile (audio, 48000, 32, true);
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::StringArray arguments { input.getFullPathName(), output.getFullPathName(), "--block", "256" };
        if (c.align)
            arguments.add ("--align");
        const auto run = runRenderer (arguments);

        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (run.standardError, c.expected);
        juce::AudioBuffer<float> rendered;
        double rate = 0.0;
        ASSERT_TRUE (readWav (output, rendered, rate));
        EXPECT_EQ (rendered.getNumSamples(), 3000);
    }
}

TEST (RenderHostileInput, NonFiniteKeySamplesAreCountedAndReadAsZero)
{
    // NaN and infinities in a key are reported on their own line and detected as silence: the output
    // is that of the same key with zeros there. Samples past the input's end are cut, not counted.
    const auto folder = freshFolder ("non-finite-key");
    const auto input = folder.getChildFile ("in.wav");
    const auto bytes = wavFile (testSignal (2, 3000, 48000.0, 23), 48000, 32, true);
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    auto key = testSignal (1, 4000, 48000.0, 24);
    key.applyGain (8.0f); // loud enough to drive the detectors
    auto zeroed = key;
    for (const int frame : { 100, 101, 2999 })
        zeroed.setSample (0, frame, 0.0f);
    key.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    key.setSample (0, 101, -std::numeric_limits<float>::infinity());
    key.setSample (0, 2999, std::numeric_limits<float>::infinity());
    key.setSample (0, 3500, std::numeric_limits<float>::quiet_NaN()); // after the input's end
    for (const auto& [name, audio] : { std::pair { "key.wav", &key }, std::pair { "zeroed.wav", &zeroed } })
    {
        const auto keyBytes = wavFile (*audio, 48000, 32, true);
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (keyBytes.getData(), keyBytes.getSize()));
    }

    const auto run = runRenderer ({ input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--key", folder.getChildFile ("key.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "veltrane-render: 3 key samples were not finite and were read as 0\n");
    const auto clean = runRenderer ({ input.getFullPathName(), folder.getChildFile ("clean.wav").getFullPathName(), "--key", folder.getChildFile ("zeroed.wav").getFullPathName() });
    EXPECT_EQ (clean.exitCode, 0) << clean.standardError;
    EXPECT_EQ (clean.standardError, "");

    juce::AudioBuffer<float> rendered, expected;
    double rate = 0.0;
    ASSERT_TRUE (readWav (folder.getChildFile ("out.wav"), rendered, rate));
    ASSERT_TRUE (readWav (folder.getChildFile ("clean.wav"), expected, rate));
    ASSERT_EQ (rendered.getNumSamples(), 3000);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (rendered.getReadPointer (c), expected.getReadPointer (c), 3000 * sizeof (float)), 0) << c;
}

// Tens of thousands of settings used to take half a minute before the error (every identifier was
// compared with every earlier one). Parsing is linear now; the render stops at the first unknown
// identifier. Run in this process, as such a command line would not fit the system's limit for
// a program's arguments.
TEST (RenderHostileInput, TensOfThousandsOfSettingsAreRefusedAtOnce)
{
    const auto folder = freshFolder ("many-settings");
    const auto input = folder.getChildFile ("in.wav");
    const auto bytes = wavFile (testSignal (1, 1000, 48000.0, 23), 48000, 16, false);
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    constexpr int count = 50000;
    struct Case
    {
        const char* name;
        std::function<juce::String (int)> identifier;
        const char* expected;
    };
    const Case cases[] = {
        { "distinct unknown identifiers", [] (int i)
            { return "unknown" + juce::String (i); },
            "veltrane-render: unknown parameter \"unknown0\" (known: " },
        { "a known identifier once, then distinct ones, the last repeating the first", [] (int i)
            { return i == 0 || i == count - 1 ? juce::String ("threshold") : "p" + juce::String (i); },
            "veltrane-render: parameter \"threshold\" is set more than once\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments { input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName() };
        for (int i = 0; i < count; ++i)
            arguments.addArray ({ "--set", c.identifier (i) + "=1" });

        std::ostringstream out;
        std::ostringstream err;
        const auto start = Clock::now();
        const int status = VeltraneRenderer::runCommandLine (arguments, out, err);
        const auto seconds = secondsSince (start);

        EXPECT_EQ (status, 2);
        EXPECT_TRUE (juce::String (err.str()).startsWith (c.expected)) << err.str().substr (0, 300);
        EXPECT_LT (seconds, 5.0);
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

#endif
