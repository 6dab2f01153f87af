// The offline renderer end to end: the built program's output must equal, bit for bit, what the
// processor gives when the test drives it block by block itself, whatever the processing is.

#ifdef VELTRANE_RENDER_BINARY

    #include "presets/FactoryPreset.h"
    #include "processor/VeltraneAudioProcessor.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <juce_audio_formats/juce_audio_formats.h>

    #include <array>
    #include <cmath>
    #include <cstring>
    #include <utility>
    #include <vector>

using namespace RenderTestSupport;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

/** A parameter change before a block, by the block's index. */
struct ChangeAtBlock
{
    // Compared with start / blockSize in referenceRender, so the change is applied just before the
    // block with this index is processed.
    int block;
    const char* id;
    float value;
};

/** What the processor published after one block, in the order of the meters file's fields. */
struct MeterSnapshot
{
    // Interleaved per meter: index 2m is meter m's level and 2m + 1 its peak, so meter 2 ("HIGH")
    // fills indices 4 and 5.
    std::array<float, 8> levels {}; // level and peak of "DRY", "LOW", "HIGH", "WET"
    float gainChangeDb = 0.0f;
    int latency = 0;
};

// The reference result: audio cut to the input's length, the latency reported right after
// prepareToPlay, and one meter snapshot per processed block, the blocks of the aligned silence
// tail included.
struct Rendered
{
    juce::AudioBuffer<float> audio;
    int latency = 0;
    std::vector<MeterSnapshot> meters;
};

/** The processor driven as a host would: settings, layout, prepare, then consecutive blocks; with
        align, latency samples of silence after the input and that many dropped from the head. With
        a key, the key bus is on with the key's channels and External key on (before the settings);
        the key goes on as silence after its end and is cut at the input's. */
Rendered referenceRender (const juce::AudioBuffer<float>& input,
    double sampleRate,
    int blockSize,
    bool align,
    const Settings& settings,
    const std::vector<ChangeAtBlock>& changes = {},
    const juce::AudioBuffer<float>* key = nullptr)
{
    // A fresh processor for every call, so no filter or detector state carries over from one case
    // or render to the next.
    VeltraneAudioProcessor processor;
    // Takes a plain value and hands the parameter its normalised form through the parameter's own
    // conversion; the id must name a parameter in the tree.
    const auto setPlain = [&processor] (const char* id, float value)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    // External key goes on before the settings, so a setting externalKey=0 in the list switches it
    // off again, as the last key case needs.
    if (key != nullptr)
        setPlain ("externalKey", 1.0f);
    for (const auto& [id, value] : settings)
        setPlain (id, value);

    const int channels = input.getNumChannels();
    const int keyChannels = key != nullptr ? key->getNumChannels() : 0;
    // 0 channels gives a disabled bus, 1 mono and any other count stereo.
    const auto setOf = [] (int n)
    { return n == 0 ? juce::AudioChannelSet::disabled() : n == 1 ? juce::AudioChannelSet::mono()
                                                                 : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setOf (channels));
    // The key bus is always present in the layout, disabled when there is no key, so the bus count
    // is the same with and without a key.
    layout.inputBuses.add (setOf (keyChannels));
    layout.outputBuses.add (setOf (channels));
    EXPECT_TRUE (processor.setBusesLayout (layout));
    // The rate and block size are recorded before prepareToPlay so the processor reports the same
    // figures the renderer's host would.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    Rendered result;
    // Read once after preparing: with align this is how many samples are dropped from the head,
    // even if a later look-ahead change moves the latency mid-stream.
    result.latency = processor.getLatencySamples();
    const int length = input.getNumSamples();
    const int dropped = align ? result.latency : 0;
    // With align the stream runs latency samples past the input, e.g. 12000 frames and a latency
    // of 101 give 12101 processed samples.
    const int total = length + dropped;

    juce::AudioBuffer<float> stream (channels, total);
    juce::MidiBuffer midi;
    // Consecutive blocks from sample 0; a stream shorter than one block, such as 1000 frames with
    // blocks of 4096, is a single block of 1000.
    for (int start = 0; start < total; start += blockSize)
    {
        // Every change whose block index matches is applied before this block, several in one
        // block in the list's order.
        for (const auto& change : changes)
            if (change.block == start / blockSize)
                setPlain (change.id, change.value);

        // Only the last block can be shorter than blockSize.
        const int frames = std::min (blockSize, total - start);
        // Main channels first, key channels after them, the order of the input buses in the
        // layout.
        juce::AudioBuffer<float> block (channels + keyChannels, frames);
        // Cleared first so that everything past the input's end, and past the key's, is silence.
        block.clear();
        // Input samples are copied only below its length; the aligned tail stays zero.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames && start + i < length; ++i)
                block.setSample (c, i, input.getSample (c, start + i));
        // The key stops at the shorter of the key and the input: a shorter key leaves silence
        // after it, a longer one is cut where the input ends, the align tail included.
        for (int c = 0; c < keyChannels; ++c)
            for (int i = 0; i < frames && start + i < std::min (length, key->getNumSamples()); ++i)
                block.setSample (channels + c, i, key->getSample (c, start + i));

        // Processed in place: the first channels of the block now hold the output.
        processor.processBlock (block, midi);

        // Only the main channels are collected; the key channels of the block are dropped.
        for (int c = 0; c < channels; ++c)
            stream.copyFrom (c, start, block, c, 0, frames);

        // Meters are read after every block, so the snapshot count equals the block count and can
        // be checked line by line against the meters file.
        MeterSnapshot snapshot;
        for (size_t m = 0; m < 4; ++m)
        {
            snapshot.levels[2 * m] = processor.meters[m].levelDb.load();
            snapshot.levels[2 * m + 1] = processor.meters[m].peakDb.load();
        }
        snapshot.gainChangeDb = processor.gainChangeDb.load();
        // Taken per block because a timed look-ahead or clip change moves the reported latency
        // mid-stream.
        snapshot.latency = processor.getLatencySamples();
        result.meters.push_back (snapshot);
    }

    // The first dropped samples of the stream are skipped, so the result always has the input's
    // length; with latency 101 and 12000 frames it holds stream samples 101 to 12100.
    result.audio.setSize (channels, length);
    for (int c = 0; c < channels; ++c)
        result.audio.copyFrom (c, 0, stream, c, dropped, length);
    return result;
}

