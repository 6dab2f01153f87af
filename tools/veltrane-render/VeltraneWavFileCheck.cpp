/*
 * Checks a WAV or RF64 file's header before the file is read. It walks the RIFF chunks in order,
 * checks the format description against the supported encodings, channel counts and sample-rate
 * range, and records where the audio data starts and how long it is. check() resets every result
 * field first, so an object used again keeps nothing from an earlier file. On failure it returns a
 * one-line message. Each claimed chunk size is compared with the file's real size, so a damaged
 * header gives an error instead of a read past the end.
 */
#include "VeltraneWavFileCheck.h"

#include "VeltraneRenderOptions.h"

#include <cstring>
#include <sys/stat.h>

namespace
{
// Packs four characters, the first in the low byte, into the same value that the little-endian
// readInt() gives for those bytes. This lets a name such as "RIFF" be compared directly with a raw
// identifier read from the file.
constexpr juce::uint32 chunkId (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0]
           | ((juce::uint32) (juce::uint8) name[1] << 8)
           | ((juce::uint32) (juce::uint8) name[2] << 16)
           | ((juce::uint32) (juce::uint8) name[3] << 24);
}

// Reverses chunkId for error messages by taking the characters from the low byte upwards.
juce::String chunkName (juce::uint32 id)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text += juce::String::charToString ((juce::juce_wchar) ((id >> (8 * i)) & 0xff));
    return VeltraneRenderOptions::quoted (text);
}

// For example, 24 and false give "24-bit integer".
juce::String describeEncoding (bool isFloat, int bits)
{
    return juce::String (bits) + (isFloat ? "-bit float" : "-bit integer");
}

constexpr const char* supportedEncodings = "16, 24 or 32-bit integer or 32-bit float";
} // namespace

