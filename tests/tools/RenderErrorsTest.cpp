// The offline renderer's error paths, run through the built program: every bad command line, input
// file or output path gives exit status 2 and one line on stderr, and leaves the folder exactly as it
// was (no output, no meters file, no temporary file, an existing output untouched).

#ifdef VELTRANE_RENDER_BINARY

    #include "presets/VeltranePresetManager.h"
    #include "tools/RenderTestSupport.h"

    #include <gtest/gtest.h>
    #include <sndfile.h>

    #include <functional>
    #include <map>
    #include <string>
    #include <sys/stat.h>
    #include <unistd.h>

using namespace RenderTestSupport;

namespace
{
// File contents as bytes in a std::string: JUCE's MemoryBlock compares and copies an empty block by
// handing memcmp and memcpy a null pointer.
using Snapshot = std::map<juce::String, std::string>;

// Maps each path under the folder, relative to it, to that file's bytes, searching sub-folders
// too. Folders and symbolic links map to an empty string, and a link's key gets an "@" on the end.
// Two snapshots are equal only if the same paths exist and every file holds the same bytes. So a
// new output, meters or temporary file, a deleted file, or an overwritten existing.wav each make
// the comparison fail.
Snapshot snapshot (const juce::File& folder)
{
    Snapshot result;
    // The search is recursive and lists both files and folders, so a new empty folder or a file
    // written into "sub" also changes the snapshot.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        // Each entry is read only here, while the snapshot is built; nothing is kept open between
        // the snapshots taken before and after a run.
        const auto& file = entry.getFile();
        // Stays empty for folders and links, and then turns into an empty string below.
        juce::MemoryBlock contents;
        // A symbolic link is not read through. Loading it would read its target's bytes, and the
        // link's own key already records that it exists.
        if (file.existsAsFile() && ! file.isSymbolicLink())
            file.loadFileAsData (contents);
        // For example, a link "link.wav" becomes the key "link.wav@" with empty contents, the
        // folder "sub" becomes "sub" with empty contents, and "in.wav" becomes "in.wav" with its
        // full bytes. The suffix keeps a link apart from a regular file that has the same name and
        // no contents.
        result[file.getRelativePathFrom (folder) + (file.isSymbolicLink() ? "@" : "")] =
            std::string (static_cast<const char*> (contents.getData()), contents.getSize());
    }
    // Iteration order does not matter: std::map sorts the keys, so equal folders give equal maps.
    return result;
}

/** The files every case finds in its folder. */
struct Folder
{
    // The case's own folder. Every path a case builds with this object lies inside it.
    juce::File root;

    // Gives the full path of a child of the root, whether or not that child exists. Cases use it
    // for missing files such as "missing.wav" and "nowhere/out.wav".
    juce::String operator() (const char* name) const { return root.getChildFile (name).getFullPathName(); }

