/*
 * Reads the value back as exactly 0 or 1 from get().
 */
#include "processor/VeltraneSwitchParameter.h"

float VeltraneSwitchParameter::getValue() const
{
    return get() ? 1.0f : 0.0f;
}
