#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <initializer_list>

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

/** A fresh empty folder for one test, inside the test run's temporary home. */
juce::File freshFolder (const juce::String& name);

struct RunResult
{
    int exitCode = -1;
    juce::String standardError;
};

/** Runs the built veltrane-render with the arguments and waits for it. */
RunResult runRenderer (const juce::StringArray& arguments);
} // namespace RenderTestSupport
