/*
 * Writes float audio to WAV through JUCE's writer, or to AIFF and FLAC through libsndfile, into a
 * FileOutputStream it takes over. open picks the path and the encoding. write turns each block
 * into dithered integers for 16 and 24 bits, or keeps floats, and passes it on. flush completes
 * the header, and close releases everything. The libsndfile path goes through virtual I/O
 * callbacks that track position and end and latch any failure, which write and flush check. open
 * reseeds the dither generator, so the same input gives the same bytes.
 */
#include "VeltraneAudioFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <sndfile.h>

/** libsndfile writing to a juce::FileOutputStream through its virtual I/O. */
struct VeltraneAudioFileWriter::Sndfile
{
    std::unique_ptr<juce::FileOutputStream> stream;
    SNDFILE* handle = nullptr;
    SF_VIRTUAL_IO io {};
    // position mirrors the stream's write position. end is the highest byte written so far, which
    // length reports and flush returns to.
    sf_count_t position = 0;
    sf_count_t end = 0;
    // Latched by any failed seek or write, since libsndfile can carry on regardless; write and
    // flush refuse to succeed once it is set.
    bool failed = false;

    ~Sndfile()
    {
        if (handle != nullptr)
            sf_close (handle);
    }

    static Sndfile& of (void* user) { return *static_cast<Sndfile*> (user); }

    static sf_count_t length (void* user) { return of (user).end; }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& s = of (user);
        const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.position + offset
                                                                                   : s.end + offset;
        // Seeking before 0 or past the written end fails instead of growing the file. For example,
        // with end 100, SEEK_END with offset -4 goes to 96.
        if (target < 0 || target > s.end || ! s.stream->setPosition ((juce::int64) target))
        {
            s.failed = true;
            return -1;
        }
        s.position = target;
        return s.position;
    }

    static sf_count_t read (void*, sf_count_t, void*) { return 0; } // written only

    static sf_count_t write (const void* data, sf_count_t count, void* user)
    {
        auto& s = of (user);
        if (count <= 0)
            return 0;
        if (! s.stream->write (data, (size_t) count))
        {
            s.failed = true;
            // Returning 0 makes libsndfile see a short write.
            return 0;
        }
        s.position += count;
        // After libsndfile seeks back to rewrite its header, position moves but end keeps the
        // file's true length.
        s.end = juce::jmax (s.end, s.position);
        return count;
    }

    static sf_count_t tell (void* user) { return of (user).position; }
};

VeltraneAudioFileWriter::VeltraneAudioFileWriter() = default;
VeltraneAudioFileWriter::~VeltraneAudioFileWriter() = default;

bool VeltraneAudioFileWriter::formatForFile (const juce::File& file, Format& result)
{
    if (file.hasFileExtension ("wav;wave"))
        result = Format::wav;
    else if (file.hasFileExtension ("aif;aiff;aifc"))
        result = Format::aiff;
    else if (file.hasFileExtension ("flac"))
        result = Format::flac;
    else
        return false;
    return true;
}

bool VeltraneAudioFileWriter::formatForName (const juce::String& name, Format& result)
{
    // The name is tested as the extension of a made-up path and must also be lowercase with no
    // dot. So "aiff" maps to aiff, while "x.flac" is refused even though "/x.x.flac" ends in flac.
    return formatForFile (juce::File ("/x." + name), result) && name == name.toLowerCase() && ! name.containsChar ('.');
}

juce::String VeltraneAudioFileWriter::extensionFor (Format f)
{
    // Any format that is neither wav nor aiff gets the FLAC values; nameOf below does the same.
    return f == Format::wav ? ".wav" : f == Format::aiff ? ".aiff"
                                                         : ".flac";
}

juce::String VeltraneAudioFileWriter::nameOf (Format f)
{
    return f == Format::wav ? "WAV" : f == Format::aiff ? "AIFF"
                                                        : "FLAC";
}

