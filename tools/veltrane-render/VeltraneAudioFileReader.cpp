#include "VeltraneAudioFileReader.h"

#include "VeltraneRenderOptions.h"
#include "VeltraneWavFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>

struct VeltraneAudioFileReader::Sndfile
{
    SNDFILE* handle = nullptr;
    SF_INFO info {};

    ~Sndfile()
    {
        if (handle != nullptr)
            sf_close (handle);
    }
};

namespace
{
/** The formats read through libsndfile and what they are called in messages. */
struct SndfileFormat
{
    int major;
    int subtype; ///< 0: any
    const char* name;
};

const SndfileFormat sndfileFormats[] = {
    { SF_FORMAT_AIFF, 0, "AIFF" },
    { SF_FORMAT_FLAC, 0, "FLAC" },
    { SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis" },
    { SF_FORMAT_MPEG, 0, "MP3" },
};

/** The frame count an AIFF file's COMM chunk gives, or -1 when there is none to be found. libsndfile
    takes the length from the audio actually there, so a file cut short would pass unnoticed. */
juce::int64 aiffDeclaredFrames (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return -1;

    char id[4] = {};
    if (in.read (id, 4) != 4 || std::memcmp (id, "FORM", 4) != 0)
        return -1;
    in.readIntBigEndian();
    in.read (id, 4);

    // Few chunks come before COMM; a bounded walk keeps a hostile file from taking long.
    for (int chunks = 0; chunks < 64 && ! in.isExhausted(); ++chunks)
    {
        if (in.read (id, 4) != 4)
            return -1;
        const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto body = in.getPosition();
        if (std::memcmp (id, "COMM", 4) == 0)
        {
            if (size < 8)
                return -1;
            in.readShortBigEndian(); // channels
            return (juce::int64) (juce::uint32) in.readIntBigEndian();
        }
        if (! in.setPosition (body + size + (size & 1)))
            return -1;
    }
    return -1;
}

/** The file's first bytes are those of an AIFF, FLAC, Ogg or MP3 file (an ID3 tag, or an MPEG
    audio frame's sync word). */
bool startsLikeASupportedFormat (const juce::File& file)
{
    juce::FileInputStream in (file);
    unsigned char head[4] = {};
    if (! in.openedOk() || in.read (head, 4) != 4)
        return false;

    const auto is = [&head] (const char* magic)
    { return std::memcmp (head, magic, std::strlen (magic)) == 0; };
    return is ("FORM") || is ("fLaC") || is ("OggS") || is ("ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0);
}

constexpr const char* supportedFormats = "WAV, AIFF, FLAC, Ogg Vorbis or MP3";

/** Blocks of this many frames at most are read from libsndfile at a time. */
constexpr int maxChunkFrames = 8192;
} // namespace

VeltraneAudioFileReader::VeltraneAudioFileReader() = default;
VeltraneAudioFileReader::~VeltraneAudioFileReader() = default;

bool VeltraneAudioFileReader::hasWavExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave");
}

juce::String VeltraneAudioFileReader::open (const juce::File& file, const juce::String& what)
{
    wavReader.reset();
    sndfile.reset();
    position = 0;

    if (file.isDirectory())
        return what + VeltraneRenderOptions::quoted (file.getFullPathName()) + " is a folder, not an audio file";

    // A WAV file by its name or by its first bytes goes the way it always went, checked first.
    // Only a regular file is looked into: opening a pipe or a device could wait for ever.
    struct stat info
    {
    };
    const bool regular = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    bool looksLikeWav = hasWavExtension (file);
    if (! looksLikeWav && regular)
    {
        juce::FileInputStream in (file);
        char head[4] = {};
        if (in.openedOk() && in.read (head, 4) == 4)
            looksLikeWav = std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0;
    }

    return looksLikeWav ? openWav (file, what) : openWithSndfile (file, what);
}

juce::String VeltraneAudioFileReader::openWav (const juce::File& file, const juce::String& what)
{
    VeltraneWavFileCheck wav;
    if (auto error = wav.check (file); error.isNotEmpty())
        return what + error;

    juce::WavAudioFormat wavFormat;
    wavReader.reset (wavFormat.createReaderFor (new juce::FileInputStream (file), true));

    if (wavReader == nullptr
        || (int) wavReader->numChannels != wav.numChannels
        || wavReader->sampleRate != (double) wav.sampleRate
        || (int) wavReader->bitsPerSample != wav.bitsPerSample
        || wavReader->usesFloatingPointData != wav.isFloat
        || wavReader->lengthInSamples != wav.numFrames)
    {
        wavReader.reset();
        return (what.isEmpty() ? juce::String() : juce::String ("key file ")) + VeltraneRenderOptions::quoted (file.getFullPathName())
               + " is not a supported WAV file (its header cannot be read consistently)";
    }

    numChannels = wav.numChannels;
    sampleRate = wav.sampleRate;
    numFrames = wav.numFrames;
    formatName = "WAV";
    return {};
}

juce::String VeltraneAudioFileReader::openWithSndfile (const juce::File& file, const juce::String& what)
{
    const auto name = what + VeltraneRenderOptions::quoted (file.getFullPathName());

    if (! file.exists())
        return what + "cannot find input file " + VeltraneRenderOptions::quoted (file.getFullPathName());

    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return name + " is not a regular file";
    if (info.st_size == 0)
        return name + " is empty, not an audio file";

    // libsndfile tries anything it does not recognise as MP3, and its decoder then prints notes of
    // its own on standard error: only files that start as one of the formats read here go to it.
    if (! startsLikeASupportedFormat (file))
        return name + " is not an audio file of a supported format (" + juce::String (supportedFormats) + ")";

    auto opened = std::make_unique<Sndfile>();
    opened->handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &opened->info);
    if (opened->handle == nullptr)
        return name + " cannot be read as an audio file (damaged, or not of a supported format: "
               + juce::String (supportedFormats) + ")";

