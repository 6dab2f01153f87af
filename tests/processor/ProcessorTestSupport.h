#pragma once

#include "dsp/EngineTestSupport.h"
#include "dsp/ReferenceDynamics.h"
#include "processor/VeltraneAudioProcessor.h"

#include <functional>
#include <string>

/** Small helpers shared by the processor tests: setting parameters as a host would and reading
    back the raw values the audio thread sees; the test signals and buffer comparisons of the
    engine's tests come along. */
namespace ProcessorTestSupport
{
using namespace EngineTestSupport;

/** Sets a parameter to a plain value through its parameter object (so it clamps and snaps). */
void setPlain (VeltraneAudioProcessor& processor, const char* id, float value);

/** Sets all fifteen parameters from a parameter record. */
void setAll (VeltraneAudioProcessor& processor, const ReferenceDynamics::Parameters& parameters);

/** The raw values the processor's audio thread reads, as a parameter record. */
ReferenceDynamics::Parameters rawValues (VeltraneAudioProcessor& processor);
} // namespace ProcessorTestSupport