juce::String VeltraneAudioFileWriter::checkEncoding (Format f, Encoding e)
{
    if (f == Format::flac && e == Encoding::float32)
        return "FLAC holds no floating-point samples: use --bits 16 or --bits 24 (24 is the default for FLAC)";
    return {};
}

VeltraneAudioFileWriter::Encoding VeltraneAudioFileWriter::resolve (Format f, Encoding e)
{
    if (e != Encoding::formatDefault)
        return e;
    // By default FLAC gets 24-bit integers, and WAV and AIFF get 32-bit float.
    return f == Format::flac ? Encoding::int24 : Encoding::float32;
}

juce::String VeltraneAudioFileWriter::open (std::unique_ptr<juce::FileOutputStream> streamToUse, Format formatToUse, Encoding encodingToUse, double sampleRate, int channels)
{
    format = formatToUse;
    encoding = resolve (formatToUse, encodingToUse);
    numChannels = channels;
    // A fixed seed makes the dither noise, and so the output bytes, repeat from one render to the
    // next.
    random.setSeed (0x5645);

    if (auto error = checkEncoding (format, encoding); error.isNotEmpty())
        return error;

    const int bits = encoding == Encoding::int16 ? 16 : encoding == Encoding::int24 ? 24
                                                                                    : 32;
    // One integer buffer per channel, refilled by dither for each block.
    if (encoding != Encoding::float32)
        integers.assign ((size_t) channels, {});

    const auto cannot = [&]
    {
        return "cannot write a " + nameOf (format) + " file with " + juce::String (channels) + " channel(s) at "
               + juce::String ((int) sampleRate) + " Hz";
    };

    if (format == Format::wav)
    {
        auto* raw = streamToUse.get();
        juce::WavAudioFormat wavFormat;
        // Ownership of the stream passes only once the writer exists. If creation fails,
        // streamToUse still holds the stream and deletes it.
        juceWriter.reset (wavFormat.createWriterFor (raw, sampleRate, (unsigned int) channels, bits, {}, 0));
        if (juceWriter == nullptr)
            return cannot();
        streamToUse.release(); // the writer owns it now
        stream = raw;
        return {};
    }

    auto s = std::make_unique<Sndfile>();
    s->stream = std::move (streamToUse);
    s->io = { Sndfile::length, Sndfile::seek, Sndfile::read, Sndfile::write, Sndfile::tell };

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = (format == Format::aiff ? SF_FORMAT_AIFF : SF_FORMAT_FLAC)
                  | (encoding == Encoding::int16 ? SF_FORMAT_PCM_16 : encoding == Encoding::int24 ? SF_FORMAT_PCM_24
                                                                                                  : SF_FORMAT_FLOAT);
    // s.get() is passed back to every callback as user. Sndfile owns the stream, so the stream
    // lives as long as the handle.
    s->handle = sf_open_virtual (&s->io, SFM_WRITE, &info, s.get());
    if (s->handle == nullptr)
        return cannot() + " (" + juce::String (sf_strerror (nullptr)).trim() + ")";

    // libsndfile adds a PEAK chunk to float files, with the time of writing in it: without it the
    // same render gives the same file.
    sf_command (s->handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    // A non-owning pointer, used by flush and getBytesWritten on the WAV path.
    stream = s->stream.get();
    sndfile = std::move (s);
    return {};
}

void VeltraneAudioFileWriter::dither (const juce::AudioBuffer<float>& audio, int start, int frames)
{
    // Only called for int16 or int24, so bits is 16 or 24.
    const int bits = encoding == Encoding::int16 ? 16 : 24;
    // At 16 bits, scale is 32768, results clamp to -32768..32767 and shift is 16. For example, 0.5
    // gives 16384 plus noise in (-1, 1), which rounds to 16383, 16384 or 16385.
    const double scale = std::ldexp (1.0, bits - 1);
    const double lowest = -scale;
    const double highest = scale - 1.0;
    const int shift = 32 - bits;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& out = integers[(size_t) channel];
        out.resize ((size_t) frames);
        const auto* in = audio.getReadPointer (channel, start);
        for (int i = 0; i < frames; ++i)
        {
            // Two uniform values in [0, 1): their difference has a triangular density over +-1 LSB.
            const double noise = (double) random.nextFloat() - (double) random.nextFloat();
            // A NaN or infinite sample is written as 0, with no noise added.
            const double value = std::isfinite (in[i]) ? (double) in[i] * scale + noise : 0.0;
            const double rounded = juce::jlimit (lowest, highest, std::floor (value + 0.5));
            // Shifting left places the value in the top bits of a 32-bit int, the left-justified
            // full-scale form that both JUCE's integer write and sf_writef_int take.
            out[(size_t) i] = (int) ((juce::uint32) (juce::int32) rounded << shift);
        }
    }
}

