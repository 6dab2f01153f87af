#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    The preset display: a small amber backlit character LCD behind a dark bezel, on which the
    preset number and name are written dot by dot in a 5 x 7 dot-matrix font, followed by " *"
    while the preset has unsaved changes.

    It only paints what it is told: the preset bar writes `presetNumber`, `displayText` and
    `modified`, scrolls long names through `scrollStartMs` and `scrollOffset` (measuring them with
    nameArea()), and calls repaint. A mouse button released inside the display calls `onClick`.
    Message thread only; nothing here is locked or atomic.
*/
class VeltranePresetLcd : public juce::Component
{
public:
    VeltranePresetLcd();
    ~VeltranePresetLcd() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /**
        Draws text in the dot-matrix font with its first cell's top-left corner at (x, y), in the
        graphics context's current colour. The dot size follows the component's height (2 to 4
        pixels); each character takes six dots of width, characters without a glyph stay empty.
    */
    void drawGlyphs (juce::Graphics& g, const juce::String& text, int x, int y) const;

    /** The room for the name at the current size, in pixels, as the name scrolling measures it. */
    struct NameArea
    {
        float width; ///< from the name's start to the reserve before the screen's right edge
        float characterAdvance; ///< one cell: six dots
        float glyphWidth; ///< the dots of one glyph: five dots
    };

    /** The name's room for the current size; a name whose cells are wider than `width` scrolls. */
    NameArea nameArea() const noexcept;

    /** Dot size in pixels for a display of the given height. */
    static int dotSizeForHeight (int height) noexcept;

    /** The seven rows of a character's glyph, top row first, leftmost dot in bit 16; all zero if it has none. */
    static std::array<int, 7> glyphRows (juce::juce_wchar character) noexcept;

    std::function<void()> onClick;
    int presetNumber = 1;
    juce::String displayText { "DEFAULT" };
    bool modified = false;
    double scrollStartMs = juce::Time::getMillisecondCounterHiRes();
    float scrollOffset = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltranePresetLcd)
};
