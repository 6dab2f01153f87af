/*
 * Builds WAV files byte by byte, makes a repeatable test signal, reads and writes audio through
 * JUCE and libsndfile, and runs the renderer as a child process. riff wraps chunks made by chunk,
 * and wavFile joins a format body with sampleData inside it. startRenderer forks and execs the
 * program, optionally behind the strace wrapper that withInjectedFaults sets up, with standard
 * output sent to /dev/null and standard error into a pipe. waitForStandardError and finishRenderer
 * drain that pipe into running.standardError; finishRenderer then reaps the child, and runRenderer
 * does both steps in order.
 */
#include "tools/RenderTestSupport.h"

#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The parent's environment, copied into the child's except for keys that the settings override.
extern char** environ;

namespace RenderTestSupport
{
namespace
{
    // Writes exactly four bytes with no terminator, so id must have at least four characters.
    void writeId (juce::MemoryOutputStream& out, const char* id)
    {
        out.write (id, 4);
    }

    juce::MemoryBlock toBlock (juce::MemoryOutputStream& out)
    {
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    }
} // namespace

// The size field is the body's length unless claimedSize is zero or more, which lets a test write
// a size that disagrees with the body. An odd body gets one pad byte that the size does not count:
// a 3-byte body gives 8 + 3 + 1 = 12 bytes with size 3.
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimedSize)
{
    juce::MemoryOutputStream out;
    writeId (out, id);
    out.writeInt ((int) (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) body.getSize()));
    out.write (body.getData(), body.getSize());
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
    return toBlock (out);
}

juce::MemoryBlock formatBody (int formatTag, int channels, juce::uint32 sampleRate, int bits, int blockAlign)
{
    // Derived when blockAlign is negative: stereo 24-bit gives 2 * 24 / 8 = 6, and the byte rate
    // at 48000 Hz is 48000 * 6 = 288000.
    const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    juce::MemoryOutputStream out;
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * (juce::uint32) align));
    out.writeShort ((short) align);
    out.writeShort ((short) bits);
    return toBlock (out);
}

// The base body carries tag 0xfffe, and the real encoding goes into the sub-format's first field.
// standardGuid changes only the last byte of the sub-format, so false yields a sub-format that
// differs from the one written when it is true.
juce::MemoryBlock extensibleFormatBody (int encoding, int channels, juce::uint32 sampleRate, int bits, bool standardGuid)
{
    juce::MemoryOutputStream out;
    const auto base = formatBody (0xfffe, channels, sampleRate, bits);
    out.write (base.getData(), base.getSize());
    out.writeShort (22); // extension size
    out.writeShort ((short) bits); // valid bits
    out.writeInt (channels == 1 ? 0x4 : 0x3); // channel mask
    out.writeInt (encoding); // sub-format GUID, first field
    const juce::uint8 tail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, (juce::uint8) (standardGuid ? 0x71 : 0x72) };
    out.write (tail, sizeof (tail));
    return toBlock (out);
}

// The RIFF size counts "WAVE" and all the chunks but not its own 8-byte header: chunks of 24 and
// 1008 bytes give 4 + 24 + 1008 = 1036.
juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryOutputStream body;
    writeId (body, "WAVE");
    for (const auto& c : chunks)
        body.write (c.getData(), c.getSize());

    juce::MemoryOutputStream out;
    writeId (out, "RIFF");
    out.writeInt ((int) body.getDataSize());
    out.write (body.getData(), body.getDataSize());
    return toBlock (out);
}

// Samples are interleaved frame by frame. Integers are scaled by 2^(bits-1), rounded and clamped:
// at 16 bits, 1.0 gives 32768, clamped to 32767, and -1.0 gives -32768. Any depth other than 16,
// 24 or 32 takes the 8-bit branch.
juce::MemoryBlock sampleData (const juce::AudioBuffer<float>& audio, int bits, bool isFloat)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float x = audio.getSample (c, i);
            if (isFloat)
            {
                out.writeFloat (x);
                continue;
            }

            const double fullScale = std::ldexp (1.0, bits - 1);
            const auto v = (juce::int64) juce::jlimit (-fullScale, fullScale - 1.0, std::round ((double) x * fullScale));
            if (bits == 16)
                out.writeShort ((short) v);
            else if (bits == 24)
            {
                // The low three bytes of the two's-complement value, least significant first.
                out.writeByte ((char) (v & 0xff));
                out.writeByte ((char) ((v >> 8) & 0xff));
                out.writeByte ((char) ((v >> 16) & 0xff));
            }
            else if (bits == 32)
                out.writeInt ((int) v);
            else
                out.writeByte ((char) (v + 128)); // 8-bit PCM is unsigned
        }
    }
    return toBlock (out);
}

