#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

/**
    An audio file that the renderer reads: WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo, at a
    sample rate from VeltraneWavFileCheck::minSampleRate to maxSampleRate.

    A WAV file (one whose name ends in .wav or .wave, or whose contents start with a RIFF or RF64
    header) is checked by VeltraneWavFileCheck and read with JUCE's WAV reader, as it always was;
    every other file is read with libsndfile, which recognises the format by its contents. Either
    way the samples come out as 32-bit float, integers scaled so that full scale is 1.

    Reading is in order from the start: read() hands out the next frames. A file that holds fewer
    frames than its header gives is an error, never silence padded in.

    Used on one thread; distinct instances on distinct threads are independent.
*/
class VeltraneAudioFileReader
{
public:
    VeltraneAudioFileReader();
    ~VeltraneAudioFileReader();

    /** Opens and checks the file. `what` starts each error about it ("" for the input, "key file: "
        for the key). Returns an empty string when it can be read, otherwise a one-line reason. */
    juce::String open (const juce::File& file, const juce::String& what);

    /** Reads the next `frames` frames into the first getNumChannels() channels of `destination`
        from `destinationStart` on; false when the file cannot deliver them. */
    bool readNext (juce::AudioBuffer<float>& destination, int destinationStart, int frames);

    int getNumChannels() const { return numChannels; }
    int getSampleRate() const { return sampleRate; }
    juce::int64 getNumFrames() const { return numFrames; }

    /** "WAV", "AIFF", "FLAC", "Ogg Vorbis" or "MP3". */
    const juce::String& getFormatName() const { return formatName; }

    /** True when the file name ends in an extension the renderer reads as a WAV file. */
    static bool hasWavExtension (const juce::File& file);

private:
    struct Sndfile;

    juce::String openWav (const juce::File& file, const juce::String& what);
    juce::String openWithSndfile (const juce::File& file, const juce::String& what);

    std::unique_ptr<juce::AudioFormatReader> wavReader;
    std::unique_ptr<Sndfile> sndfile;
    juce::HeapBlock<float> interleaved;
    int interleavedFrames = 0;
    juce::int64 position = 0;
    int numChannels = 0;
    int sampleRate = 0;
    juce::int64 numFrames = 0;
    juce::String formatName;

    JUCE_DECLARE_NON_COPYABLE (VeltraneAudioFileReader)
};