// Builds the renderer's command line for in.wav and out.wav in the folder, with the meters file
// always requested and each setting as a separate --set id=value.
juce::StringArray renderArguments (const juce::File& folder, int blockSize, bool align, const Settings& settings)
{
    juce::StringArray args { folder.getChildFile ("in.wav").getFullPathName(),
        folder.getChildFile ("out.wav").getFullPathName(),
        "--block",
        juce::String (blockSize),
        "--meters",
        folder.getChildFile ("meters.jsonl").getFullPathName() };
    if (align)
        args.add ("--align");
    for (const auto& [id, value] : settings)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String (value, 6) });
    return args;
}

// Compares bit for bit with memcmp rather than float equality, and reports only the first
// differing sample of each channel.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int c = 0; c < expected.getNumChannels(); ++c)
    {
        const auto bytes = sizeof (float) * (size_t) expected.getNumSamples();
        // Zero-length buffers, as in the "no audio at all" case, count as equal without touching
        // the sample pointers.
        if (bytes == 0 || std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), bytes) == 0)
            continue;

        // This scan ends inside the channel because the whole-channel memcmp just found a
        // difference.
        int first = 0;
        while (std::memcmp (actual.getReadPointer (c) + first, expected.getReadPointer (c) + first, sizeof (float)) == 0)
            ++first;
        ADD_FAILURE() << "channel " << c << " differs first at sample " << first << ": " << actual.getSample (c, first)
                      << " instead of " << expected.getSample (c, first);
    }
}

// A non-finite expected value, such as a level of minus infinity, must appear in the file as null,
// which parses as void.
void expectJsonFloat (const juce::var& value, float expected, const char* field)
{
    SCOPED_TRACE (field);
    if (! std::isfinite (expected))
    {
        EXPECT_TRUE (value.isVoid()); // written as null
        return;
    }
    // A whole value such as 0 parses as an integer, so integer types are accepted alongside
    // double.
    ASSERT_TRUE (value.isDouble() || value.isInt() || value.isInt64());
    // Going through double to float expects the file to carry enough digits to give back exactly
    // the processor's float.
    EXPECT_EQ ((float) (double) value, expected);
}