juce::String VeltraneWavFileCheck::check (const juce::File& file)
{
    *this = VeltraneWavFileCheck();
    const auto name = VeltraneRenderOptions::quoted (file.getFullPathName());

    if (file.isDirectory())
        return name + " is a folder, not a WAV file";
    if (! file.exists())
        return "cannot find input file " + name;

    // stat gives both the size and the file type, so devices, pipes and other special files are
    // refused before any header is read.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return name + " is not a regular file";
    const juce::int64 fileSize = (juce::int64) info.st_size;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "cannot read " + name + ": " + in.getStatus().getErrorMessage();
    // The header needs 12 bytes: the RIFF or RF64 identifier, a 32-bit size and the WAVE type.
    if (fileSize == 0)
        return name + " is empty, not a WAV file";
    if (fileSize < 12)
        return name + " is not a WAV file (too short for a header)";

    const auto riffType = (juce::uint32) in.readInt();
    const auto riffSize = (juce::uint32) in.readInt();
    const auto waveType = (juce::uint32) in.readInt();
    const bool isRf64 = riffType == chunkId ("RF64");

    if ((riffType != chunkId ("RIFF") && ! isRf64) || waveType != chunkId ("WAVE"))
        return name + " is not a WAV file";

    // Chunks are read up to the end that the RIFF header gives, but never past the end of the file.
    juce::int64 end = juce::jmin (fileSize, (juce::int64) 8 + (juce::int64) riffSize);
    juce::int64 position = 12;
    // This stays 0 unless a ds64 chunk supplies a 64-bit data size.
    juce::int64 rf64DataBytes = 0;

    // An RF64 file must begin its chunks with ds64, whose body holds the 64-bit RIFF size followed
    // by the 64-bit data size.
    if (isRf64)
    {
        in.setPosition (12);
        const auto id = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        // The ds64 body starts at byte 20 (12 bytes of header and 8 of chunk header), so 20 + size
        // must fit inside the file.
        if (id != chunkId ("ds64") || size < 28 || (juce::int64) 20 + size > fileSize)
            return name + " is a damaged RF64 file (no valid ds64 chunk)";

        const auto riffSize64 = in.readInt64();
        rf64DataBytes = in.readInt64();
        // A 64-bit RIFF size of 0 or less leaves the whole file to be scanned.
        end = riffSize64 > 0 ? juce::jmin (fileSize, (juce::int64) 8 + juce::jmin (riffSize64, fileSize)) : fileSize;
        // Chunks are padded to an even length, so an odd size skips one more byte: a 29-byte ds64
        // puts the next chunk at 20 + 29 + 1 = 50.
        position = (juce::int64) 20 + size + (size & 1);
    }

    bool haveFormat = false;
    bool haveData = false;
    int blockAlign = 0;

    // The loop ends when no complete 8-byte chunk header fits before end, and maxChunks bounds the
    // work on a file made of many tiny chunks.
    for (int chunks = 0; position + 8 <= end; ++chunks)
    {
        if (chunks == maxChunks)
            return name + " is not a supported WAV file (more than " + juce::String (maxChunks) + " chunks)";

        in.setPosition (position);
        const auto id = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        const juce::int64 body = position + 8;

        // No chunk has an all-zero identifier: what follows is padding, a preallocated or sparse
        // file's zeros, or damage. The chunks end here, as JUCE's reader ends at a chunk of zeros.
        if (id == 0)
            break;

        if (id == chunkId ("data"))
        {
            if (! haveFormat)
                return name + " is not a supported WAV file (its audio data comes before the format description)";

            // An RF64 file keeps the real size in its ds64 chunk; a size of 0 there leaves the 32-bit one.
            const juce::int64 bytes = (isRf64 && rf64DataBytes > 0) ? rf64DataBytes : (juce::int64) size;
            // Example: a body starting at byte 44 of a 900-byte file has 856 bytes available, so a
            // claim of 1000 bytes is refused.
            if (bytes > fileSize - body)
                return name + " is shorter than its header claims (" + juce::String (bytes) + " bytes of audio, "
                       + juce::String (juce::jmax ((juce::int64) 0, fileSize - body)) + " in the file): truncated or damaged";

            haveData = true;
            dataOffset = body;
            dataBytes = bytes;
            // Stepping over the audio by its length lets chunks placed after it still be read; a
            // later data chunk would replace these values.
            position = body + bytes + (bytes & 1);
            continue;
        }

        if ((juce::int64) size > fileSize - body)
            return name + " is damaged: its " + chunkName (id) + " chunk claims " + juce::String ((juce::int64) size)
                   + " bytes, more than the file holds";

        if (id == chunkId ("fmt "))
        {
            if (size < 16)
                return name + " is damaged: its format description is too short";

            const auto formatTag = (juce::uint16) in.readShort();
            numChannels = (juce::uint16) in.readShort();
            const auto rate = (juce::uint32) in.readInt();
            in.readInt(); // bytes per second: derived, not needed
            blockAlign = (juce::uint16) in.readShort();
            bitsPerSample = (juce::uint16) in.readShort();

            int encoding = formatTag; // 1: integer PCM, 3: IEEE float
            // In the extensible form, the 40 bytes are the 16 basic ones, 8 bytes of extension
            // fields and a 16-byte sub-format. The first 4 bytes of the sub-format count as the
            // encoding only when the other 12 match the fixed tail; otherwise the encoding is 0
            // and is refused below.
            if (formatTag == 0xfffe)
            {
                if (size < 40)
                    return name + " is damaged: its extensible format description is too short";

                in.readShort(); // extension size
                in.readShort(); // valid bits
                in.readInt(); // channel mask
                const auto subFormat = (juce::uint32) in.readInt();
                const juce::uint8 standardTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                juce::uint8 tail[12] = {};
                in.read (tail, sizeof (tail));
                encoding = std::memcmp (tail, standardTail, sizeof (tail)) == 0 ? (int) subFormat : 0;
            }

            if (encoding != 1 && encoding != 3)
                return name + " is not a supported WAV file (sample encoding 0x" + juce::String::toHexString (formatTag)
                       + "; supported: " + supportedEncodings + ")";

            isFloat = encoding == 3;
            const bool supportedBits = isFloat ? bitsPerSample == 32
                                               : (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
            if (! supportedBits)
                return name + " has " + describeEncoding (isFloat, bitsPerSample) + " samples; supported: " + supportedEncodings;

            if (numChannels == 0)
                return name + " has no audio channels";
            if (numChannels > 2)
                return name + " has " + juce::String (numChannels) + " channels; only mono and stereo files are supported";

            // Example: stereo 24-bit needs 2 * 24 / 8 = 6 bytes per frame. The checks above keep
            // this value non-zero, and the frame count later divides by it.
            if (blockAlign != numChannels * bitsPerSample / 8)
                return name + " is damaged: its block alignment (" + juce::String (blockAlign) + " bytes) does not match "
                       + juce::String (numChannels) + " channels of " + juce::String (bitsPerSample) + " bits";

            if (rate < (juce::uint32) minSampleRate || rate > (juce::uint32) maxSampleRate)
                return name + " has a sample rate of " + juce::String ((juce::int64) rate) + " Hz; supported: "
                       + juce::String (minSampleRate) + " to " + juce::String (maxSampleRate) + " Hz";

            sampleRate = (int) rate;
            haveFormat = true;
        }

        // A 5-byte chunk at position 36 puts the next chunk at 36 + 8 + 5 + 1 = 50.
        position = body + size + (size & 1);
    }

    // Both chunks must be present. A format description that comes after the data has already been
    // refused at the data chunk.
    if (! haveFormat)
        return name + " is not a supported WAV file (no format description)";
    if (! haveData)
        return name + " is not a supported WAV file (no audio data chunk)";

    // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo, at 4 bytes per frame, give
    // 250 frames.
    numFrames = dataBytes / blockAlign;
    return {};
}