    // Writes or replaces a file in the root. A failure stops the current test function through
    // ASSERT_TRUE, so a case never goes on to run the renderer against a file that was not
    // written.
    void write (const char* name, const juce::MemoryBlock& bytes) const
    {
        // replaceWithData() deletes the file for no data: an empty file is made on its own.
        const auto file = root.getChildFile (name);
        // create() makes a zero-length file, which the "input empty" and "empty FLAC input" cases
        // need. Given an empty block, replaceWithData would leave no file at all.
        ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
};

// A valid 16-bit stereo WAV at 48 kHz. It is used as the input of every case, as a key that loads,
// and as the base that some cases damage.
juce::MemoryBlock goodWav()
{
    // 2 channels × 4800 frames × 2 bytes gives 19200 bytes of audio. The "truncated data" case
    // relies on this: cutting 1000 bytes leaves 18200, and the expected message names exactly
    // these numbers.
    return wavFile (testSignal (2, 4800, 48000.0, 1), 48000, 16, false);
}

// A "fmt " chunk with format tag 1, 2 channels and 16 bits. The rate is the only thing cases vary:
// 0, 1000, 1000000 and 4000000000 each test the range check.
juce::MemoryBlock stereo16Format (juce::uint32 rate = 48000)
{
    // The body is wrapped as a chunk so it can be put in any order among other chunks inside
    // riff().
    return chunk ("fmt ", formatBody (1, 2, rate, 16));
}

// A "data" chunk of 2 channels × 100 frames × 2 bytes, which is 400 bytes. This is the right
// amount of audio for stereo16Format(), so a case that uses both fails only for the defect it
// adds.
juce::MemoryBlock someAudio()
{
    // sampleData is given 16 bits, the same width that stereo16Format() declares, so the chunk
    // length agrees with the block alignment.
    return chunk ("data", sampleData (testSignal (2, 100, 48000.0, 2), 16, false));
}

/** A WAV file made of the given chunks, written as "bad.wav"; returns the arguments that render it. */
std::function<juce::StringArray (const Folder&)> badInput (std::function<juce::MemoryBlock()> bytes)
{
    // The generator is called only when the case runs, so each run writes freshly built bytes into
    // that case's own folder.
    return [bytes] (const Folder& f)
    {
        // This runs before the test takes its first snapshot, so bad.wav is part of the "before"
        // state and only the renderer's changes count.
        f.write ("bad.wav", bytes());
        // The output is always existing.wav. An input error must therefore leave that older file
        // unchanged, and the snapshot comparison checks this.
        return juce::StringArray { f ("bad.wav"), f ("existing.wav") };
    };
}

// Gives a case that renders the good in.wav into existing.wav, with the given words added after
// the two file names. This tests option parsing once the files are valid.
std::function<juce::StringArray (const Folder&)> withInput (std::initializer_list<const char*> more)
{
    // The words are copied into a StringArray because the initializer_list's storage does not
    // outlive this call, while the lambda runs later.
    juce::StringArray extra;
    for (auto* m : more)
        extra.add (m);
    // The lambda captures `extra` by value, so each case owns its own list of options.
    return [extra] (const Folder& f)
    {
        // The file names come first and the options after them. For example, withInput ({
        // "--block", "0" }) gives "in.wav existing.wav --block 0".
        juce::StringArray args { f ("in.wav"), f ("existing.wav") };
        // The extra words are appended in their given order. Cases such as "block followed by an
        // option" depend on this order for the value that is missing.
        args.addArray (extra);
        return args;
    };
}

/** A key file made of the given bytes, written as "key.wav"; returns the arguments that render with it. */
std::function<juce::StringArray (const Folder&)> withKey (std::function<juce::MemoryBlock()> bytes)
{
    // Like badInput, but the bytes go into the key file and the input stays the good in.wav. Any
    // error that appears can only come from the key.
    return [bytes] (const Folder& f)
    {
        // The key is written before the snapshot is taken, like bad.wav, so the renderer is the
        // only thing that can change the folder.
        f.write ("key.wav", bytes());
        // "--key" comes after the output name. This checks that an option can follow both file
        // names.
        return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--key", f ("key.wav") };
    };
}

// Passes a single "--set" word, which is kept whole even if it holds no "=" or holds several. This
// lets the cases test id=value splitting and number parsing.
std::function<juce::StringArray (const Folder&)> settingValue (const char* value)
{
    return withInput ({ "--set", value });
}

// One bad run: how it is named in failure traces, how its arguments are built from the case's
// folder, and which part of the error line must appear.
struct ErrorCase
{
    // Goes to SCOPED_TRACE. A name that contains "not writable" also marks the case as one that
    // needs a folder no one can write to.
    const char* name;
    // Called after the standard files exist and before the first snapshot. Anything it writes
    // inside the root therefore counts as the starting state.
    std::function<juce::StringArray (const Folder&)> arguments;
    const char* expected; ///< part of the error line; '*' stands for any text
};

std::vector<ErrorCase> errorCases()
{
    // The cases come in groups: options, the input file, formats and encodings, batch runs, the
    // key file, and output paths. Each case runs in its own fresh folder, so none can see
    // another's files.
    return {
        // The command line.
        { "no arguments", [] (const Folder&)
            { return juce::StringArray(); },
            "expected an input and an output file, got 0 file arguments" },
        { "one file", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav") }; },
            "got 1 file argument" },
        { "three files", withInput ({ "third.wav" }), "got 3 file arguments" },
        { "unknown option", withInput ({ "--frobnicate" }), "unknown option \"--frobnicate\"" },
        { "block without value", withInput ({ "--block" }), "option --block needs a value" },
        { "block followed by an option", withInput ({ "--block", "--align" }), "option --block needs a value" },
        { "block 0", withInput ({ "--block", "0" }), "--block needs a whole number of samples from 1 to 65536, got \"0\"" },
        { "block negative", withInput ({ "--block", "-5" }), "got \"-5\"" },
        { "block above the limit", withInput ({ "--block", "65537" }), "got \"65537\"" },
        { "block huge", withInput ({ "--block", "99999999999999999999" }), "got \"99999999999999999999\"" },
        { "block not a number", withInput ({ "--block", "abc" }), "got \"abc\"" },
        { "block fractional", withInput ({ "--block", "1.5" }), "got \"1.5\"" },
        { "block empty", withInput ({ "--block", "" }), "got \"\"" },
        { "block twice", withInput ({ "--block", "256", "--block", "512" }), "option --block is given more than once" },
        { "align twice", withInput ({ "--align", "--align" }), "option --align is given more than once" },
        { "meters twice", withInput ({ "--meters", "a.jsonl", "--meters", "b.jsonl" }), "option --meters is given more than once" },
        { "meters empty", withInput ({ "--meters", "" }), "--meters needs a file name" },
        { "set without value", withInput ({ "--set" }), "option --set needs a value" },
        { "set without equals", settingValue ("threshold"), "--set needs id=value, got \"threshold\"" },
        { "set without identifier", settingValue ("=5"), "needs a parameter identifier" },
        { "set empty value", settingValue ("threshold="), "--set threshold: \"\" is not a finite decimal number" },
        { "set nan", settingValue ("threshold=nan"), "\"nan\" is not a finite decimal number" },
        { "set NaN", settingValue ("threshold=NaN"), "\"NaN\" is not a finite decimal number" },
        { "set inf", settingValue ("threshold=inf"), "\"inf\" is not a finite decimal number" },
        { "set -infinity", settingValue ("threshold=-infinity"), "\"-infinity\" is not a finite decimal number" },
        { "set 1e999", settingValue ("threshold=1e999"), "\"1e999\" is not a finite decimal number" },
        { "set hexadecimal", settingValue ("threshold=0x10"), "\"0x10\" is not a finite decimal number" },
        { "set leading blank", settingValue ("threshold= 5"), "\" 5\" is not a finite decimal number" },
        { "set unit", settingValue ("threshold=-18dB"), "\"-18dB\" is not a finite decimal number" },
        { "set decimal comma", settingValue ("threshold=1,5"), "\"1,5\" is not a finite decimal number" },
        { "set two dots", settingValue ("threshold=1.2.3"), "\"1.2.3\" is not a finite decimal number" },
        { "set line break in value", settingValue ("threshold=1\n2"), "\"1\\n2\" is not a finite decimal number" },
        { "set unknown parameter", settingValue ("foo=1"), "unknown parameter \"foo\" (known: crossover, bandFocus, threshold," },
        { "set identifier in the wrong case", settingValue ("Threshold=1"), "unknown parameter \"Threshold\"" },
        { "set twice", withInput ({ "--set", "threshold=-20", "--set", "threshold=-30" }), "parameter \"threshold\" is set more than once" },
        { "at without values", withInput ({ "--at" }), "option --at needs 2 values" },
        { "at without assignment", withInput ({ "--at", "1" }), "option --at needs 2 values" },
        { "at followed by an option", withInput ({ "--at", "1", "--align" }), "option --at needs 2 values" },
        { "at negative time", withInput ({ "--at", "-0.5", "wet=0" }), "--at needs a time in seconds, a finite decimal number of at least 0, got \"-0.5\"" },
        { "at time not a number", withInput ({ "--at", "soon", "wet=0" }), "got \"soon\"" },
        { "at time inf", withInput ({ "--at", "inf", "wet=0" }), "got \"inf\"" },
        { "at time nan", withInput ({ "--at", "nan", "wet=0" }), "got \"nan\"" },
        { "at time 1e999", withInput ({ "--at", "1e999", "wet=0" }), "got \"1e999\"" },
        { "at without equals", withInput ({ "--at", "1", "wet" }), "--at needs id=value, got \"wet\"" },
        { "at value not a number", withInput ({ "--at", "1", "wet=half" }), "--at wet: \"half\" is not a finite decimal number" },
        { "at value inf", withInput ({ "--at", "1", "wet=inf" }), "\"inf\" is not a finite decimal number" },
        { "at unknown parameter", withInput ({ "--at", "0.01", "wet=1", "--at", "1", "foo=1" }), "unknown parameter \"foo\" (known: crossover, bandFocus," },
        { "preset without value", withInput ({ "--preset" }), "option --preset needs a value" },
        { "preset empty", withInput ({ "--preset", "" }), "--preset needs a preset name" },
        { "preset twice", withInput ({ "--preset", "Default", "--preset", "Default" }), "option --preset is given more than once" },
        { "preset unknown", withInput ({ "--preset", "No Such Preset" }), "unknown preset \"No Such Preset\" (user presets are read from \"*/.config/Veltrane/Presets\"; available: \"Default\", \"Factory/01 Dual Soft Compression\"," },
        { "preset name in the wrong case", withInput ({ "--preset", "factory/08 hard limiter" }), "unknown preset \"factory/08 hard limiter\"" },
        { "preset name leaving the presets folder", withInput ({ "--preset", "../../../in" }), "preset name \"../../../in\" does not name a file inside the presets folder \"*/.config/Veltrane/Presets\"" },
        { "preset file unreadable", [] (const Folder& f)
            {
                 // This file goes into the real user presets folder, not the case's folder. The
                 // snapshot never sees it, and the preset name "Broken" resolves to it.
                 const auto broken = VeltranePresetManager::getPresetsFolder().getChildFile ("Broken.xml");
                 // The presets folder may not exist yet on a clean machine, so it is made first.
                 broken.getParentDirectory().createDirectory();
                 // This XML is cut off inside an attribute. It names a file that exists but cannot
                 // be parsed, which is a different error from an unknown preset.
                 broken.replaceWithText ("<Veltrane><PARAM id=");
                 // The preset is named without ".xml". The expected message shows that the
                 // renderer adds the extension and looks in the presets folder.
                 return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--preset", "Broken" }; },
            "preset file \"*/.config/Veltrane/Presets/Broken.xml\" cannot be read as a preset" },

        // The input file.
        { "input missing", [] (const Folder& f)
            { return juce::StringArray { f ("missing.wav"), f ("existing.wav") }; },
            "cannot find input file" },
        { "input is a folder", [] (const Folder& f)
            { return juce::StringArray { f.root.getFullPathName(), f ("existing.wav") }; },
            "is a folder, not an audio file" },
        { "input is a device", [] (const Folder& f)
            { return juce::StringArray { "/dev/null", f ("existing.wav") }; },
            "\"/dev/null\" is not a regular file" },
        { "input is a pipe by another name", [] (const Folder& f)
            {
                 // Outside the case's folder, whose files are all read for the comparison.
                 const auto pipe = freshFolder ("errors-pipe").getChildFile ("pipe.flac");
                 ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
                 // The FIFO's name ends in .flac, so the renderer must refuse it as not a regular
                 // file before it tries to open it as audio. The expected message matches any
                 // folder before "/pipe.flac".
                 return juce::StringArray { pipe.getFullPathName(), f ("existing.wav") }; },
            "\"*/pipe.flac\" is not a regular file" },
        { "input empty", badInput ([]
                             { return juce::MemoryBlock(); }),
            "is empty, not a WAV file" },
        { "input is text", badInput ([]
                               { return juce::MemoryBlock ("just some text, not audio", 25); }),
            "is not a WAV file" },
        { "input shorter than a header", badInput ([]
                                             { return juce::MemoryBlock ("RIFF\0\0\0\0", 8); }),
            "too short for a header" },
        { "no chunks", badInput ([]
                           { return riff ({}); }),
            "no format description" },
        { "no data chunk", badInput ([]
                               { return riff ({ stereo16Format() }); }),
            "no audio data chunk" },
        { "data before format", badInput ([]
                                    { return riff ({ someAudio(), stereo16Format() }); }),
            "audio data comes before the format description" },
        { "format too short", badInput ([]
                                  { return riff ({ chunk ("fmt ", juce::MemoryBlock (8, true)), someAudio() }); }),
            "format description is too short" },
        { "extensible format too short", badInput ([]
                                             { return riff ({ chunk ("fmt ", formatBody (0xfffe, 2, 48000, 16)), someAudio() }); }),
            "extensible format description is too short" },
        { "three channels", badInput ([]
                                { return riff ({ chunk ("fmt ", formatBody (1, 3, 48000, 16)), someAudio() }); }),
            "has 3 channels; only mono and stereo" },
        { "65535 channels", badInput ([]
                                { return riff ({ chunk ("fmt ", formatBody (1, 65535, 48000, 16)), someAudio() }); }),
            "has 65535 channels" },
        { "no channels", badInput ([]
                             { return riff ({ chunk ("fmt ", formatBody (1, 0, 48000, 16)), someAudio() }); }),
            "has no audio channels" },
        { "sample rate 0", badInput ([]
                               { return riff ({ stereo16Format (0), someAudio() }); }),
            "sample rate of 0 Hz; supported: 8000 to 768000 Hz" },
        { "sample rate absurd", badInput ([]
                                    { return riff ({ stereo16Format (4000000000u), someAudio() }); }),
            "sample rate of 4000000000 Hz" },
        { "sample rate too low", badInput ([]
                                     { return riff ({ stereo16Format (1000), someAudio() }); }),
            "sample rate of 1000 Hz" },
        { "sample rate too high", badInput ([]
                                      { return riff ({ stereo16Format (1000000), someAudio() }); }),
            "sample rate of 1000000 Hz" },
        { "8-bit integer", badInput ([]
                               { return riff ({ chunk ("fmt ", formatBody (1, 2, 48000, 8)), someAudio() }); }),
            "has 8-bit integer samples; supported: 16, 24 or 32-bit integer or 32-bit float" },
        { "64-bit float", badInput ([]
                              { return riff ({ chunk ("fmt ", formatBody (3, 2, 48000, 64)), someAudio() }); }),
            "has 64-bit float samples" },
        { "16-bit float", badInput ([]
                              { return riff ({ chunk ("fmt ", formatBody (3, 2, 48000, 16)), someAudio() }); }),
            "has 16-bit float samples" },
        { "A-law", badInput ([]
                       { return riff ({ chunk ("fmt ", formatBody (6, 2, 48000, 8)), someAudio() }); }),
            "sample encoding 0x6;" },
        { "extensible with an unknown sub-format", badInput ([]
                                                       { return riff ({ chunk ("fmt ", extensibleFormatBody (1, 2, 48000, 16, false)), someAudio() }); }),
            "sample encoding 0xfffe;" },
        { "block alignment wrong", badInput ([]
                                       { return riff ({ chunk ("fmt ", formatBody (1, 2, 48000, 16, 6)), someAudio() }); }),
            "block alignment (6 bytes) does not match 2 channels of 16 bits" },
        { "data length absurd", badInput ([]
                                    { return riff ({ stereo16Format(), chunk ("data", juce::MemoryBlock (400, true), 0x7ffffff0) }); }),
            "is shorter than its header claims (2147483632 bytes of audio, 400 in the file): truncated or damaged" },
        { "data length of a stream", badInput ([]
                                         { return riff ({ stereo16Format(), chunk ("data", juce::MemoryBlock (400, true), 0xffffffff) }); }),
            "is shorter than its header claims" },
        { "truncated data", badInput ([]
                                { auto b = goodWav(); b.setSize (b.getSize() - 1000); return b; }),
            "is shorter than its header claims (19200 bytes of audio, 18200 in the file)" },
        { "metadata chunk claiming 4 GB", badInput ([]
                                              { return riff ({ stereo16Format(), chunk ("bext", juce::MemoryBlock (16, true), 0xffffff00u), someAudio() }); }),
            "its \"bext\" chunk claims 4294967040 bytes, more than the file holds" },
        { "RF64 without ds64", badInput ([]
                                   { auto b = goodWav(); std::memcpy (b.getData(), "RF64", 4); return b; }),
            "damaged RF64 file" },
        { "chunks the reader cannot follow", badInput ([]
                                                 { return riff ({ stereo16Format(), chunk ("JUNK", {}), someAudio() }); }),
            "header cannot be read consistently" },

        // Other formats than WAV, and the output's format and encoding.
        { "input of a format not read", [] (const Folder& f)
            {
                 // A Sun/NeXT .au file: 16-bit stereo at 48 kHz, a format libsndfile reads but the renderer does not take.
                 juce::MemoryOutputStream au;
                 // The ".snd" signature, followed by big-endian 32-bit header fields as the format
                 // lays them out.
                 au.write (".snd", 4);
                 // In order: the data offset (24, just past these six words), the data size of 400
                 // bytes, the encoding, the sample rate and the channel count. The file ends up
                 // exactly as long as the header claims.
                 for (const int field : { 24, 400, 3, 48000, 2 })
                     au.writeIntBigEndian (field);
                 // Exactly 400 bytes follow, matching the declared data size, so the file is
                 // complete and its only fault is its format.
                 au.writeRepeatedByte (0, 400);
                 // The stream's bytes are copied into a MemoryBlock because Folder::write takes a
                 // block.
                 f.write ("in.au", juce::MemoryBlock (au.getData(), au.getDataSize()));
                 // The .au name does not hide the format. The error must name the formats that are
                 // supported.
                 return juce::StringArray { f ("in.au"), f ("existing.wav") }; },
            "\"*/in.au\" is not an audio file of a supported format (WAV, AIFF, FLAC, Ogg Vorbis or MP3)" },
        { "input is text by another name", [] (const Folder& f)
            {
                 // The .flac name carries no FLAC signature. This must give the "not a supported
                 // format" error, not a decode error.
                 f.write ("in.flac", juce::MemoryBlock ("just some text, not audio", 25));
                 return juce::StringArray { f ("in.flac"), f ("existing.wav") }; },
            "\"*/in.flac\" is not an audio file of a supported format (" },
        { "input damaged after a FLAC signature", [] (const Folder& f)
            {
                 // The 34 bytes start with the real "fLaC" signature, so the file is taken for
                 // FLAC and then fails while being read. This gives the second message, "cannot be
                 // read", instead of the first.
                 f.write ("in.flac", juce::MemoryBlock ("fLaC and then some text, not audio", 34));
                 return juce::StringArray { f ("in.flac"), f ("existing.wav") }; },
            "\"*/in.flac\" cannot be read as an audio file (damaged, or not of a supported format: " },
        { "Ogg input that is not Vorbis", [] (const Folder& f)
            {
                 // libsndfile writes a valid Opus stream in an Ogg container. The expected message
                 // names the container and states that only Ogg Vorbis is taken.
                 writeWithSndfile (juce::File (f ("in.opus")), testSignal (1, 4800, 48000.0, 4), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS);
                 return juce::StringArray { f ("in.opus"), f ("existing.wav") }; },
            "\"*/in.opus\" is not a supported audio file (OGG (OGG Container format); supported: WAV, AIFF, FLAC, Ogg Vorbis or MP3)" },
        { "empty FLAC input", [] (const Folder& f)
            {
                 // A zero-length file with a FLAC name, made through Folder::write's create()
                 // path. The expected message is the general "not an audio file" one, not the WAV
                 // one.
                 f.write ("in.flac", {});
                 return juce::StringArray { f ("in.flac"), f ("existing.wav") }; },
            "\"*/in.flac\" is empty, not an audio file" },
        { "FLAC input of three channels", [] (const Folder& f)
            {
                 // A valid 3-channel FLAC. This checks that the channel limit applies to non-WAV
                 // inputs too.
                 writeWithSndfile (juce::File (f ("in.flac")), testSignal (3, 4800, 48000.0, 4), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
                 return juce::StringArray { f ("in.flac"), f ("existing.wav") }; },
            "\"*/in.flac\" has 3 channels; only mono and stereo files are supported" },
        { "AIFF input at too low a rate", [] (const Folder& f)
            {
                 // 4000 Hz is below the 8000 Hz minimum. The rate is passed to both testSignal and
                 // the writer so the file is consistent apart from its rate.
                 writeWithSndfile (juce::File (f ("in.aiff")), testSignal (1, 4000, 4000.0, 4), 4000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
                 return juce::StringArray { f ("in.aiff"), f ("existing.wav") }; },
            "\"*/in.aiff\" has a sample rate of 4000 Hz; supported: 8000 to 768000 Hz" },
        { "AIFF input cut short", [] (const Folder& f)
            {
                 // One second of stereo at 48 kHz is written first, then cut, so the header still
                 // declares 48000 frames.
                 const juce::File file (f ("in.aiff"));
                 writeWithSndfile (file, testSignal (2, 48000, 48000.0, 4), 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
                 juce::MemoryBlock bytes;
                 file.loadFileAsData (bytes);
                 // Half the bytes remain. The header is written in full, so only audio is lost.
                 // The count of frames left is matched by "*" because it depends on the header
                 // size.
                 bytes.setSize (bytes.getSize() / 2);
                 // This replaces the complete file written above, and it still happens before the
                 // snapshot.
                 f.write ("in.aiff", bytes);
                 return juce::StringArray { f ("in.aiff"), f ("existing.wav") }; },
            "\"*/in.aiff\" is shorter than its header claims (48000 frames of audio, * in the file): truncated or damaged" },
        { "FLAC input cut short", [] (const Folder& f)
            {
                 // FLAC is cut the same way, but the expected message differs. FLAC's shortfall is
                 // seen while decoding, not when the header is compared with the file length.
                 const juce::File file (f ("in.flac"));
                 writeWithSndfile (file, testSignal (2, 48000, 48000.0, 4), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
                 juce::MemoryBlock bytes;
                 file.loadFileAsData (bytes);
                 // Halving the bytes keeps the header and cuts through the compressed audio
                 // frames.
                 bytes.setSize (bytes.getSize() / 2);
                 f.write ("in.flac", bytes);
                 return juce::StringArray { f ("in.flac"), f ("existing.wav") }; },
            "cannot read \"*/in.flac\" (it holds less audio than its header says: truncated or damaged?)" },
        { "key of a format not read", [] (const Folder& f)
            {
                 // A valid CAF file used as a key. The format check must apply to the key as well,
                 // and its error line starts with "key file:".
                 writeWithSndfile (juce::File (f ("key.caf")), testSignal (1, 4800, 48000.0, 4), 48000, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
                 return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--key", f ("key.caf") }; },
            "key file: \"*/key.caf\" is not an audio file of a supported format (" },
        { "output format not written", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("out.mp3") }; },
            "cannot write output file \"*/out.mp3\": the format follows the file name's extension, which must be .wav, .aiff (or .aif) or .flac" },
        { "output without an extension", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("out") }; },
            "cannot write output file \"*/out\": the format follows" },
        { "FLAC output as float", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("out.flac"), "--bits", "32f" }; },
            "FLAC holds no floating-point samples: use --bits 16 or --bits 24" },
        { "bits not offered", withInput ({ "--bits", "8" }), "--bits needs 16, 24 (integers, dithered) or 32f (float), got \"8\"" },
        { "bits as a plain 32", withInput ({ "--bits", "32" }), "--bits needs 16, 24 (integers, dithered) or 32f (float), got \"32\"" },
        { "bits without value", withInput ({ "--bits" }), "option --bits needs a value" },
        { "bits twice", withInput ({ "--bits", "16", "--bits", "24" }), "option --bits is given more than once" },
        { "stats twice", withInput ({ "--stats", "--stats" }), "option --stats is given more than once" },
        { "report twice", withInput ({ "--report", "--report" }), "option --report is given more than once" },
        { "report file is a folder", [] (const Folder& f)
            {
                 // The expected message shows that, for the output out.wav, the report is written
                 // to out.png. A folder already at that name must stop the run before anything is
                 // written.
                 juce::File (f ("out.png")).createDirectory();
                 return juce::StringArray { f ("in.wav"), f ("out.wav"), "--report" }; },
            "report file \"*/out.png\" is a folder" },
        { "report file is the key", [] (const Folder& f)
            {
                 f.write ("out.png", goodWav()); // a WAV file by its contents, whatever its name
                 // The key file is also passed as the report's path. The renderer must see that
                 // they are the same file before it writes a report over the key.
                 return juce::StringArray { f ("in.wav"), f ("out.wav"), "--report", "--key", f ("out.png") }; },
            "report file \"*/out.png\" is the key file" },
        { "report file is the meters file", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("out.wav"), "--report", "--meters", f ("out.png") }; },
            "the meters file and the report file are the same file \"*/out.png\"" },

        // The batch form: what concerns the whole batch fails before anything is made.
        { "jobs 0", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--jobs", "0", f ("in.wav") }; },
            "--jobs needs a whole number of worker threads from 1 to 64, got \"0\"" },
        { "jobs too many", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--jobs", "65", f ("in.wav") }; },
            "--jobs needs a whole number of worker threads from 1 to 64, got \"65\"" },
        { "jobs not a number", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--jobs", "two", f ("in.wav") }; },
            "--jobs needs a whole number of worker threads from 1 to 64, got \"two\"" },
        { "out-format not written", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--out-format", "mp3", f ("in.wav") }; },
            "--out-format needs wav, aiff or flac, got \"mp3\"" },
        { "out-dir without inputs", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out") }; },
            "--out-dir needs at least one input file" },
        { "out-dir with meters", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--meters", f ("m.jsonl"), f ("in.wav") }; },
            "--meters writes one file and cannot be used with --out-dir" },
        { "jobs without out-dir", withInput ({ "--jobs", "2" }), "option --jobs is only for --out-dir" },
        { "overwrite without out-dir", withInput ({ "--overwrite" }), "option --overwrite is only for --out-dir" },
        { "out-dir inside a file", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("existing.wav/renders"), f ("in.wav") }; },
            "cannot create the output folder \"*/existing.wav/renders\": " },
        { "out-dir is a file", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("existing.wav"), f ("in.wav") }; },
            "output folder \"*/existing.wav\" exists and is not a folder" },
        { "out-dir cannot be created (not writable)", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", "/sys/veltrane-renders", f ("in.wav") }; },
            "cannot create the output folder \"/sys/veltrane-renders\": " },
        { "out-dir cannot be written (not writable)", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", "/sys", f ("in.wav") }; },
            "cannot write in the output folder \"/sys\": " },
        { "batch with an unknown preset", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--preset", "Nowhere", f ("in.wav"), f ("in.wav") }; },
            "unknown preset \"Nowhere\"" },
        { "batch with an unknown parameter", [] (const Folder& f)
            { return juce::StringArray { "--out-dir", f ("out"), "--at", "1", "bogus=1", f ("in.wav") }; },
            "unknown parameter \"bogus\"" },

        // The key file.
        { "key without value", withInput ({ "--key" }), "option --key needs a value" },
        { "key empty", withInput ({ "--key", "" }), "--key needs a file name" },
        { "key twice", withInput ({ "--key", "a.wav", "--key", "b.wav" }), "option --key is given more than once" },
        { "key missing", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--key", f ("missing.wav") }; },
            "key file \"*/missing.wav\" does not exist" },
        { "key is a folder", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--key", f ("sub") }; },
            "key file: \"*/sub\" is a folder, not an audio file" },
        { "key is text", withKey ([]
                             { return juce::MemoryBlock ("just some text, not audio", 25); }),
            "key file: \"*/key.wav\" is not a WAV file" },
        { "key truncated", withKey ([]
                               { auto b = goodWav(); b.setSize (b.getSize() - 1000); return b; }),
            "key file: \"*/key.wav\" is shorter than its header claims" },
        { "key of three channels", withKey ([]
                                       { return riff ({ chunk ("fmt ", formatBody (1, 3, 48000, 16)), someAudio() }); }),
            "key file: \"*/key.wav\" has 3 channels; only mono and stereo" },
        { "key at another rate", withKey ([]
                                     { return wavFile (testSignal (1, 4410, 44100.0, 3), 44100, 16, false); }),
            "key file \"*/key.wav\" has a sample rate of 44100 Hz, the input 48000 Hz" },
        { "output is the key", [] (const Folder& f)
            {
                 // The key is a valid WAV file, so the run gets past loading the key and fails
                 // only because the output would overwrite it.
                 f.write ("key.wav", goodWav());
                 return juce::StringArray { f ("in.wav"), f ("key.wav"), "--key", f ("key.wav") }; },
            "output file \"*/key.wav\" is the key file" },
        { "meters file is the key", [] (const Folder& f)
            {
                 // A valid key again, so the only error is the meters file's path, which is the
                 // key.
                 f.write ("key.wav", goodWav());
                 return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--key", f ("key.wav"), "--meters", f ("key.wav") }; },
            "meters file \"*/key.wav\" is the key file" },

        // The output and meters files.
        { "output is the input", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("in.wav") }; },
            "is the input file" },
        { "output is the input by another path", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f.root.getFullPathName() + "/sub/../in.wav" }; },
            "is the input file" },
        { "output is a hard link to the input", [] (const Folder& f)
            {
                 ::link (f ("in.wav").toRawUTF8(), f ("hard.wav").toRawUTF8());
                 // A hard link has a different name but the same file. Only a check on file
                 // identity, not on the path text, reports it as the input. The snapshot sees
                 // hard.wav with the input's bytes.
                 return juce::StringArray { f ("in.wav"), f ("hard.wav") }; },
            "is the input file" },
        { "output is a symbolic link to the input", [] (const Folder& f)
            {
                 // This makes link.wav point to in.wav, replacing any existing link.wav. The
                 // snapshot records it as "link.wav@".
                 juce::File (f ("in.wav")).createSymbolicLink (juce::File (f ("link.wav")), true);
                 return juce::StringArray { f ("in.wav"), f ("link.wav") }; },
            "is the input file" },
        { "output folder missing", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("nowhere/out.wav") }; },
            "the folder of output file" },
        { "output folder not writable", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), "/sys/veltrane-out.wav" }; },
            "cannot write in the folder of \"/sys/veltrane-out.wav\"" },
        { "output is a folder", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("sub") }; },
            "is a folder" },
        { "output is a device", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), "/dev/null" }; },
            "\"/dev/null\" exists and is not a regular file" },
        { "meters file is the input", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--meters", f ("in.wav") }; },
            "meters file \"*/in.wav\" is the input file" },
        { "meters folder missing", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--meters", f ("nowhere/m.jsonl") }; },
            "the folder of meters file" },
        { "meters file is the output", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--meters", f ("existing.wav") }; },
            "the meters file and the output file are the same file" },
        // Fails after the temporary output file was made: that one must go again too.
        { "meters folder not writable", [] (const Folder& f)
            { return juce::StringArray { f ("in.wav"), f ("existing.wav"), "--meters", "/sys/veltrane-meters.jsonl" }; },
            "cannot write in the folder of \"/sys/veltrane-meters.jsonl\"" },
    };
}
} // namespace

