/*
 * Wraps a libebur128 state and turns its readings into a Result. The constructor builds it in
 * integrated, range, sample-peak and true-peak modes. add() copies each slice of the planar JUCE
 * buffer into a reused interleaved vector, because libebur128 takes interleaved frames. result()
 * only queries the state, so it can be read at any point between calls to add(). When ebur128_init
 * fails, add() does nothing and result() reports the values of silence.
 */
#include "VeltraneLoudnessStats.h"

#include <cmath>
#include <ebur128.h>

// Keeps the library type out of the header; the handle is freed exactly once, when the owning
// object's unique_ptr destroys this.
struct VeltraneLoudnessStats::State
{
    ebur128_state* handle = nullptr;

    ~State()
    {
        if (handle != nullptr)
            ebur128_destroy (&handle);
    }
};

VeltraneLoudnessStats::VeltraneLoudnessStats (int channels, double sampleRate)
    : state (std::make_unique<State>())
    , numChannels (channels)
{
    state->handle = ebur128_init ((unsigned int) channels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
    // A mono channel is weighted as dual mono, so it counts twice in the loudness sum. A mono file
    // therefore reads about 3 LU higher than a plain single-channel weighting would give.
    if (state->handle != nullptr && channels == 1)
        ebur128_set_channel (state->handle, 0, EBUR128_DUAL_MONO);
}

VeltraneLoudnessStats::~VeltraneLoudnessStats() = default;

void VeltraneLoudnessStats::add (const juce::AudioBuffer<float>& audio, int start, int frames)
{
    if (state->handle == nullptr || frames <= 0)
        return;

    // resize never lowers the vector's capacity, so once the largest block has been seen, later
    // blocks allocate nothing.
    interleaved.resize ((size_t) (frames * numChannels));
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* in = audio.getReadPointer (channel, start);
        for (int i = 0; i < frames; ++i)
            interleaved[(size_t) (i * numChannels + channel)] = std::isfinite (in[i]) ? in[i] : 0.0f;
    }
    ebur128_add_frames_float (state->handle, interleaved.data(), (size_t) frames);
}

VeltraneLoudnessStats::Result VeltraneLoudnessStats::result() const
{
    Result r;
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    if (state->handle == nullptr)
        return { minusInfinity, minusInfinity, minusInfinity, 0.0 };

    double samplePeak = 0.0, truePeak = 0.0;
    // Both peaks are maxima over all channels. A channel whose query fails adds nothing; if every
    // query fails, the peak stays 0, which toDb reports as -inf.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double value = 0.0;
        if (ebur128_sample_peak (state->handle, (unsigned int) channel, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
        if (ebur128_true_peak (state->handle, (unsigned int) channel, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
    }

    // Turns a linear gain into decibels, for example 0.5 gives 20 * log10 (0.5), about -6.02 dB; 0
    // or below gives -inf.
    const auto toDb = [minusInfinity] (double gain)
    { return gain > 0.0 ? 20.0 * std::log10 (gain) : minusInfinity; };
    r.samplePeakDb = toDb (samplePeak);
    r.truePeakDb = toDb (truePeak);

    double loudness = minusInfinity;
    // A failed query or a non-finite loudness is reported as -inf, so that formatLevel prints
    // "-inf".
    if (ebur128_loudness_global (state->handle, &loudness) != EBUR128_SUCCESS || ! std::isfinite (loudness))
        loudness = minusInfinity;
    r.integratedLufs = loudness;

    double range = 0.0;
    if (ebur128_loudness_range (state->handle, &range) != EBUR128_SUCCESS || ! std::isfinite (range))
        range = 0.0;
    r.rangeLu = range;
    return r;
}

juce::String VeltraneLoudnessStats::formatLevel (double value, const char* unit)
{
    return (std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf")) + " " + unit;
}

juce::String VeltraneLoudnessStats::describe (const Result& r)
{
    return "sample peak " + formatLevel (r.samplePeakDb, "dBFS") + ", true peak " + formatLevel (r.truePeakDb, "dBTP")
           + ", loudness " + formatLevel (r.integratedLufs, "LUFS") + ", range " + juce::String (r.rangeLu, 2) + " LU";
}
