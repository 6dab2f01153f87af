#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
struct ScrollFixture : public ::testing::Test, public EditorFixture
{
    double now = 100000.0;

    ScrollFixture()
    {
        editor->presetBar->currentTimeMs = [this]
        { return now; };
    }

    /** Shows a name as a new one, starting its scroll cycle now. */
    void show (const juce::String& text, bool modified = false)
    {
        auto& display = editor->presetBar->display;
        display.displayText = text;
        display.modified = modified;
        display.scrollStartMs = now;
        display.scrollOffset = 0.0f;
    }

    float offsetAt (double elapsedMs)
    {
        now = editor->presetBar->display.scrollStartMs + elapsedMs;
        editor->presetBar->advanceNameScroll();
        return editor->presetBar->display.scrollOffset;
    }
};
} // namespace

TEST_F (ScrollFixture, NamesThatFitNeverScroll)
{
    for (const auto& [text, modified] : { std::pair<const char*, bool> { "", false },
             { "TWELVE CHARS", false },
             { "TEN  CHARS", true } })
    {
        SCOPED_TRACE (text);
        show (text, modified);
        for (double t : { 0.0, 1600.0, 1800.0, 5000.0 })
            EXPECT_EQ (offsetAt (t), 0.0f) << t;
    }
}

TEST_F (ScrollFixture, AThirteenCharacterNameRestsMovesOneStepRestsAndStartsOver)
{
    show ("THIRTEEN CHAR");
    const double start = editor->presetBar->display.scrollStartMs;

    EXPECT_EQ (offsetAt (0.0), 0.0f);
    EXPECT_EQ (offsetAt (1500.0), 0.0f);
    EXPECT_EQ (offsetAt (1724.0), 0.0f);
    EXPECT_EQ (offsetAt (1725.0), 12.0f);
    EXPECT_EQ (offsetAt (3000.0), 12.0f);
    EXPECT_EQ (offsetAt (3224.0), 12.0f);
    EXPECT_EQ (editor->presetBar->display.scrollStartMs, start);

    // 225 + 1500 + 1500 ms after the start the cycle begins again from the start of the name.
    EXPECT_EQ (offsetAt (3225.0), 0.0f);
    EXPECT_EQ (editor->presetBar->display.scrollStartMs, start + 3225.0);
    EXPECT_EQ (offsetAt (1725.0), 12.0f);
}

TEST_F (ScrollFixture, TheModifiedMarkCountsAndTheOffsetStopsAtTheEnd)
{
    // Twelve characters and " *": 14 cells, an overflow of 24 pixels in two steps.
    show ("TWELVE CHARS", true);
    EXPECT_EQ (offsetAt (1725.0), 12.0f);
    EXPECT_EQ (offsetAt (1950.0), 24.0f);
    EXPECT_EQ (offsetAt (3400.0), 24.0f);
    EXPECT_EQ (offsetAt (1950.0 + 3000.0), 0.0f);
}

TEST_F (ScrollFixture, AtTwiceTheSizeTheStepsAreTwiceAsWide)
{
    editor->setSize (2224, 848);
    ASSERT_EQ (editor->presetBar->display.getHeight(), 60);

    // Twelve characters still fit; a thirteenth overflows by 19 pixels, less than one step, and
    // the offset stops where the end of the name shows.
    show ("TWELVE CHARS");
    EXPECT_EQ (offsetAt (1800.0), 0.0f);
    show ("THIRTEEN CHAR");
    EXPECT_EQ (offsetAt (1724.0), 0.0f);
    EXPECT_EQ (offsetAt (1725.0), 19.0f);
}

TEST_F (ScrollFixture, TheTimerTickScrollsTheCurrentName)
{
    processor->presetManager.loadPreset ("Factory/09 Soft-knee Dual Band Compression");
    editor->timerCallback();
    ASSERT_EQ (editor->presetBar->display.displayText, "SOFT-KNEE DUAL BAND COMPRESSION");
    EXPECT_EQ (editor->presetBar->display.scrollStartMs, now);

    now += 1500.0 + 2 * 225.0;
    editor->timerCallback();
    EXPECT_EQ (editor->presetBar->display.scrollOffset, 24.0f);
}
