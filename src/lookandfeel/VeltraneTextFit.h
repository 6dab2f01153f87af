#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Keeps a short label whole in the space it is drawn in.

    The typeface behind the default font differs between systems (Liberation Sans, DejaVu Sans,
    Verdana...), and a word that fits with one may be a few pixels too wide with another. Rather than
    shorten it with an ellipsis, the label gets a little less letter spacing and, if that is not
    enough, a slightly smaller face. The changes stay small enough to keep the look of the row of
    labels; a text that still does not fit gets the tightest font and is shortened by the caller's
    ellipsis as before. A text that fits keeps its font unchanged. The outcome for a font, text and
    width is remembered, so a repaint does not lay the same labels out again.
*/
class VeltraneTextFit
{
public:
    /** Tightest letter spacing tried, as a proportion of the font height (Font's extra kerning). */
    static constexpr float tightestLetterSpacing = -0.05f;

    /** Smallest face tried, as a proportion of the font's own height. */
    static constexpr float smallestHeightRatio = 0.88f;

    /** The font in which the text fits the width: the font itself when it fits, else the first of
        ever tighter spacings and then ever smaller faces that fits, else the tightest of them. */
    static juce::Font fitToWidth (const juce::Font& font, const juce::String& text, float width);

    /** The width of the text set on one line in the font, as the text drawing lays it out. */
    static float textWidth (const juce::Font& font, const juce::String& text);

private:
    /** fitToWidth without its memory of earlier outcomes. */
    static juce::Font measureAndFit (const juce::Font& font, const juce::String& text, float width);
};
