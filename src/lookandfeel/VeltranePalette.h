#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The product palette, shared by the look-and-feel, the meters, the switch, the transfer display
    and the editor's own painting.
*/
namespace VeltranePalette
{
inline const juce::Colour background { 0xff101a1d };
inline const juce::Colour panel { 0xff1a292d };
inline const juce::Colour inset { 0xff0b1214 };
inline const juce::Colour cyan { 0xff38d7f4 };
inline const juce::Colour amber { 0xffffb354 };
} // namespace VeltranePalette