// Each non-empty line is one block's JSON object with exactly 12 properties: block, frames, the
// eight level and peak fields, gainChangeDb and latency.
void expectMetersFile (const juce::File& file, const std::vector<MeterSnapshot>& expected, int blockSize, int totalFrames)
{
    static constexpr const char* fields[] = { "dryLevelDb", "dryPeakDb", "lowLevelDb", "lowPeakDb", "highLevelDb", "highPeakDb", "wetLevelDb", "wetPeakDb" };

    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings (false);
    // One line per block the reference processed, so with align the tail's blocks must be in the
    // file too.
    ASSERT_EQ ((size_t) lines.size(), expected.size());
    // A non-empty file must end with a line break.
    EXPECT_TRUE (file.loadFileAsString().isEmpty() || file.loadFileAsString().endsWith ("\n"));

    for (int b = 0; b < lines.size(); ++b)
    {
        SCOPED_TRACE ("block " + juce::String (b) + ": " + lines[b]);
        juce::var json;
        ASSERT_TRUE (juce::JSON::parse (lines[b], json).wasOk());
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr);
        EXPECT_EQ (object->getProperties().size(), 12);

        EXPECT_EQ ((int) json["block"], b);
        // Every block but the last has blockSize frames; with 24000 frames and blocks of 512,
        // block 46 has 24000 − 23552 = 448.
        EXPECT_EQ ((int) json["frames"], std::min (blockSize, totalFrames - b * blockSize));
        for (size_t f = 0; f < 8; ++f)
        {
            ASSERT_TRUE (object->hasProperty (fields[f])) << fields[f];
            expectJsonFloat (json[fields[f]], expected[(size_t) b].levels[f], fields[f]);
        }
        ASSERT_TRUE (object->hasProperty ("gainChangeDb"));
        expectJsonFloat (json["gainChangeDb"], expected[(size_t) b].gainChangeDb, "gainChangeDb");
        EXPECT_EQ ((int) json["latency"], expected[(size_t) b].latency);
    }
}

// One end-to-end case: channels, bits, isFloat and extensible choose the input WAV's encoding, the
// rest the render's block size, alignment and settings.
struct RenderCase
{
    const char* name;
    int channels;
    int bits;
    bool isFloat;
    bool extensible;
    juce::uint32 sampleRate;
    int frames;
    int blockSize;
    bool align;
    Settings settings;
};
} // namespace

TEST (RenderEndToEnd, OutputAndMetersEqualTheProcessorDrivenBlockByBlock)
{
    // The cases cover mono and stereo, integer and float encodings, 44.1 to 96 kHz, blocks from 1
    // to 4096 samples, align on and off, out-of-range settings and zero frames.
    const RenderCase cases[] = {
        { "stereo 16-bit, default block", 2, 16, false, false, 48000, 24000, 512, false, {} },
        { "stereo 24-bit, aligned, block 256", 2, 24, false, false, 44100, 22050, 256, true, {} },
        { "mono 32-bit integer, aligned with look-ahead, block 100", 1, 32, false, false, 48000, 20000, 100, true, { { "lookahead", 3.3f } } },
        { "stereo float, block 1, aligned, clip off", 2, 32, true, false, 44100, 3000, 1, true, { { "clip", 0.0f }, { "lookahead", 0.5f } } },
        { "mono float extensible, unlinked FISHY", 1, 32, true, true, 96000, 30000, 480, false, { { "stereoLink", 0.0f }, { "mode", 1.0f }, { "ratio", 8.0f } } },
        { "stereo 16-bit shorter than one block, longest look-ahead", 2, 16, false, false, 48000, 1000, 4096, true, { { "lookahead", 20.0f } } },
        { "stereo 24-bit extensible, upward expansion", 2, 24, false, true, 48000, 15000, 64, true, { { "shape", 1.0f }, { "direction", 1.0f }, { "threshold", -40.0f } } },
        { "stereo 32-bit integer, out-of-range settings", 2, 32, false, false, 48000, 9000, 333, true, { { "crossover", 5000.0f }, { "threshold", -80.0f }, { "wet", 0.5f }, { "bandFocus", 0.25f } } },
        { "no audio at all", 2, 16, false, false, 48000, 0, 512, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("end-to-end");
        const auto input = testSignal (c.channels, c.frames, (double) c.sampleRate, 7);
        const auto bytes = wavFile (input, c.sampleRate, c.bits, c.isFloat, c.extensible);
        ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));
        // An existing out.wav shows that a successful render replaces it.
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText ("an earlier render, replaced on success"));

        const auto run = runRenderer (renderArguments (folder, c.blockSize, c.align, c.settings));
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        // All inputs here last well under five seconds, so the renderer writes nothing at all to
        // standard error.
        EXPECT_EQ (run.standardError, "");

        // The reference reads the input the same way: through JUCE's reader, as float.
        juce::AudioBuffer<float> readInput;
        double rate = 0.0;
        ASSERT_TRUE (readWav (folder.getChildFile ("in.wav"), readInput, rate));
        // The reference is fed the decoded file rather than the generated signal, so both sides
        // start from the same floats after the WAV's quantisation.
        const auto expected = referenceRender (readInput, rate, c.blockSize, c.align, c.settings);

        juce::AudioBuffer<float> output;
        double outputRate = 0.0;
        ASSERT_TRUE (readWav (folder.getChildFile ("out.wav"), output, outputRate));
        // The output keeps the input's rate and is written as 32-bit float whatever the input's
        // encoding.
        EXPECT_EQ (outputRate, (double) c.sampleRate);
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (folder.getChildFile ("out.wav")), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_TRUE (reader->usesFloatingPointData);
            EXPECT_EQ (reader->bitsPerSample, 32u);
        }
        EXPECT_EQ (output.getNumSamples(), c.frames); // with and without --align
        expectSameAudio (output, expected.audio);

        // The blocks, and so the meter lines, also cover the latency's worth of silence when
        // aligned.
        const int totalFrames = c.frames + (c.align ? expected.latency : 0);
        expectMetersFile (folder.getChildFile ("meters.jsonl"), expected.meters, c.blockSize, totalFrames);

        // Only the three files are left: no temporary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    }
}