juce::MemoryBlock wavFile (const juce::AudioBuffer<float>& audio, juce::uint32 sampleRate, int bits, bool isFloat, bool extensible)
{
    const int channels = audio.getNumChannels();
    // Encoding 3 marks float and 1 integer PCM, in either the plain tag or the extensible
    // sub-format.
    return riff ({ chunk ("fmt ", extensible ? extensibleFormatBody (isFloat ? 3 : 1, channels, sampleRate, bits) : formatBody (isFloat ? 3 : 1, channels, sampleRate, bits)),
        chunk ("data", sampleData (audio, bits, isFloat)) });
}

// The same seed gives the same signal on every run.
juce::AudioBuffer<float> testSignal (int channels, int frames, double sampleRate, int seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (seed);
    const double burstLength = 0.15 * sampleRate;

    for (int i = 0; i < frames; ++i)
    {
        // Bursts of a loud sine every 0.3 s over noise at about -12 dBFS.
        const bool burst = std::fmod ((double) i, 2.0 * burstLength) < burstLength;
        for (int c = 0; c < channels; ++c)
        {
            // Each channel has its own pitch, 110 Hz for channel 0 and 330 Hz for channel 1.
            const double phase = juce::MathConstants<double>::twoPi * (110.0 + 220.0 * c) * i / sampleRate;
            // Uniform noise within plus or minus 0.25 * 1.7 * 0.5 = 0.2125.
            const float noise = 0.25f * 1.7f * (random.nextFloat() - 0.5f);
            const float sine = burst ? 0.7f * (float) std::sin (phase) : 0.0f;
            audio.setSample (c, i, noise + sine);
        }
    }
    return audio;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::WavAudioFormat format;
    // The reader takes the stream and deletes it with itself.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return false;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    // The buffer is sized to the file's channels and length before the whole file is read into it.
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

bool writeWithSndfile (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate, int format)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = audio.getNumChannels();
    info.format = format;
    // format is a libsndfile format code, passed through unchanged.
    SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return false;

    const int channels = audio.getNumChannels();
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);

    // True only when every frame was written and the close succeeded; the file is closed either
    // way.
    const bool written = sf_writef_float (handle, interleaved.data(), audio.getNumSamples()) == audio.getNumSamples();
    return sf_close (handle) == 0 && written;
}

bool readWithSndfile (const juce::File& file, juce::AudioBuffer<float>& audio, int& sampleRate, int& format)
{
    // libsndfile fills info on opening for reading, so it starts zeroed.
    SF_INFO info {};
    SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return false;

    sampleRate = info.samplerate;
    format = info.format;
    std::vector<float> interleaved ((size_t) (info.frames * info.channels));
    const bool read = sf_readf_float (handle, interleaved.data(), info.frames) == info.frames;
    sf_close (handle);

    // The buffer is filled even after a short read, whose unread frames stay zero; the result then
    // is false.
    audio.setSize (info.channels, (int) info.frames);
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < (int) info.frames; ++i)
            audio.setSample (c, i, interleaved[(size_t) (i * info.channels + c)]);
    return read;
}

