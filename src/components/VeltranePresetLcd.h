#pragma once

#include "components/VeltranePresetLcdPaint.h"

/**
    The editor's preset display. Adds nothing to VeltranePresetLcdPaint: the editor creates one and
    sets its `onClick` to open the preset menu. Message thread only.
*/
class VeltranePresetLcd : public VeltranePresetLcdPaint
{
public:
    VeltranePresetLcd();
    ~VeltranePresetLcd() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltranePresetLcd)
};