TEST (RenderEndToEnd, TimedChangesTakeEffectFromTheFirstBlockStartingAtOrAfterTheirTime)
{
    // 48 kHz, blocks of 512: 0.1 s is sample 4800, inside block 9, so the change comes with block
    // 10; 0.32 s is sample 15360, the start of block 30 itself. Crossover, band focus, wet, the
    // soft clip and the look-ahead (the latency), stereo link, stereo mode, delta and the detector
    // mode change mid-stream.
    const auto folder = freshFolder ("timed");
    const int frames = 24000;
    const auto input = testSignal (2, frames, 48000.0, 9);
    const auto bytes = wavFile (input, 48000, 32, true);
    ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    // ratio=6 is a plain --set, in force from the first block, matching the reference's settings
    // list.
    auto args = renderArguments (folder, 512, false, { { "ratio", 6.0f } });
    // Given out of time order; 0.2 s is sample 9600, inside block 18, so its changes come with
    // block 19, and 0.25 s is sample 12000, so delta comes with block 24. The change at 100 s lies
    // past the 24000 frames (47 blocks) and never applies, so the reference list has no entry for
    // it.
    args.addArray ({ "--at", "0.32", "clip=0", "--at", "0.1", "wet=0.25", "--at", "0.32", "lookahead=2", "--at", "0.1", "bandFocus=0.5", "--at", "0", "crossover=1500", "--at", "0.2", "wet=1", "--at", "0.2", "crossover=300", "--at", "100", "wet=0" });
    // Switches and modes too: link, stereo mode, delta and detector mode.
    args.addArray ({ "--at", "0.1", "stereoLink=0", "--at", "0.2", "stereoMode=1", "--at", "0.25", "delta=1", "--at", "0.32", "mode=1" });
    const auto run = runRenderer (args);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    juce::AudioBuffer<float> readInput;
    double rate = 0.0;
    ASSERT_TRUE (readWav (folder.getChildFile ("in.wav"), readInput, rate));
    const auto expected = referenceRender (readInput, rate, 512, false, { { "ratio", 6.0f } }, { { 0, "crossover", 1500.0f }, { 10, "bandFocus", 0.5f }, { 10, "wet", 0.25f }, { 10, "stereoLink", 0.0f }, { 19, "crossover", 300.0f }, { 19, "wet", 1.0f }, { 19, "stereoMode", 1.0f }, { 24, "delta", 1.0f }, { 30, "clip", 0.0f }, { 30, "lookahead", 2.0f }, { 30, "mode", 1.0f } });

    juce::AudioBuffer<float> output;
    ASSERT_TRUE (readWav (folder.getChildFile ("out.wav"), output, rate));
    expectSameAudio (output, expected.audio);
    expectMetersFile (folder.getChildFile ("meters.jsonl"), expected.meters, 512, frames);
    // The first block has only the soft clip's 5 samples; from block 30 the clip is off and 2 ms
    // of look-ahead at 48 kHz gives 96.
    EXPECT_EQ (expected.meters.front().latency, 5);
    EXPECT_EQ (expected.meters.back().latency, 96);
}