juce::File freshFolder (const juce::String& name)
{
    auto folder = VeltraneTestEnvironment::homeFolder().getChildFile ("render-tests").getChildFile (name);
    // Deleting first means each test starts with an empty folder.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

ChildSettings withInjectedFaults (std::initializer_list<const char*> injections, ChildSettings settings)
{
    // Probed once per process: strace must exist and be able to inject an error into a traced
    // /bin/true.
    static const bool straceWorks = []
    {
        juce::ChildProcess probe;
        return juce::File ("/usr/bin/strace").existsAsFile()
               && probe.start (juce::StringArray { "/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", "inject=getpid:error=EPERM", "/bin/true" })
               && probe.waitForProcessToFinish (30000) && probe.getExitCode() == 0;
    }();
    if (! straceWorks)
        return {};

    // -f follows the renderer's own children, and -o /dev/null keeps the trace out of the standard
    // error being tested.
    settings.wrapper = { "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null" };

    // A leak check cannot run in a traced process (in a sanitizer build it ends the run with an error).
    const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    // Appended to any existing options with a colon between them.
    settings.environment.set ("ASAN_OPTIONS", asanOptions + (asanOptions.isEmpty() ? "" : ":") + "detect_leaks=0");

    for (const auto* injection : injections)
        settings.wrapper.addArray ({ "-e", juce::String ("inject=") + injection });
    return settings;
}

RunningRenderer startRenderer (const juce::StringArray& arguments, const ChildSettings& settings)
{
    // juce::ChildProcess leaves out empty arguments, and empty values are among the cases tested:
    // the program is started with fork and exec. Everything the child needs is prepared before the
    // fork, as the child of a threaded process may only make async-signal-safe calls.
    RunningRenderer running;
#ifdef VELTRANE_RENDER_BINARY
    std::vector<std::string> strings;
    for (const auto& w : settings.wrapper)
        strings.push_back (w.toStdString());
    // An unset program, equal to the default File, means the built renderer.
    strings.push_back (settings.program == juce::File() ? std::string (VELTRANE_RENDER_BINARY)
                                                        : settings.program.getFullPathName().toStdString());
    for (const auto& a : arguments)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    // The inherited entries come first, then the overrides, so each key appears once.
    std::vector<std::string> environmentStrings;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const auto entry = juce::String::fromUTF8 (*e);
        if (! settings.environment.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
            environmentStrings.emplace_back (*e);
    }
    for (const auto& key : settings.environment.getAllKeys())
        environmentStrings.push_back ((key + "=" + settings.environment[key]).toStdString());
    std::vector<char*> envp;
    for (auto& s : environmentStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    int pipeEnds[2];
    // O_CLOEXEC keeps the pipe out of the executed program; dup2 below clears it on descriptor 2
    // only.
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return running;

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child inherits the forking thread's signal mask, which is cleared so that signals
        // reach the renderer.
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        const int devNull = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
        // Exit code 127 marks any failure to set up the child before exec.
        if (devNull < 0 || ::dup2 (devNull, 1) < 0 || ::dup2 (pipeEnds[1], 2) < 0)
            ::_exit (127);

        // An ignored disposition survives execve, so the renderer starts out ignoring SIGHUP.
        if (settings.ignoreHangup)
            ::signal (SIGHUP, SIG_IGN);

        if (settings.fileSizeLimit >= 0)
        {
            // Ignored, SIGXFSZ does not kill the renderer, and writes beyond the limit fail with
            // EFBIG instead.
            if (settings.ignoreFileSizeSignal)
                ::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { (rlim_t) settings.fileSizeLimit, (rlim_t) settings.fileSizeLimit };
            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                ::_exit (127);
        }

        // userId serves as both group and user id. Groups are cleared and the gid is set before
        // setuid, since after it the process may lack the right to change them.
        if (settings.userId >= 0
            && (::setgroups (0, nullptr) != 0 || ::setgid ((gid_t) settings.userId) != 0 || ::setuid ((uid_t) settings.userId) != 0))
            ::_exit (127);

        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (pipeEnds[1]);
    // Without a child, the read end is closed too and running is returned with no pid or pipe.
    if (pid < 0)
    {
        ::close (pipeEnds[0]);
        return running;
    }

    running.pid = (int) pid;
    running.standardErrorPipe = pipeEnds[0];
#else
    juce::ignoreUnused (arguments, settings);
#endif
    return running;
}

namespace
{
    /** Reads one piece of standard error; false at its end. */
    bool readSome (RunningRenderer& running)
    {
        // A pipe already at its end is marked -1, so later calls return false at once.
        if (running.standardErrorPipe < 0)
            return false;

        char piece[4096];
        for (;;)
        {
            const auto n = ::read (running.standardErrorPipe, piece, sizeof (piece));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or a read error closes the pipe.
            if (n <= 0)
            {
                ::close (running.standardErrorPipe);
                running.standardErrorPipe = -1;
                return false;
            }
            running.standardError.append (piece, (size_t) n);
            return true;
        }
    }
} // namespace

// Searches everything read so far, so the text may span several reads; it returns false only if
// the pipe ends without the text.
bool waitForStandardError (RunningRenderer& running, const juce::String& text)
{
    const auto wanted = text.toStdString();
    while (running.standardError.find (wanted) == std::string::npos)
        if (! readSome (running))
            return running.standardError.find (wanted) != std::string::npos;
    return true;
}

RunResult finishRenderer (RunningRenderer& running)
{
    RunResult result;
    // The pipe is drained before waitpid, as a child blocked writing to a full pipe would never
    // exit.
    while (readSome (running))
    {
    }

    int status = 0;
    if (running.pid > 0 && ::waitpid ((pid_t) running.pid, &status, 0) == (pid_t) running.pid)
    {
        // exitCode is set only on a normal exit and signal only when a signal ended the child.
        if (WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        if (WIFSIGNALED (status))
            result.signal = WTERMSIG (status);
    }
    // Reset so that a second call does not wait for the same child again.
    running.pid = -1;

    result.standardError = juce::String::fromUTF8 (running.standardError.data(), (int) running.standardError.size());
    return result;
}

RunResult runRenderer (const juce::StringArray& arguments, const ChildSettings& settings)
{
    auto running = startRenderer (arguments, settings);
    return finishRenderer (running);
}
} // namespace RenderTestSupport
