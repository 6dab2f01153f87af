/*
 * Checks the editor's painting at several window sizes by sampling pixels of rendered images.
 * PaintFixture can paint the editor's own background layer alone, or the whole window with its
 * children through renderWindow. The first test compares the title's bright ink at 1x and 2x,
 * looks for cyan subtitle ink, and probes how far non-background pixels reach above and below the
 * preset display. The second test sets meter and gain values on the processor, renders the full
 * window at four sizes, and checks the display's amber screen.
 */
#include "editor/EditorTestSupport.h"
#include "editor/VeltraneLayout.h"
#include "lookandfeel/VeltranePalette.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
struct PaintFixture : public ::testing::Test, public EditorFixture
{
    /** The editor's own painting (background, header, glow), without its children. */
    juce::Image paintEditorOnly()
    {
        // The image starts fully transparent and uses the software type, so getPixelAt reads back
        // exactly what paint drew. Only paint() is called, so child components are absent.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // Returns the bounding box of every pixel in the area whose brightness exceeds 0.5. The result
    // is an empty rectangle when no such pixel exists, and the first hit seeds the box.
    static juce::Rectangle<int> brightInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> ink;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    }
};
} // namespace

TEST_F (PaintFixture, TheHeaderGrowsWithTheWindowAndTheGlowKeepsItsMargins)
{
    juce::Rectangle<int> titleInk[2];
    int index = 0;

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The two passes use 1112x424 and 2224x848.
        editor->setSize (juce::roundToInt (1112 * scale), juce::roundToInt (424 * scale));
        const auto image = paintEditorOnly();

        // Pixels two in from opposite corners must be pure background at both sizes.
        EXPECT_EQ (image.getPixelAt (2, 2), VeltranePalette::background);
        EXPECT_EQ (image.getPixelAt (editor->getWidth() - 3, editor->getHeight() - 3), VeltranePalette::background);

        // The title in white in its scaled rectangle; the subtitle in cyan below it.
        const auto titleArea = VeltraneLayout::scaled ({ 24, 16, 260, 30 }, scale);
        // The search region is two pixels wider than the title rectangle, so ink that leaks past
        // it is still found and then fails the one-pixel containment check below.
        titleInk[index] = brightInk (image, titleArea.expanded (2));
        ASSERT_FALSE (titleInk[index].isEmpty());
        EXPECT_TRUE (titleArea.expanded (1).contains (titleInk[index])) << titleInk[index].toString();

        const auto subtitleArea = VeltraneLayout::scaled ({ 27, 47, 220, 15 }, scale);
        bool cyanInk = false;
        // Cyan is detected loosely, as any pixel with a blue channel above 120.
        for (int y = subtitleArea.getY(); y < subtitleArea.getBottom(); ++y)
            for (int x = subtitleArea.getX(); x < subtitleArea.getRight(); ++x)
                cyanInk = cyanInk || image.getPixelAt (x, y).getBlue() > 120;
        EXPECT_TRUE (cyanInk);

        // The amber glow reaches 8 pixels above the display at every size, not 9.
        const auto display = editor->getLocalArea (&editor->presetBar->display, editor->presetBar->display.getLocalBounds());
        const int x = display.getCentreX();
        // A non-background pixel at 7 and a background pixel at 9 on each side pin the glow's edge
        // at 8 pixels, in both passes.
        EXPECT_NE (image.getPixelAt (x, display.getY() - 7), VeltranePalette::background);
        EXPECT_EQ (image.getPixelAt (x, display.getY() - 9), VeltranePalette::background);
        EXPECT_NE (image.getPixelAt (x, display.getBottom() + 7), VeltranePalette::background);
        EXPECT_EQ (image.getPixelAt (x, display.getBottom() + 9), VeltranePalette::background);
        ++index;
    }

    // The 2x ink must be at least twice the 1x ink, less 2 pixels in height and 4 in width for
    // glyph edge rounding. For example, a 1x height of 20 needs at least 38 at 2x.
    EXPECT_GE (titleInk[1].getHeight(), 2 * titleInk[0].getHeight() - 2);
    EXPECT_GE (titleInk[1].getWidth(), 2 * titleInk[0].getWidth() - 4);
}

TEST_F (PaintFixture, TheWholeWindowPaintsAtEveryScale)
{
    processor->meters[0].levelDb = -6.0f;
    processor->meters[0].peakDb = -1.0f;
    processor->gainChangeDb = -6.0f;

    // These sizes are 1x, 1.25x, 1.5x and 2x of 1112x424.
    for (const auto& size : { std::pair<int, int> { 1112, 424 }, { 1390, 530 }, { 1668, 636 }, { 2224, 848 } })
    {
        editor->setSize (size.first, size.second);
        const auto image = renderWindow (*editor);
        ASSERT_EQ (image.getWidth(), size.first);

        // The preset display's amber screen is at its place.
        const auto display = editor->getLocalArea (&editor->presetBar->display, editor->presetBar->display.getLocalBounds());
        // The sample is taken 8 pixels inside the display's left edge at its vertical centre. Red
        // above 200 with green above 140 counts as amber.
        const auto screen = image.getPixelAt (display.getX() + 8, display.getCentreY());
        EXPECT_GT (screen.getRed(), 200) << size.first;
        EXPECT_GT (screen.getGreen(), 140) << size.first;
    }
}
