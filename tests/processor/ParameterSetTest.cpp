/*
 * Checks the processor's parameter set as a host and the saved state see it: the order, ids, names
 * and labels, the ranges, the defaults and the parameter kinds. It also checks how requested
 * values are clamped and snapped, how a skew maps positions, and how two-position parameters read
 * back. Two independent sources are used: the literal tables here, and VeltraneParameters::all,
 * which the processor is built from. The helpers look a parameter up by id and then either set a
 * plain (unnormalised) value through the parameter object, so that its range clamps and snaps it,
 * or read the atomic raw value the processor uses.
 */
#include "presets/VeltraneParameters.h"
#include "processor/VeltraneAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// One expected parameter, in the order the host lists them; the table's length must equal the
// processor's parameter count.
struct ParameterRow
{
    const char* id;
    const char* name;
    const char* label;
    float defaultValue; // raw value: choices as index, Booleans as 0/1
};

// Row i is compared with getParameters()[i], so reordering rows or parameters fails the order test
// even when every id still exists.
const ParameterRow parameterTable[] = {
    { "crossover", "Crossover", "Hz", 220.0f },
    { "bandFocus", "Low / High", "", 0.0f },
    { "threshold", "Threshold", "dB", -18.0f },
    { "direction", "Direction", "", 0.0f },
    { "mode", "Mode", "", 0.0f },
    { "ratio", "Ratio", ":1", 3.0f },
    { "knee", "Knee", "dB", 6.0f },
    { "makeup", "Makeup", "%", 100.0f },
    { "attack", "Attack", "ms", 12.0f },
    { "release", "Release", "ms", 160.0f },
    { "lookahead", "Look ahead", "ms", 0.0f },
    { "wet", "Wet / Dry", "", 1.0f },
    { "shape", "Dynamics shape", "", 0.0f },
    { "stereoLink", "Stereo link", "", 1.0f },
    { "clip", "Soft clip", "", 1.0f },
    { "stereoMode", "Stereo mode", "", 0.0f },
    { "externalKey", "External key", "", 0.0f },
    { "delta", "Delta", "", 0.0f },
};

// Looks an id up in the tree; an unknown id throws instead of returning null, and gtest reports
// the uncaught exception as a failure of the running test.
juce::RangedAudioParameter& parameter (VeltraneAudioProcessor& p, const char* id)
{
    auto* param = p.parameterTree.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *param;
}

// Converts the plain value to 0..1 through the parameter's own range before notifying, so
// out-of-range and off-interval values arrive clamped and snapped, as a host's would.
void setPlain (VeltraneAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

float raw (VeltraneAudioProcessor& p, const char* id)
{
    // Dereferences the tree's atomic for the id without a null check, so the id must exist.
    return p.parameterTree.getRawParameterValue (id)->load();
}
} // namespace

TEST (ParameterSet, ParametersInHostOrderWithNamesAndLabels)
{
    VeltraneAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ ((size_t) params.size(), std::size (parameterTable));

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (parameterTable[i].id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), parameterTable[i].id);
        EXPECT_EQ (ranged->getName (100), parameterTable[i].name);
        EXPECT_EQ (ranged->getLabel(), parameterTable[i].label);
        // Every parameter is expected to carry version hint 0, to be automatable and to be in the
        // generic category.
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (ParameterSet, ParametersTakeTheirRangesAndEntriesFromTheTable)
{
    VeltraneAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ ((size_t) params.size(), VeltraneParameters::all.size());

    for (size_t i = 0; i < VeltraneParameters::all.size(); ++i)
    {
        const auto& d = VeltraneParameters::all[i];
        SCOPED_TRACE (d.identifier);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), d.identifier);

        const auto& range = ranged->getNormalisableRange();
        // Exact float equality holds here because both sides are copied from the same table
        // constants, with no arithmetic in between.
        EXPECT_EQ (range.start, d.start);
        EXPECT_EQ (range.end, d.end);
        EXPECT_EQ (range.interval, d.interval);
        EXPECT_EQ (range.skew, d.skew);
        EXPECT_FLOAT_EQ (raw (processor, d.identifier), d.defaultValue);

        if (d.kind == VeltraneParameters::Kind::choice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
            ASSERT_NE (choice, nullptr);
            // Only the first two entries of d.choices are compared, so every choice parameter is
            // expected to have exactly two choices.
            EXPECT_EQ (choice->choices, juce::StringArray ({ d.choices[0], d.choices[1] }));
        }
        // Both directions are checked: a toggle must be an AudioParameterBool, and nothing else
        // may be one.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, d.kind == VeltraneParameters::Kind::toggle);
    }
}