TEST (RenderEndToEnd, AlignShiftsTheOutputByTheReportedLatency)
{
    const auto folder = freshFolder ("align");
    const int frames = 12000;
    const auto bytes = wavFile (testSignal (2, frames, 48000.0, 3), 48000, 24, false);
    ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));
    const auto in = folder.getChildFile ("in.wav").getFullPathName();
    const auto plainFile = folder.getChildFile ("plain.wav");
    const auto alignedFile = folder.getChildFile ("aligned.wav");
    const auto metersFile = folder.getChildFile ("m.jsonl");

    ASSERT_EQ (runRenderer ({ in, plainFile.getFullPathName(), "--set", "lookahead=2", "--block", "128" }).exitCode, 0);
    ASSERT_EQ (runRenderer ({ in, alignedFile.getFullPathName(), "--set", "lookahead=2", "--block", "128", "--align", "--meters", metersFile.getFullPathName() }).exitCode, 0);

    juce::StringArray lines;
    metersFile.readLines (lines);
    // 2 ms of look-ahead at 48 kHz is 96 samples, plus 5 for the soft clip, which is on by
    // default.
    const int latency = (int) juce::JSON::parse (lines[0])["latency"];
    EXPECT_EQ (latency, 96 + 5);
    // The blocks cover the input and the latency's worth of silence after it.
    lines.removeEmptyStrings();
    // Rounded up: (12000 + 101 + 127) / 128 = 95 blocks.
    EXPECT_EQ (lines.size(), (frames + latency + 127) / 128);

    juce::AudioBuffer<float> plain, aligned;
    double rate = 0.0;
    ASSERT_TRUE (readWav (plainFile, plain, rate));
    ASSERT_TRUE (readWav (alignedFile, aligned, rate));
    ASSERT_EQ (plain.getNumSamples(), frames);
    ASSERT_EQ (aligned.getNumSamples(), frames);

    // Aligned sample i must equal plain sample i + latency; the last latency samples of the
    // aligned file come from the silence tail and are not compared.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (aligned.getReadPointer (c), plain.getReadPointer (c, latency), sizeof (float) * (size_t) (frames - latency)), 0)
            << "channel " << c;
}

TEST (RenderEndToEnd, SettingsReachTheProcessorClampedAndSnapped)
{
    // The reported latency shows what the processor was given: look-ahead samples at 48 kHz, plus 5 with soft clip.
    struct Case
    {
        juce::StringArray settings;
        int latency;
    };
    // 10 ms at 48 kHz is 480 samples: 10.04 snaps to 10.0 and gives 485, 10.06 snaps to 10.1 and
    // gives 490, 99 clamps to 20 ms and gives 965. clip=0.4 gives 480 with no 5 added, so it
    // counts as off; clip=7 counts as on.
    const Case cases[] = {
        { {}, 5 },
        { { "clip=0" }, 0 },
        { { "lookahead=10" }, 485 },
        { { "lookahead=10.04" }, 485 }, // snaps to 10.0
        { { "lookahead=10.06" }, 490 }, // snaps to 10.1
        { { "lookahead=99" }, 965 }, // clamps to 20
        { { "lookahead=-5" }, 5 }, // clamps to 0
        { { "lookahead=10", "clip=0.4" }, 480 },
        { { "lookahead=1e300", "clip=7" }, 965 },
    };

    const auto folder = freshFolder ("settings");
    const auto bytes = wavFile (testSignal (1, 1000, 48000.0, 4), 48000, 16, false);
    ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings.joinIntoString (" "));
        juce::StringArray args { folder.getChildFile ("in.wav").getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--meters", folder.getChildFile ("m.jsonl").getFullPathName() };
        for (const auto& s : c.settings)
            args.addArray ({ "--set", s });

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        juce::StringArray lines;
        folder.getChildFile ("m.jsonl").readLines (lines);
        // Only the first block's line is read; the latency does not change within these renders.
        EXPECT_EQ ((int) juce::JSON::parse (lines[0])["latency"], c.latency);
    }
}

