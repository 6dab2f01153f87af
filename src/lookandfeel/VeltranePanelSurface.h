#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Paints a raised panel into the area: drop shadow, body gradient, sheen and accent glow, inner
    outline, accent edge, top highlight and an optional title (bold 12, top left). A zero or negative
    size draws nothing.

    Used by VeltranePanelSurface and by any component that wants the same panel behind its content.
    Message thread (any thread that owns the Graphics).
*/
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, const juce::String& title);

/**
    The raised panel behind a group of controls: paints drawPanel over its whole area with the cyan
    accent and no title. No state of its own; the editor creates, places and orders the surfaces.
    It is buffered to an image by the framework (repainted only when it is resized or repainted
    itself), because the panel is large and its drawing costs milliseconds on every frame.
    Message thread only.
*/
class VeltranePanelSurface : public juce::Component
{
public:
    VeltranePanelSurface();
    ~VeltranePanelSurface() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltranePanelSurface)
};