TEST (ParameterSet, FreshProcessorHoldsTheDefaults)
{
    VeltraneAudioProcessor processor;
    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        EXPECT_FLOAT_EQ (raw (processor, row.id), row.defaultValue);
        auto& param = parameter (processor, row.id);
        // The default is stored normalised; converting it back through the range must give the
        // plain default, for example 220 Hz for crossover rather than its 0..1 position.
        EXPECT_FLOAT_EQ (param.convertFrom0to1 (param.getDefaultValue()), row.defaultValue);
    }
}

TEST (ParameterSet, KindsAndChoiceLabels)
{
    VeltraneAudioProcessor processor;
    struct ChoiceRow
    {
        const char* id;
        const char* first;
        const char* second;
    };
    for (const auto& row : { ChoiceRow { "direction", "DOWN", "UP" },
             ChoiceRow { "mode", "NORMAL", "FISHY" },
             ChoiceRow { "shape", "COMPRESS", "EXPAND" } })
    {
        SCOPED_TRACE (row.id);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, row.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, (juce::StringArray { row.first, row.second }));
    }
    for (const auto* id : { "stereoLink", "clip" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, id)), nullptr) << id;
}

TEST (ParameterSet, RangesIntervalsAndSkews)
{
    VeltraneAudioProcessor processor;
    struct RangeRow
    {
        const char* id;
        float start, end, interval, skew;
    };
    const RangeRow rows[] = {
        { "crossover", 20.0f, 2000.0f, 0.01f, 0.35f },
        { "bandFocus", -1.0f, 1.0f, 0.01f, 1.0f },
        { "threshold", -60.0f, 0.0f, 0.1f, 1.0f },
        { "ratio", 1.0f, 20.0f, 0.01f, 0.4f },
        { "knee", 0.0f, 24.0f, 0.1f, 1.0f },
        { "makeup", 0.0f, 100.0f, 1.0f, 1.0f },
        { "attack", 0.1f, 200.0f, 0.1f, 0.35f },
        { "release", 5.0f, 2000.0f, 1.0f, 0.35f },
        { "lookahead", 0.0f, 20.0f, 0.1f, 1.0f },
        { "wet", 0.0f, 1.0f, 0.01f, 1.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto& range = parameter (processor, row.id).getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        // Every listed range is expected to skew from its start (symmetricSkew false), not about
        // its centre.
        EXPECT_FALSE (range.symmetricSkew);
    }
}

TEST (ParameterSet, ValuesClampAndSnapThroughTheParameterObjects)
{
    struct Case
    {
        const char* id;
        float requested;
        float expected;
    };
    const Case cases[] = {
        { "crossover", 19.0f, 20.0f },
        { "crossover", 2001.0f, 2000.0f },
        { "crossover", 440.004f, 440.0f },
        { "release", 123.4f, 123.0f },
        { "release", 1.0f, 5.0f },
        { "threshold", -12.34f, -12.3f },
        { "ratio", 25.0f, 20.0f },
        { "wet", 0.555f, 0.56f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.requested));
        VeltraneAudioProcessor processor;
        // A fresh processor for each case, so one case's value cannot leak into the next.
        // Examples: crossover 440.004 snaps to its 0.01 interval, giving 440.0; release 123.4
        // snaps to 123; a ratio of 25 clamps to 20.
        setPlain (processor, c.id, c.requested);
        EXPECT_NEAR (raw (processor, c.id), c.expected, 1.0e-3f);
    }
}

