#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/**
    Measures a signal as it goes by (EBU R 128, with libebur128): sample peak, true peak
    (4x oversampled), integrated loudness and loudness range. A mono signal is measured as dual
    mono, as it sounds on two speakers.

    Feed it with add(), then read result(). It keeps one number per 100 ms of signal (about 1 MB
    an hour), so that the gated loudness is exact rather than read from a histogram.
    Used on one thread.
*/
class VeltraneLoudnessStats
{
public:
    struct Result
    {
        double samplePeakDb = 0.0; ///< dBFS; -inf for silence
        double truePeakDb = 0.0; ///< dBTP; -inf for silence
        double integratedLufs = 0.0; ///< -inf when nothing is above the gate (silence, or too short)
        double rangeLu = 0.0; ///< 0 when too short or too quiet to tell
    };

    VeltraneLoudnessStats (int numChannels, double sampleRate);
    ~VeltraneLoudnessStats();

    /** Frames [start, start + frames) of the first numChannels channels. */
    void add (const juce::AudioBuffer<float>& audio, int start, int frames);

    Result result() const;

    /** "-3.21 dBFS"-style text of a level: two decimals, "-inf" for no signal. */
    static juce::String formatLevel (double value, const char* unit);

    /** One line: "sample peak -3.21 dBFS, true peak -3.02 dBTP, loudness -18.40 LUFS, range 5.20 LU". */
    static juce::String describe (const Result& result);

private:
    struct State;
    std::unique_ptr<State> state;
    int numChannels;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (VeltraneLoudnessStats)
};
