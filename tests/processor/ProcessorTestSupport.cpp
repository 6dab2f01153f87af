/*
 * Test helpers that drive a VeltraneAudioProcessor's parameters the way a host would and read back
 * what its audio thread reads. setAll and rawValues walk the same fifteen ids, so a record written
 * with one can be compared field by field with the record the other returns.
 */
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace ProcessorTestSupport
{
// The plain value is converted to the parameter's normalised 0..1 range first, because
// setValueNotifyingHost takes a normalised value and notifies the host as an automation change
// would.
void setPlain (VeltraneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    // ASSERT_NE returns only from this void helper, not from the calling test, so an unknown id
    // skips the change while the caller carries on; the id is streamed into the failure message to
    // name it.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setAll (VeltraneAudioProcessor& processor, const ReferenceDynamics::Parameters& p)
{
    setPlain (processor, "crossover", p.crossover);
    setPlain (processor, "bandFocus", p.bandFocus);
    setPlain (processor, "threshold", p.threshold);
    setPlain (processor, "direction", p.direction);
    setPlain (processor, "mode", p.mode);
    setPlain (processor, "ratio", p.ratio);
    setPlain (processor, "knee", p.knee);
    setPlain (processor, "makeup", p.makeup);
    setPlain (processor, "attack", p.attack);
    setPlain (processor, "release", p.release);
    setPlain (processor, "lookahead", p.lookahead);
    setPlain (processor, "wet", p.wet);
    setPlain (processor, "shape", p.shape);
    setPlain (processor, "stereoLink", p.stereoLink);
    setPlain (processor, "clip", p.clip);
}

ReferenceDynamics::Parameters rawValues (VeltraneAudioProcessor& processor)
{
    // The raw pointer is dereferenced without a check, so every id read below must be one the
    // parameter tree declares.
    const auto raw = [&processor] (const char* id)
    { return processor.parameterTree.getRawParameterValue (id)->load(); };
    ReferenceDynamics::Parameters p;
    p.crossover = raw ("crossover");
    p.bandFocus = raw ("bandFocus");
    p.threshold = raw ("threshold");
    p.direction = raw ("direction");
    p.mode = raw ("mode");
    p.ratio = raw ("ratio");
    p.knee = raw ("knee");
    p.makeup = raw ("makeup");
    p.attack = raw ("attack");
    p.release = raw ("release");
    p.lookahead = raw ("lookahead");
    p.wet = raw ("wet");
    p.shape = raw ("shape");
    p.stereoLink = raw ("stereoLink");
    p.clip = raw ("clip");
    return p;
}

} // namespace ProcessorTestSupport
