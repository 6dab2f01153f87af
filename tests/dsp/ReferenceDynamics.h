#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/**
    A plain scalar model of the whole per-block signal chain, written for the tests straight from
    the formulas: one channel and one value at a time, in the documented order, with library calls
    and the published fast approximations spelled out. The processor, which vectorises and skips
    work whose result is not used, must match it bit for bit.

    Parameter values are raw values (choices as index, Booleans as 0/1); the model clamps where the
    processor clamps. Call prepare() first, then process() with consecutive blocks that are no
    longer than the prepared size.

    The band weights, the makeup gain and the wet amount move from the previous block's value to
    this block's over the block, sample i of n at previous + (new - previous) × (i + 1) / n (in
    double, rounded to float); a value that stays, and every value of the first block after
    prepare(), is used as it is.
*/
class ReferenceDynamics
{
public:
    struct Parameters
    {
        float crossover = 220.0f;
        float bandFocus = 0.0f;
        float threshold = -18.0f;
        float direction = 0.0f;
        float mode = 0.0f;
        float ratio = 3.0f;
        float knee = 6.0f;
        float makeup = 100.0f;
        float attack = 12.0f;
        float release = 160.0f;
        float lookahead = 0.0f;
        float wet = 1.0f;
        float shape = 0.0f;
        float stereoLink = 1.0f;
        float clip = 1.0f;
        float stereoMode = 0.0f;
        float externalKey = 0.0f;
        float delta = 0.0f;
    };

    void prepare (double sampleRate, int blockSize);
    /** One block; the detectors follow `key` (one or two channels, as long as the buffer) while
        externalKey is on and a key is given. */
    void process (const Parameters& parameters, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* key = nullptr);

    /** Published values after the latest block. */
    std::array<float, 4> levelDb { -100.0f, -100.0f, -100.0f, -100.0f };
    std::array<float, 4> peakDb { -100.0f, -100.0f, -100.0f, -100.0f };
    float gainChangeDb = 0.0f;

    /** Scalar versions of the published approximations. */
    static float fastLog2 (float x);
    static float fastPow2 (float p);
    /** The soft clip of one sample. */
    static float softClip (float x);
    /** The static curve; gainDb of the parameters for a level. */
    static float curve (const Parameters& parameters, float levelDb);

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct Crossover
    {
        float cutoff = -1.0f;
        Biquad lowPass, highPass;
        float state[4][2][2] {}; // section, channel, s1/s2
        void update (float crossoverHz, double fs);
        void split (int channel, float x, float& low, float& high);
    };

    struct Halfband
    {
        std::vector<float> up, down;
        int upDirect = 0, downDirect = 0;
        std::vector<float> upState[2], downState[2];
        float downDelay[2] {};
        void prepare (float upWidth, float upDb, float downWidth, float downDb);
        void clear();
        static float path (const std::vector<float>& c, std::vector<float>& s, int from, int to, float x);
    };

    struct Oversampler
    {
        Halfband stage1, stage2;
        float processSample (int channel, float x, bool clip);
        void clear();
    };

    double rate = 44100.0;
    Crossover detector, audio;
    std::array<float, 4096> delayLeft {}, delayRight {};
    int writeIndex = 0;
    bool stateIsMidSide = false;
    std::vector<float> dry[2];

    float linkedGain[2] {}, linkedCorrection[2] {};
    bool linkedValid[2] {};
    float unlinkedGain[4] {}, unlinkedCorrection[4] {};
    bool unlinkedValid = false;

    Oversampler clipped, dryPath;
    bool clipWasActive = false;

    float rms[4] {}, peak[4] {};
    float levelState[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float peakState[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float holdSeconds[4] {};
    float gainChange = 0.0f;

    /** The band weights, makeup gain and wet amount of the previous block (none after prepare()). */
    bool havePrevious = false;
    float previousLow = 0.0f, previousHigh = 0.0f, previousMakeup = 0.0f, previousWet = 0.0f;
};
