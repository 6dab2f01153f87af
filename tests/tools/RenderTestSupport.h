#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>

/**
    Helpers for the offline renderer's tests: WAV files built byte by byte (so that damaged and
    hostile headers can be made as easily as good ones), a test signal, and running the built
    veltrane-render program.
*/
namespace RenderTestSupport
{
/** A chunk: four-character id, size (the real one, or claimedSize when given), body, pad byte. */
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimedSize = -1);

/** A 16-byte "fmt " body; blockAlign -1 means channels * bits / 8. */
juce::MemoryBlock formatBody (int formatTag, int channels, juce::uint32 sampleRate, int bits, int blockAlign = -1);

/** A 40-byte WAVE_FORMAT_EXTENSIBLE "fmt " body with the standard sub-format GUID of the given
        encoding (1 integer, 3 float); a damaged GUID when standardGuid is false. */
juce::MemoryBlock extensibleFormatBody (int encoding, int channels, juce::uint32 sampleRate, int bits, bool standardGuid = true);

/** "RIFF", the size of what follows, "WAVE" and the chunks in order. */
juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks);

/** Interleaved little-endian samples: integers of 16, 24 or 32 bits, or 32-bit floats. */
juce::MemoryBlock sampleData (const juce::AudioBuffer<float>& audio, int bits, bool isFloat);

/** A complete WAV file of the audio. */
juce::MemoryBlock wavFile (const juce::AudioBuffer<float>& audio, juce::uint32 sampleRate, int bits, bool isFloat, bool extensible = false);

/** Noise at about -12 dBFS with louder sine bursts, different per channel; the same for a seed. */
juce::AudioBuffer<float> testSignal (int channels, int frames, double sampleRate, int seed);

/** Reads a WAV file with JUCE's reader as float; false when it cannot be read. */
bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate);

/** Writes the audio with libsndfile; `format` is a libsndfile major format and encoding
    (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ...). False when it cannot. */
bool writeWithSndfile (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate, int format);

/** Reads any file libsndfile reads, as float (integers scaled to full scale 1); `format` gets the
    file's libsndfile format. False when it cannot be read. */
bool readWithSndfile (const juce::File& file, juce::AudioBuffer<float>& audio, int& sampleRate, int& format);

/** A fresh empty folder for one test, inside the test run's temporary home. */
juce::File freshFolder (const juce::String& name);

struct RunResult
{
    int exitCode = -1; ///< -1 when the program did not exit by itself
    int signal = 0; ///< the signal that ended it, 0 when it exited
    juce::String standardError;
};

/** How the program is started, beyond its arguments. */
struct ChildSettings
{
    /** A limit on the size of every file it writes (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a
        write past it is cut short or fails as on a full disk); -1 for none. */
    juce::int64 fileSizeLimit = -1;

    /** Starts it with SIGHUP ignored, as nohup does. */
    bool ignoreHangup = false;

    /** Runs it as this user and group (needs root); -1 for the test's own. */
    int userId = -1;

    /** Variables set or replaced in its environment. */
    juce::StringPairArray environment;

    /** A copy of the program to run instead of the built one (empty for the built one). */
    juce::File program;

    /** A program that runs it, with its own arguments, for example strace; the first is a full path. */
    juce::StringArray wrapper;

    /** With fileSizeLimit: SIGXFSZ ignored (a write past the limit fails) or left as it is (the
        write ends the program by the signal, its default action). */
    bool ignoreFileSizeSignal = true;
};

/** Settings that run the program under strace with the syscall faults (and signals) injected that
    the specs name, such as "renameat2:error=EPERM:when=2"; empty settings when strace is not
    installed or cannot trace here (the caller skips then). */
ChildSettings withInjectedFaults (std::initializer_list<const char*> injections, ChildSettings settings = {});

/** The program while it runs, its standard error read through a pipe. */
struct RunningRenderer
{
    int pid = -1;
    int standardErrorPipe = -1;
    std::string standardError; ///< what was read so far
};

/** Starts the built veltrane-render with the arguments (standard output goes nowhere). */
RunningRenderer startRenderer (const juce::StringArray& arguments, const ChildSettings& settings = {});

/** Reads its standard error until the text appears in it (true) or it ends (false). */
bool waitForStandardError (RunningRenderer& running, const juce::String& text);

/** Reads the rest of its standard error and waits for it to end. */
RunResult finishRenderer (RunningRenderer& running);

/** Runs the built veltrane-render with the arguments and waits for it. */
RunResult runRenderer (const juce::StringArray& arguments, const ChildSettings& settings = {});
} // namespace RenderTestSupport