    const auto& sf = opened->info;
    const int major = sf.format & SF_FORMAT_TYPEMASK;
    const int subtype = sf.format & SF_FORMAT_SUBMASK;

    const SndfileFormat* known = nullptr;
    for (const auto& f : sndfileFormats)
        if (f.major == major && (f.subtype == 0 || f.subtype == subtype))
            known = &f;

    if (known == nullptr)
    {
        SF_FORMAT_INFO formatInfo {};
        formatInfo.format = major;
        const bool described = sf_command (nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof (formatInfo)) == 0 && formatInfo.name != nullptr;
        return name + " is not a supported audio file (" + (described ? juce::String (formatInfo.name) : juce::String ("an unknown format"))
               + "; supported: " + supportedFormats + ")";
    }

    if (sf.channels <= 0)
        return name + " has no audio channels";
    if (sf.channels > 2)
        return name + " has " + juce::String (sf.channels) + " channels; only mono and stereo files are supported";
    if (sf.samplerate < VeltraneWavFileCheck::minSampleRate || sf.samplerate > VeltraneWavFileCheck::maxSampleRate)
        return name + " has a sample rate of " + juce::String (sf.samplerate) + " Hz; supported: "
               + juce::String (VeltraneWavFileCheck::minSampleRate) + " to " + juce::String (VeltraneWavFileCheck::maxSampleRate) + " Hz";
    if (sf.frames < 0 || sf.frames == SF_COUNT_MAX)
        return name + " does not say how long it is";

    if (major == SF_FORMAT_AIFF)
        if (const auto declared = aiffDeclaredFrames (file); declared > (juce::int64) sf.frames)
            return name + " is shorter than its header claims (" + juce::String (declared) + " frames of audio, "
                   + juce::String ((juce::int64) sf.frames) + " in the file): truncated or damaged";

    // Integers come out scaled to full scale 1, as JUCE's reader does for WAV files.
    sf_command (opened->handle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    numChannels = sf.channels;
    sampleRate = sf.samplerate;
    numFrames = (juce::int64) sf.frames;
    formatName = known->name;
    sndfile = std::move (opened);
    return {};
}

bool VeltraneAudioFileReader::readNext (juce::AudioBuffer<float>& destination, int destinationStart, int frames)
{
    if (frames <= 0)
        return true;
    if (position + frames > numFrames)
        return false;

    if (wavReader != nullptr)
    {
        if (! wavReader->read (&destination, destinationStart, frames, position, true, true))
            return false;
        position += frames;
        return true;
    }

    if (sndfile == nullptr)
        return false;

    if (interleavedFrames == 0)
    {
        interleavedFrames = maxChunkFrames;
        interleaved.allocate ((size_t) (maxChunkFrames * numChannels), true);
    }

    for (int done = 0; done < frames;)
    {
        const int chunk = juce::jmin (frames - done, interleavedFrames);
        // A file cut short delivers fewer frames than its header gives: an error, not silence.
        if (sf_readf_float (sndfile->handle, interleaved.get(), chunk) != chunk)
            return false;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = destination.getWritePointer (channel, destinationStart + done);
            for (int i = 0; i < chunk; ++i)
                out[i] = interleaved[i * numChannels + channel];
        }
        done += chunk;
    }

    position += frames;
    return true;
}