TEST (RenderEndToEnd, ProgressLineOnlyForFilesLongerThanFiveSeconds)
{
    const auto folder = freshFolder ("progress");
    struct Case
    {
        int frames;
        bool progress;
    };
    // At 8000 Hz, 40000 frames is exactly 5 s and shows no progress; 48000 frames is 6 s and does.
    for (const auto& c : { Case { 8000 * 5, false }, Case { 8000 * 6, true } })
    {
        SCOPED_TRACE (c.frames);
        const auto bytes = wavFile (testSignal (1, c.frames, 8000.0, 5), 8000, 16, false);
        ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));
        const auto run = runRenderer ({ folder.getChildFile ("in.wav").getFullPathName(), folder.getChildFile ("out.wav").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        if (! c.progress)
        {
            EXPECT_EQ (run.standardError, "");
            continue;
        }

        // One line, rewritten in place from 0 % to 100 %.
        EXPECT_TRUE (run.standardError.startsWith ("\rveltrane-render: rendering 0%")) << run.standardError;
        EXPECT_TRUE (run.standardError.endsWith ("\rveltrane-render: rendering 100%\n")) << run.standardError;
        // The only line break is the last character, so every update before it rewrote the one
        // line with a carriage return.
        EXPECT_EQ (run.standardError.indexOfChar ('\n'), run.standardError.length() - 1);
    }
}

