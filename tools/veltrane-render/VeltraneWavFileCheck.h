#pragma once

#include <juce_core/juce_core.h>

/**
    Checks the structure of a WAV file before JUCE's WAV reader parses it, so that a damaged or hostile
    file gives a clear error instead of huge allocations (the reader sizes some buffers from chunk
    headers), a reader that loops without progress (absurd channel counts) or silence padded in for
    audio the file does not hold.

    A file passes when it is a regular file that starts with a RIFF (or RF64) WAVE header; every chunk
    lies inside the file; a "fmt " chunk of at least 16 bytes comes before the "data" chunk and
    describes 16, 24 or 32-bit integer PCM or 32-bit IEEE float (plain or WAVE_FORMAT_EXTENSIBLE) with
    one or two channels, a matching block alignment and a sample rate from minSampleRate to
    maxSampleRate; and the "data" chunk's size fits in the file. The chunks end at the end of the
    file, the end the RIFF header gives, or a chunk with an all-zero identifier (zeros padded after
    the audio, or a sparse file of zeros, are not read through); a file of more than maxChunks
    chunks is refused, so that the check takes little time whatever the file holds.

    The facts found are kept in the public fields for the caller to compare with the reader's.
    Used on one thread.
*/
struct VeltraneWavFileCheck
{
    static constexpr int minSampleRate = 8000;
    static constexpr int maxSampleRate = 768000;
    static constexpr int maxChunks = 10000;

    int numChannels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::int64 dataOffset = 0; ///< file position of the first audio byte
    juce::int64 dataBytes = 0; ///< size of the audio data as the header gives it
    juce::int64 numFrames = 0; ///< dataBytes / bytes per frame

    /** Checks the file; returns an empty string when it passes, otherwise a one-line reason. */
    juce::String check (const juce::File& file);
};
