#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/**
    Writes the renderer's output to a stream: WAV, AIFF or FLAC, as 16 or 24-bit integers or 32-bit
    float.

    WAV goes through JUCE's WAV writer (32-bit float is what the renderer has always written), AIFF
    and FLAC through libsndfile, whose writes and seeks land on the same kind of stream. Integer
    samples get TPDF dither of one least significant bit either way (the difference of two uniform
    random values, from a generator with a fixed seed, so that a render repeats exactly) before they
    are rounded and clipped to the integer range; a sample that is not finite is written as 0 then.

    FLAC holds only integers: asking for 32-bit float there is an error (checkEncoding), and the
    default for FLAC is 24-bit.

    Used on one thread; distinct instances on distinct threads are independent.
*/
class VeltraneAudioFileWriter
{
public:
    enum class Format
    {
        wav,
        aiff,
        flac
    };

    enum class Encoding
    {
        formatDefault, ///< 32-bit float for WAV and AIFF, 24-bit for FLAC
        int16,
        int24,
        float32
    };

    VeltraneAudioFileWriter();
    ~VeltraneAudioFileWriter();

    /** The format a file name's extension asks for (.wav, .wave, .aif, .aiff, .aifc, .flac, in any
        case); false when it is none that can be written. */
    static bool formatForFile (const juce::File& file, Format& format);

    /** The format named on the command line ("wav", "aiff", "flac"); false for any other name. */
    static bool formatForName (const juce::String& name, Format& format);

    /** The extension written for the format, with its dot. */
    static juce::String extensionFor (Format format);

    /** "WAV", "AIFF" or "FLAC". */
    static juce::String nameOf (Format format);

    /** An error when the format cannot hold the encoding, otherwise an empty string. */
    static juce::String checkEncoding (Format format, Encoding encoding);

    /** The encoding written for `encoding` in `format` (formatDefault resolved). */
    static Encoding resolve (Format format, Encoding encoding);

    /** Starts the file on the stream, which it takes over. Returns an empty string when it could,
        otherwise a one-line reason. */
    juce::String open (std::unique_ptr<juce::FileOutputStream> stream, Format format, Encoding encoding, double sampleRate, int numChannels);

    /** Writes frames [start, start + frames) of every channel; false when the stream failed. */
    bool write (const juce::AudioBuffer<float>& audio, int start, int frames);

    /** Completes the file's header and flushes it; false when the stream failed. */
    bool flush();

    /** The bytes the file should hold now (after flush()). */
    juce::int64 getBytesWritten() const;

    /** The stream it writes to, for its status; null before open(). */
    juce::FileOutputStream* getStream() const { return stream; }

    /** Closes the file (after flush()). */
    void close();

private:
    struct Sndfile;

    void dither (const juce::AudioBuffer<float>& audio, int start, int frames);

    Format format = Format::wav;
    Encoding encoding = Encoding::float32;
    int numChannels = 0;
    juce::FileOutputStream* stream = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> juceWriter;
    std::unique_ptr<Sndfile> sndfile;
    std::vector<std::vector<int>> integers; ///< per channel, full 32-bit scale
    std::vector<float> interleavedFloats;
    std::vector<int> interleavedIntegers;
    juce::Random random { 0x5645 };

    JUCE_DECLARE_NON_COPYABLE (VeltraneAudioFileWriter)
};