// Each case must exit with status 2 and write one stderr line that starts with the program name
// and holds the expected text. The folder must be the same before and after the run.
TEST (RenderErrors, EachBadRunExitsWithStatus2AndOneLineAndWritesNothing)
{
    // Nobody, not even root, can create a file in sysfs: the folder that cannot be written to.
    const bool haveUnwritableFolder = juce::File ("/sys").isDirectory();

    // All cases run inside one test, each under its own trace, so one failing case does not stop
    // the rest.
    for (const auto& c : errorCases())
    {
        // Adds the case name to every failure message inside this loop iteration.
        SCOPED_TRACE (c.name);
        // Four case names contain "not writable", and all four use paths under /sys. On systems
        // without sysfs they are skipped, not failed.
        if (juce::String (c.name).contains ("not writable") && ! haveUnwritableFolder)
            continue;

        // A new folder for each case, so no case sees files left by another case.
        const Folder folder { freshFolder ("errors") };
        // Every case's starting state: a valid in.wav, a 35-byte existing.wav of plain text that
        // any render would overwrite, and an empty "sub" folder.
        folder.write ("in.wav", goodWav());
        // The length 35 matches the text exactly. If the renderer replaced this file, the snapshot
        // would show different bytes.
        folder.write ("existing.wav", juce::MemoryBlock ("an earlier render that must survive", 35));
        // "sub" is there for cases that give a folder as the output or the key, and for the
        // "sub/../in.wav" path.
        folder.root.getChildFile ("sub").createDirectory();

        // The case builds its arguments, and writes any files it needs, before the snapshot. Its
        // own files therefore count as the state the renderer must leave alone.
        const auto arguments = c.arguments (folder);
        const auto before = snapshot (folder.root);

        // Runs the built program with these arguments and captures its exit status and stderr.
        const auto result = runRenderer (arguments);

        EXPECT_EQ (result.exitCode, 2);
        // Every error line must start with the program's name and ": ".
        EXPECT_TRUE (result.standardError.startsWith ("veltrane-render: ")) << result.standardError;
        // The line must end in a newline, so output that stops early or has no line break fails
        // here.
        EXPECT_TRUE (result.standardError.endsWith ("\n")) << result.standardError;
        // The final newline is trimmed first, so a single line counts 1. A value with a line
        // break, as in "set line break in value", must be printed escaped as "\n", or this count
        // reaches 2.
        EXPECT_EQ (juce::StringArray::fromLines (result.standardError.trimEnd()).size(), 1) << result.standardError;
        // The expected text is wrapped in "*" on both sides, so it may appear anywhere in the
        // line. The match is case-sensitive. In JUCE wildcards "?" also matches any single
        // character, which affects the FLAC cut-short case.
        EXPECT_TRUE (result.standardError.matchesWildcard ("*" + juce::String (c.expected) + "*", false)) << "stderr: " << result.standardError << "expected: " << c.expected;
        // Any file the run created, removed or changed makes the snapshots differ, including a
        // temporary output left behind after the late meters-folder failure.
        EXPECT_TRUE (snapshot (folder.root) == before) << "the folder changed";
    }
}

#endif