TEST (RenderEndToEnd, ASymbolicLinkAsOutputKeepsPointingAtTheRenderedFile)
{
    const auto folder = freshFolder ("symlink");
    const auto bytes = wavFile (testSignal (2, 2000, 48000.0, 6), 48000, 16, false);
    ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));
    const auto real = folder.getChildFile ("renders").getChildFile ("real.wav");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto link = folder.getChildFile ("link.wav");
    // link.wav points at renders/real.wav, which already holds a text file to be replaced.
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    ASSERT_EQ (runRenderer ({ folder.getChildFile ("in.wav").getFullPathName(), link.getFullPathName() }).exitCode, 0);

    EXPECT_TRUE (link.isSymbolicLink());
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    ASSERT_TRUE (readWav (real, audio, rate));
    EXPECT_EQ (audio.getNumSamples(), 2000);
    // The link still points at the target, now 2000 frames of audio, and nothing else, no
    // temporary file, was left beside the target.
    EXPECT_EQ (real.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (RenderEndToEnd, APresetIsLoadedBeforeTheSettings)
{
    const auto folder = freshFolder ("preset");
    const auto bytes = wavFile (testSignal (2, 6000, 48000.0, 8), 48000, 16, false);
    ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    // A user preset in the presets folder of this test run, which the program shares (it inherits
    // HOME and XDG_CONFIG_HOME).
    {
        // Saved by an in-process processor into the presets folder of the isolated home, which the
        // child renderer reaches through the inherited environment.
        VeltraneAudioProcessor donor;
        for (const auto& [id, value] : { std::pair<const char*, float> { "lookahead", 12.3f }, { "clip", 0.0f }, { "ratio", 9.0f } })
        {
            auto* parameter = donor.parameterTree.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        donor.presetManager.savePreset ("Render/Mine");
        ASSERT_EQ (donor.presetManager.currentPresetName, "Render/Mine");
    }

    Settings hardLimiter;
    // The factory preset's values in parameterIds order, so the reference can set them like any
    // other settings.
    for (size_t i = 0; i < FactoryPreset::numValues; ++i)
        hardLimiter.emplace_back (parameterIds[i], factoryPresets[7].values[i]);
    ASSERT_STREQ (factoryPresets[7].name, "Factory/08 Hard limiter");

    // --set applies after the preset whatever its place on the command line, so the equivalent is
    // the preset's values followed by look-ahead 1.
    auto limiterThenLookahead = hardLimiter;
    limiterThenLookahead.emplace_back ("lookahead", 1.0f);

    struct Case
    {
        juce::StringArray options;
        Settings equivalent;
        int latency; ///< at 48 kHz: look-ahead samples, plus 5 with soft clip
    };
    // Latencies follow the look-ahead: the hard limiter's 245 is 240 + 5, look-ahead 1 ms gives 48
    // + 5 = 53, and 12.3 ms is 590 samples, with 5 more once clip=1 turns the soft clip back on.
    const Case cases[] = {
        { { "--preset", "Default" }, {}, 5 },
        { { "--preset", "Factory/08 Hard limiter" }, hardLimiter, 245 },
        { { "--set", "lookahead=1", "--preset", "Factory/08 Hard limiter" }, limiterThenLookahead, 53 },
        { { "--preset", "Render/Mine" }, { { "lookahead", 12.3f }, { "clip", 0.0f }, { "ratio", 9.0f } }, 590 },
        { { "--preset", "Render/Mine", "--set", "clip=1" }, { { "lookahead", 12.3f }, { "clip", 1.0f }, { "ratio", 9.0f } }, 595 },
    };

    juce::AudioBuffer<float> readInput;
    double rate = 0.0;
    ASSERT_TRUE (readWav (folder.getChildFile ("in.wav"), readInput, rate));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        // No align, blocks of 256: the meters file covers exactly the 6000 input frames.
        auto args = renderArguments (folder, 256, false, {});
        args.addArray (c.options);

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto expected = referenceRender (readInput, rate, 256, false, c.equivalent);
        EXPECT_EQ (expected.latency, c.latency);

        juce::AudioBuffer<float> output;
        double outputRate = 0.0;
        ASSERT_TRUE (readWav (folder.getChildFile ("out.wav"), output, outputRate));
        expectSameAudio (output, expected.audio);
        expectMetersFile (folder.getChildFile ("meters.jsonl"), expected.meters, 256, 6000);
    }
}

TEST (RenderEndToEnd, AKeyFileFeedsTheSidechainBusAlongsideTheInput)
{
    // The key goes into the processor's key bus block by block, at the input's position: a shorter
    // key goes on as silence, a longer one is cut where the input ends (also in --align's tail),
    // mono or stereo under either input; --set externalKey=0 after --key leaves it connected but
    // unheard.
    struct KeyCase
    {
        const char* name;
        int channels;
        int keyChannels;
        int frames;
        int keyFrames;
        int blockSize;
        bool align;
        Settings settings;
    };
    const KeyCase cases[] = {
        { "stereo input, shorter mono key, aligned, look-ahead", 2, 1, 24000, 9000, 300, true, { { "lookahead", 4.0f }, { "threshold", -30.0f } } },
        { "mono input, longer stereo key", 1, 2, 15000, 40000, 512, false, { { "threshold", -36.0f }, { "ratio", 8.0f } } },
        { "stereo input, longer mono key, aligned, look-ahead (the key cut in the tail too)", 2, 1, 15000, 40000, 512, true, { { "threshold", -36.0f }, { "lookahead", 10.0f } } },
        { "stereo input and key, unlinked, M/S", 2, 2, 20000, 20000, 64, true, { { "stereoLink", 0.0f }, { "stereoMode", 1.0f } } },
        { "key connected, External key off again", 2, 2, 12000, 12000, 256, false, { { "externalKey", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("key");
        // Different seeds, so the key is a different signal from the input.
        const auto inBytes = wavFile (testSignal (c.channels, c.frames, 48000.0, 11), 48000, 24, false);
        const auto keyBytes = wavFile (testSignal (c.keyChannels, c.keyFrames, 48000.0, 12), 48000, 32, true);
        ASSERT_TRUE (folder.getChildFile ("in.wav").replaceWithData (inBytes.getData(), inBytes.getSize()));
        ASSERT_TRUE (folder.getChildFile ("key.wav").replaceWithData (keyBytes.getData(), keyBytes.getSize()));

        auto args = renderArguments (folder, c.blockSize, c.align, c.settings);
        args.addArray ({ "--key", folder.getChildFile ("key.wav").getFullPathName() });
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (run.standardError, "");

        juce::AudioBuffer<float> readInput, readKey, output;
        double rate = 0.0;
        ASSERT_TRUE (readWav (folder.getChildFile ("in.wav"), readInput, rate));
        ASSERT_TRUE (readWav (folder.getChildFile ("key.wav"), readKey, rate));
        // A non-null key puts the reference's key bus on with the key's channel count and External
        // key on before the case's settings.
        const auto expected = referenceRender (readInput, rate, c.blockSize, c.align, c.settings, {}, &readKey);

        ASSERT_TRUE (readWav (folder.getChildFile ("out.wav"), output, rate));
        EXPECT_EQ (output.getNumChannels(), c.channels);
        expectSameAudio (output, expected.audio);
        expectMetersFile (folder.getChildFile ("meters.jsonl"), expected.meters, c.blockSize, c.frames + (c.align ? expected.latency : 0));
    }
}

TEST (RenderEndToEnd, TheDetectorsFollowTheKey)
{
    const auto folder = freshFolder ("key-behaviour");
    const double rate = 48000.0;
    const int frames = 96000;
    // Writes audio as a 32-bit float WAV at 48 kHz into the folder, returning whether it
    // succeeded.
    const auto write = [&folder] (const char* name, const juce::AudioBuffer<float>& audio)
    {
        const auto bytes = wavFile (audio, 48000, 32, true);
        return folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    };
    // Every render here is aligned with threshold −30 and release 40; it returns false when the
    // renderer fails or its output cannot be read.
    const auto render = [&folder] (const char* out, juce::StringArray extra, juce::AudioBuffer<float>& result)
    {
        juce::StringArray args { folder.getChildFile ("in.wav").getFullPathName(), folder.getChildFile (out).getFullPathName(), "--align", "--set", "threshold=-30", "--set", "release=40" };
        args.addArray (extra);
        const auto run = runRenderer (args);
        double outputRate = 0.0;
        return run.exitCode == 0 && readWav (folder.getChildFile (out), result, outputRate);
    };

    // A key equal to the input: exactly the output of detection on the input.
    {
        // One second of stereo test signal, used both as input and as key.
        const auto input = testSignal (2, frames / 2, rate, 21);
        ASSERT_TRUE (write ("in.wav", input));
        juce::AudioBuffer<float> internal, keyed;
        ASSERT_TRUE (render ("internal.wav", {}, internal));
        ASSERT_TRUE (render ("keyed.wav", { "--key", folder.getChildFile ("in.wav").getFullPathName() }, keyed));
        // Bit for bit: detecting on a key identical to the input gives the same output as
        // detecting on the input itself.
        expectSameAudio (keyed, internal);
    }

    // A quiet steady tone (-40 dBFS, below the threshold) with a loud key burst of the same pitch
    // (0 dBFS, 0.75 to 1.25 s): the tone is turned down while the key is loud and left alone away
    // from it.
    juce::AudioBuffer<float> tone (2, frames), key (1, frames);
    // The key is silent outside the burst.
    key.clear();
    for (int i = 0; i < frames; ++i)
    {
        const auto t = (double) i / rate;
        // An amplitude of 0.01 is −40 dBFS, below the −30 threshold, so the tone alone should not
        // be turned down.
        const auto sample = 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t);
        tone.setSample (0, i, sample);
        tone.setSample (1, i, sample);
        // The burst runs from sample 36000 to 59999, at full scale and the tone's pitch.
        if (t >= 0.75 && t < 1.25)
            key.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
    }
    ASSERT_TRUE (write ("in.wav", tone));
    ASSERT_TRUE (write ("key.wav", key));
    juce::AudioBuffer<float> plain, keyed;
    ASSERT_TRUE (render ("plain.wav", {}, plain));
    ASSERT_TRUE (render ("keyed.wav", { "--key", folder.getChildFile ("key.wav").getFullPathName() }, keyed));

    // Gain change in dB of the keyed render against the plain one, over 50 ms windows.
    const auto changeDb = [&] (double from, double to)
    {
        // Compares the energy of channel 0 over the window; 10·log10 of the ratio of the sums
        // gives the gain change in dB.
        double keyedSum = 0.0, plainSum = 0.0;
        for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
        {
            keyedSum += (double) keyed.getSample (0, i) * keyed.getSample (0, i);
            plainSum += (double) plain.getSample (0, i) * plain.getSample (0, i);
        }
        return 10.0 * std::log10 (keyedSum / plainSum);
    };
    // Windows are checked away from the burst's edges: 0.2–0.7 s ends before it starts at 0.75 s,
    // 1.6–2.0 s starts 0.35 s after it ends at 1.25 s, and 1.0–1.2 s lies inside it.
    EXPECT_NEAR (changeDb (0.2, 0.7), 0.0, 0.01) << "before the burst";
    EXPECT_LT (changeDb (1.0, 1.2), -6.0) << "during the burst";
    EXPECT_NEAR (changeDb (1.6, 2.0), 0.0, 0.01) << "after the burst";
}

#endif
