#include "editor/EditorTestSupport.h"
#include "lookandfeel/VeltraneDrawing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EditorTestSupport;

// Every caption and switch label of the window shows in full with the fonts of this machine: each
// text is measured in the font it is drawn in and laid out the way the text drawing does it, in the
// space it is drawn in, at 1x, 2x and scales between.
namespace
{
struct DrawnText
{
    juce::String owner; // what draws it, for the failure message
    juce::String text;
    juce::Rectangle<float> area;
    juce::Font font;
    float nominalHeight; // the height the design gives the text
};

/** The characters the text drawing keeps of the text in this width (an ellipsis where it cuts). */
juce::String shownText (const DrawnText& t)
{
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (t.font, t.text, 0.0f, 0.0f, t.area.getWidth(), true);
    juce::String shown;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        shown << juce::String::charToString (arrangement.getGlyph (i).getCharacter());
    return shown;
}

std::vector<DrawnText> textsOfTheWindow (VeltraneAudioProcessorEditor& editor)
{
    std::vector<DrawnText> texts;

    // The header in design units: it is laid out there and drawn scaled, so it fits at every scale
    // when it fits here.
    for (const auto& caption : VeltraneAudioProcessorEditor::headerCaptions())
        texts.push_back ({ "header", caption.text, caption.area.toFloat(), caption.font, caption.font.getHeight() });

    // The ten knob captions (Bold 11 at scale 1) come first, then the seven switch captions (Bold 10).
    const auto captions = editor.controlCaptions();
    for (size_t i = 0; i < captions.size(); ++i)
    {
        const auto& caption = captions[i];
        texts.push_back ({ i < 10 ? "knob caption" : "switch caption", caption.text, caption.area.toFloat(), caption.font, (i < 10 ? 11.0f : 10.0f) * editor.scale });
    }

    for (auto* control : { editor.shapeSwitch.get(), editor.directionSwitch.get(), editor.modeSwitch.get(), editor.stereoLinkSwitch.get(), editor.softClipSwitch.get(), editor.stereoModeSwitch.get(), editor.externalKeySwitch.get() })
    {
        const float s = juce::jlimit (1.0f, 2.0f, (float) control->getHeight() / 40.0f);
        for (const auto& label : control->labelLayout())
            texts.push_back ({ control->caption + " switch", label.text, label.area, label.font, 10.5f * s });
    }

    // DELTA's text, Bold 11 times its size factor across the whole button.
    const auto& delta = editor.deltaButton;
    const float s = juce::jlimit (1.0f, 2.0f, (float) delta.getHeight() / 30.0f);
    const auto deltaFont = VeltraneDrawing::font ("Bold", 11.0f * s);
    texts.push_back ({ "DELTA button", delta.getButtonText(), delta.getLocalBounds().toFloat(), deltaFont, 11.0f * s });

    return texts;
}

class LabelsAtScale : public ::testing::TestWithParam<int>, public EditorFixture
{
};
} // namespace

TEST_P (LabelsAtScale, EveryCaptionAndSwitchLabelShowsInFull)
{
    const int width = GetParam();
    editor->setSize (width, juce::roundToInt ((float) width * 424.0f / 1112.0f));
    const auto texts = textsOfTheWindow (*editor);
    ASSERT_EQ (texts.size(), 2u + 10u + 7u + 14u + 1u);

    for (const auto& t : texts)
    {
        SCOPED_TRACE ((t.owner + " \"" + t.text + "\" in " + t.font.getTypefaceName() + " (" + t.font.getTypefacePtr()->getName() + ") height "
                       + juce::String (t.font.getHeight(), 2) + ", spacing " + juce::String (t.font.getExtraKerningFactor(), 3) + ", width "
                       + juce::String (t.area.getWidth(), 2) + " at " + juce::String (editor->getWidth()) + " pixels")
                          .toStdString());

        EXPECT_LE (juce::GlyphArrangement::getStringWidth (t.font, t.text), t.area.getWidth());
        EXPECT_EQ (shownText (t), t.text);

        // Only a little tighter or smaller than the design's font, never larger.
        EXPECT_GE (t.font.getHeight(), 0.85f * t.nominalHeight);
        EXPECT_LE (t.font.getHeight(), t.nominalHeight + 1.0e-4f);
        EXPECT_GE (t.font.getExtraKerningFactor(), -0.06f);
        EXPECT_LE (t.font.getExtraKerningFactor(), 0.0f);
    }
}

// 1x, 2x and scales between (1.1, 1.25, 1.37, 1.5, 1.63, 1.8, 1.93).
INSTANTIATE_TEST_SUITE_P (Widths, LabelsAtScale, ::testing::Values (1112, 1223, 1390, 1523, 1668, 1813, 2002, 2146, 2224));

TEST (SwitchLabels, KeepTheNominalFontWhenTheyFit)
{
    // Short labels are drawn in the design's font: Bold, 10.5 times the size factor, normal spacing.
    VeltraneTwoPositionSwitch toggle ("DIRECTION", "DOWN", "UP");
    for (const int height : { 40, 60, 80 })
    {
        toggle.setSize (136 * height / 40, height);
        for (const auto& label : toggle.labelLayout())
        {
            EXPECT_FLOAT_EQ (label.font.getHeight(), 10.5f * (float) height / 40.0f) << label.text;
            EXPECT_FLOAT_EQ (label.font.getExtraKerningFactor(), 0.0f) << label.text;
            EXPECT_TRUE (label.font.isBold()) << label.text;
        }
    }
}