TEST (ParameterSet, SkewedParametersPutTheMiddleFarBelowTheArithmeticMiddle)
{
    VeltraneAudioProcessor processor;
    auto& attack = parameter (processor, "attack");
    const float middle = attack.convertFrom0to1 (0.5f);
    // A skew of 0.35 spends half the control travel on the low end: the midpoint comes to about
    // 0.1 + 199.9 × 0.138 ≈ 27.7 ms, well under a quarter of the span (about 50 ms).
    EXPECT_LT (middle, 0.25f * (0.1f + 200.0f));
    // A skew factor of 0.35: proportion = 0.5^(1/0.35).
    EXPECT_NEAR (middle, 0.1f + 199.9f * std::pow (0.5f, 1.0f / 0.35f), 0.06f);

    auto& crossover = parameter (processor, "crossover");
    // For 220 Hz the position is (200 / 1980)^0.35, the skew applied in the other direction.
    EXPECT_NEAR (crossover.convertTo0to1 (220.0f), std::pow ((220.0f - 20.0f) / 1980.0f, 0.35f), 1.0e-4f);
}

TEST (ParameterSet, SwitchesAndChoicesReadBackTheValueTheyActOn)
{
    // A host may set any normalised value; a two-position parameter reads back 0 or 1, the value the
    // processor uses and the state stores, whichever way the value was set.
    struct Case
    {
        float requested;
        float expected;
    };
    // (Exactly 0.5 is left out: the framework turns a switch on there, but rounds a choice's index down.)
    const Case cases[] = { { 0.804f, 1.0f }, { 0.51f, 1.0f }, { 0.49999f, 0.0f }, { 0.2f, 0.0f }, { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    for (const auto* id : { "stereoLink", "clip", "direction", "mode", "shape" })
    {
        for (const auto& c : cases)
        {
            // Both setter paths are run for every value on a new processor, because setValue
            // bypasses the host notification.
            for (const bool notifying : { true, false })
            {
                SCOPED_TRACE (juce::String (id) + " <- " + juce::String (c.requested) + (notifying ? " notifying" : " quietly"));
                VeltraneAudioProcessor processor;
                juce::AudioProcessorParameter& param = parameter (processor, id);
                if (notifying)
                    param.setValueNotifyingHost (c.requested);
                else
                    param.setValue (c.requested);
                // For a two-position parameter the normalised value is itself 0 or 1. For example,
                // 0.51 reads back as 1 and 0.49999 as 0.
                EXPECT_EQ (param.getValue(), c.expected);
                if (notifying)
                {
                    // The raw value is compared only on the notifying path; the quiet path is
                    // checked through getValue alone.
                    EXPECT_EQ (raw (processor, id), c.expected);
                }
            }
        }
    }
}

TEST (ParameterSet, SavedStateHasTheValuesWithoutAnyMessageThreadFlush)
{
    // Nothing copies parameter values into the parameter tree in the background (the framework's
    // timer for it is stopped, so that an instance posts nothing to a host's message thread while
    // idle): a value set from any thread is still in the next saved state, at once.
    VeltraneAudioProcessor processor;
    // The parameter tree is a juce::Timer; a stopped timer means no background copy of values into
    // the state happens.
    EXPECT_FALSE (((juce::Timer&) processor.parameterTree).isTimerRunning());

    // The threshold is set on a second thread, and the thread is joined before the state is saved.
    std::thread other ([&]
        { setPlain (processor, "threshold", -42.0f); });
    other.join();
    setPlain (processor, "clip", 0.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // getXmlFromBinary returns null for a block it cannot read, and the ASSERT stops the test
    // before that null is dereferenced.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    // Each parameter is a child of the saved tree, with an "id" property and a "value" property
    // holding the plain value.
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "threshold").getProperty ("value"), -42.0f);
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "clip").getProperty ("value"), 0.0f);
}