bool VeltraneAudioFileWriter::write (const juce::AudioBuffer<float>& audio, int start, int frames)
{
    if (frames <= 0)
        return true;

    // dither fills integers before either path uses it.
    if (encoding != Encoding::float32)
        dither (audio, start, frames);

    if (juceWriter != nullptr)
    {
        if (encoding == Encoding::float32)
            return juceWriter->writeFromAudioSampleBuffer (audio, start, frames);

        // Unused entries stay null, and the null after the last channel ends the list that write
        // reads.
        const int* channels[3] = {};
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel] = integers[(size_t) channel].data();
        return juceWriter->write (channels, frames);
    }

    if (sndfile == nullptr)
        return false;

    // Interleaving is frame by frame: sample i of channel c lands at i * numChannels + c, so
    // stereo is L0 R0 L1 R1.
    const auto total = (size_t) (frames * numChannels);
    sf_count_t written = 0;
    if (encoding == Encoding::float32)
    {
        interleavedFloats.resize (total);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* in = audio.getReadPointer (channel, start);
            for (int i = 0; i < frames; ++i)
                interleavedFloats[(size_t) (i * numChannels + channel)] = in[i];
        }
        written = sf_writef_float (sndfile->handle, interleavedFloats.data(), frames);
    }
    else
    {
        interleavedIntegers.resize (total);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < frames; ++i)
                interleavedIntegers[(size_t) (i * numChannels + channel)] = integers[(size_t) channel][(size_t) i];
        written = sf_writef_int (sndfile->handle, interleavedIntegers.data(), frames);
    }

    // A short write, or a failure latched by the callbacks during it, fails the block.
    return written == frames && ! sndfile->failed;
}

bool VeltraneAudioFileWriter::flush()
{
    // The stream's status catches I/O errors the JUCE writer's own result may not show.
    if (juceWriter != nullptr)
        return juceWriter->flush() && ! stream->getStatus().failed();

    if (sndfile == nullptr)
        return false;

    // libsndfile completes the header (FLAC's stream information among it) when it closes.
    const bool closed = sf_close (sndfile->handle) == 0;
    // Cleared so the Sndfile destructor does not close the handle a second time.
    sndfile->handle = nullptr;
    // sf_close may rewrite the header near the start of the file; moving back to end places the
    // stream after the last written byte before flushing.
    if (! closed || sndfile->failed || ! sndfile->stream->setPosition ((juce::int64) sndfile->end))
        return false;
    sndfile->stream->flush();
    return ! sndfile->stream->getStatus().failed();
}

juce::int64 VeltraneAudioFileWriter::getBytesWritten() const
{
    // On the WAV path the stream's position counts the bytes. On the libsndfile path end does,
    // since seeks can leave position behind it.
    if (juceWriter != nullptr)
        return stream->getPosition();
    return sndfile != nullptr ? (juce::int64) sndfile->end : 0;
}

void VeltraneAudioFileWriter::close()
{
    juceWriter.reset(); // writes the same header once more and closes the file
    // Destroying Sndfile closes any handle flush did not close and deletes its stream.
    sndfile.reset();
    stream = nullptr;
}
