#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
/** Processes a block of a 1 kHz tone at this peak level through the processor. */
void processTone (VeltraneAudioProcessor& processor, float peak, int blockSize, long& position)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (position + i) / 48000.0));
    position += blockSize;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

class EditorGainHistory : public ::testing::Test, public EditorFixture
{
};

TEST_F (EditorGainHistory, ABlockShorterThanATickShowsInTheHistoryWhileTheCurveIsShown)
{
    // Blocks of 32 samples (0.7 ms) under ticks of 33 ms: one loud block among a tick's quiet
    // ones cuts the gain for that block alone, and the history still holds the cut.
    auto& display = *editor->transferDisplay;
    ASSERT_EQ (display.history, &editor->gainHistory);
    EXPECT_FALSE (display.showsHistory());

    double now = 50000.0;
    display.currentTimeMs = [&now]
    { return now; };
    setParameter (*processor, "attack", 0.1f);
    setParameter (*processor, "release", 5.0f);
    processor->prepareToPlay (48000.0, 32);

    long position = 0;
    for (int tick = 0; tick < 10; ++tick)
    {
        for (int block = 0; block < 45; ++block)
            processTone (*processor, tick == 6 && block == 20 ? 1.0f : 0.01f, 32, position);
        now += 33.0;
        editor->timerCallback();
    }

    // The last quiet block leaves the published gain change near 0 dB; the history kept the cut.
    EXPECT_GT (processor->gainChangeDb.load(), -1.0f);
    float deepest = 0.0f;
    int deepestAge = -1;
    for (int age = 0; age < VeltraneGainHistory::numColumns; ++age)
        if (const auto& c = editor->gainHistory.column (age); c.hasGain && c.lowestGainDb < deepest)
        {
            deepest = c.lowestGainDb;
            deepestAge = age;
        }
    EXPECT_LT (deepest, -3.0f);
    EXPECT_GE (deepestAge, 2);
    EXPECT_LE (deepestAge, 5);
}

TEST_F (EditorGainHistory, AWindowOpenedLaterDoesNotShowWhatHappenedBeforeIt)
{
    // A cut while no window is open (the audio thread gathers it all the same) is no part of the
    // history of a window opened later.
    setParameter (*processor, "attack", 0.1f);
    processor->prepareToPlay (48000.0, 64);
    long position = 0;
    for (int block = 0; block < 20; ++block)
        processTone (*processor, block == 5 ? 1.0f : 0.01f, 64, position);

    rebuildEditor();
    editor->transferDisplay->currentTimeMs = []
    { return 1000.0; };
    editor->timerCallback();
    const auto& newest = editor->gainHistory.column (0);
    EXPECT_FALSE (newest.hasGain && newest.lowestGainDb < -1.0f) << newest.lowestGainDb;
}
