#include "components/VeltranePresetLcd.h"

VeltranePresetLcd::VeltranePresetLcd() = default;

VeltranePresetLcd::~VeltranePresetLcd() = default;
