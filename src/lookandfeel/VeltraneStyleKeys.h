#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The style keys: component IDs by which a control opts into a drawing variant of the look-and-feels.
    They are compared exactly and case-sensitively; an ID that matches no key gets the default drawing.

    The editor assigns "PresetRubber", "LitRubber", "BipolarRotary" and "NoArrow"; the other keys belong to the
    shared house style and are honoured by CorvalleLookAndFeel.
*/
namespace VeltraneStyleKeys
{
// Combo boxes (CorvalleLookAndFeel::drawComboBox, positionComboBoxText)
inline constexpr const char* bareSelector = "BareSelector";
inline constexpr const char* matrixSelector = "MatrixSelector";
inline constexpr const char* compactSelector = "CompactSelector";
inline constexpr const char* ilvexCompactSelector = "IlvexCompactSelector";
inline constexpr const char* noArrow = "NoArrow";

// Linear sliders (CorvalleLookAndFeel::drawLinearSlider)
inline constexpr const char* matrixAmount = "MatrixAmount";
inline constexpr const char* effectAmount = "EffectAmount";
inline constexpr const char* prominentLinear = "ProminentLinear";

// Product style (VeltraneLookAndFeel)
inline constexpr const char* presetRubber = "PresetRubber"; ///< text buttons: rubber body, drawn chevrons
inline constexpr const char* litRubber = "LitRubber"; ///< text buttons: as PresetRubber, lit in amber while the toggle state is on
inline constexpr const char* bipolarRotary = "BipolarRotary"; ///< knobs: value ring grows from twelve o'clock

/** True when the component opted into the variant of this key (its ID equals the key exactly). */
inline bool isKey (const juce::Component& component, const char* key)
{
    return component.getComponentID() == key;
}
} // namespace VeltraneStyleKeys
