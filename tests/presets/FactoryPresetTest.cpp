/*
 * Checks the built-in preset table against a published copy, then checks that the preset manager
 * accepts exactly those names and that loading any row overwrites every parameter. The published
 * values are kept as doubles and each is compared after conversion to float. Parameter order is
 * checked first, because a column only means something if host parameter i has id parameterIds[i].
 * Each loading case starts from a fresh processor in the PresetFolderTest fixture, with a saved
 * user preset and an extra tree child in place, so any value a factory load fails to set still
 * shows its earlier setting.
 */
#include "PresetTestSupport.h"

using namespace PresetTestSupport;

namespace
{
// The built-in presets as published, one row per preset, columns in host parameter order.
struct ExpectedRow
{
    // The full name, "Factory/" prefix and two-digit number included; it is compared with
    // EXPECT_STREQ, so case and spacing must match exactly.
    const char* name;
    // The loops read this with i < FactoryPreset::numValues, so that count must be at most 15.
    double values[15];
};

// Row 08's sixth column (20) and eleventh column (5) are what ChoicesAndSwitchesReadAsTheirEntries
// reads back as ratio and lookahead.
const ExpectedRow expectedRows[] = {
    { "Factory/01 Dual Soft Compression", { 85, 0, -18, 0, 1, 2.2, 12, 61, 24, 280, 0, 1, 0, 1, 1 } },
    { "Factory/02 Dual Gnarly Compression", { 150, 0, -27, 0, 0, 10, 0, 84, 5.6, 75, 0, 1, 0, 0, 1 } },
    { "Factory/03 Single Vocal Leveller", { 20, 1, -24, 0, 1, 2.5, 10, 100, 18, 360, 0, 1, 0, 1, 0 } },
    { "Factory/04 Dual Noise Gate", { 150, 0, -45.2, 0, 0, 2.7, 2, 100, 188.6, 5, 0, 1, 1, 1, 0 } },
    { "Factory/05 Single Noise Gate", { 20, 1, -42, 0, 0, 10, 1, 100, 89, 5, 0, 1, 1, 1, 0 } },
    { "Factory/06 Keep the Peaks", { 170, 0, -22.6, 1, 1, 1.45, 12, 100, 43.6, 60, 0, 1, 0, 0, 1 } },
    { "Factory/07 Add the Peaks", { 150, 0, -12, 1, 0, 2.8, 2, 35, 0.5, 110, 0, 1, 1, 0, 1 } },
    { "Factory/08 Hard limiter", { 20, 1, -3, 0, 0, 20, 0, 100, 1, 31, 5, 1, 0, 0, 1 } },
    { "Factory/09 Soft-knee Dual Band Compression", { 60, 0, -25.4, 0, 1, 8.67, 13.5, 50, 10.6, 116, 0, 1, 0, 0, 1 } },
};
} // namespace

TEST (FactoryPresets, TableHoldsTheNineRowsInHostParameterOrder)
{
    VeltraneAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // The two lists must be the same length so that index i names the same parameter in both.
    ASSERT_EQ (parameterIds.size(), (size_t) parameters.size());
    for (size_t i = 0; i < parameterIds.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i])->getParameterID(),
            juce::String (parameterIds[i]));

    // One expected row for each built-in preset, compared row by row in the same order.
    ASSERT_EQ (factoryPresets.size(), std::size (expectedRows));
    for (size_t row = 0; row < factoryPresets.size(); ++row)
    {
        // Adds the row's name to every failure reported below.
        SCOPED_TRACE (expectedRows[row].name);
        EXPECT_STREQ (factoryPresets[row].name, expectedRows[row].name);

        // Only the first numValues parameters have columns; the rest are checked for their
        // defaults in the loading test.
        for (size_t i = 0; i < FactoryPreset::numValues; ++i)
        {
            // Each value is the float nearest to the published decimal.
            EXPECT_EQ (factoryPresets[row].values[i], (float) expectedRows[row].values[i]) << parameterIds[i];

            // The table must never hold a value outside the range its parameter accepts.
            const auto& range = parameter (processor, parameterIds[i]).getNormalisableRange();
            EXPECT_GE (factoryPresets[row].values[i], range.start) << parameterIds[i];
            EXPECT_LE (factoryPresets[row].values[i], range.end) << parameterIds[i];
        }
    }
}

// Matching is exact: no case folding, no trimming, and no prefix or legacy-name matching.
TEST (FactoryPresets, RecognisesDefaultAndTheNineNamesExactly)
{
    VeltraneAudioProcessor processor;
    const auto& presets = processor.presetManager;

    EXPECT_TRUE (presets.isFactoryPreset ("Default"));
    for (const auto& row : factoryPresets)
        EXPECT_TRUE (presets.isFactoryPreset (row.name)) << row.name;

    // Near misses, in order: lower case, the old misspelt name, a lower-case full name, a trailing
    // space, a prefix, the folder alone, a name without "Factory/", and the empty string.
    for (const auto* name : { "default", "Factory/07 Add the Peas", "factory/01 dual soft compression", "Factory/01 Dual Soft Compression ", "Factory/01", "Factory/", "Hard limiter", "" })
        EXPECT_FALSE (presets.isFactoryPreset (name)) << name;
}

class FactoryPresetLoading : public PresetFolderTest
{
};

TEST_F (FactoryPresetLoading, EveryRowSetsAllValuesWhateverCameBefore)
{
    for (const auto& expected : expectedRows)
    {
        SCOPED_TRACE (expected.name);
        VeltraneAudioProcessor processor;
        auto& presets = processor.presetManager;

        // A user preset with every value away from its default, and an extra child in the live
        // tree (reading a file drops such children; the factory preset must not keep it either).
        setUnusualValues (processor);
        // Parameters past the always-stored ones are also set, to 1, so that the user preset
        // touches them too.
        for (size_t i = VeltraneParameters::numAlwaysStored; i < parameterIds.size(); ++i)
            setPlain (processor, parameterIds[i], 1.0f);
        // Saving and then loading makes "Everything Else" the current preset, which the factory
        // load must replace.
        presets.savePreset ("Everything Else");
        presets.loadPreset ("Everything Else");
        ASSERT_EQ (presets.currentPresetName, "Everything Else");
        // Added after the load, so only the live tree holds this child, never the file.
        processor.parameterTree.state.appendChild (juce::ValueTree ("EXTRA"), nullptr);
        ASSERT_TRUE (processor.parameterTree.state.getChildWithName ("EXTRA").isValid());

        presets.loadPreset (expected.name);

        // The row's values; the parameters it has no column for at their defaults.
        for (size_t i = 0; i < parameterIds.size(); ++i)
        {
            // A parameter with no column is expected at its declared default.
            const double value = i < FactoryPreset::numValues ? expected.values[i] : VeltraneParameters::all[i].defaultValue;
            // The tolerance absorbs float rounding of decimals such as -45.2.
            EXPECT_NEAR (plain (processor, parameterIds[i]), value, 1.0e-4) << parameterIds[i];
        }

        EXPECT_FALSE (processor.parameterTree.state.getChildWithName ("EXTRA").isValid());
        EXPECT_EQ (presets.currentPresetName, expected.name);
        // A freshly loaded factory preset is not dirty.
        EXPECT_FALSE (presets.isDirty());
    }
}

TEST_F (FactoryPresetLoading, ChoicesAndSwitchesReadAsTheirEntries)
{
    VeltraneAudioProcessor processor;
    processor.presetManager.loadPreset ("Factory/04 Dual Noise Gate");

    // Each cast is null if the parameter has another type; the assertion stops the test before any
    // dereference.
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterTree.getParameter ("shape"));
    auto* direction = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterTree.getParameter ("direction"));
    auto* link = dynamic_cast<juce::AudioParameterBool*> (processor.parameterTree.getParameter ("stereoLink"));
    auto* clip = dynamic_cast<juce::AudioParameterBool*> (processor.parameterTree.getParameter ("clip"));
    ASSERT_TRUE (shape != nullptr && direction != nullptr && link != nullptr && clip != nullptr);

    EXPECT_EQ (shape->getCurrentChoiceName(), "EXPAND");
    EXPECT_EQ (direction->getCurrentChoiceName(), "DOWN");
    EXPECT_TRUE (link->get());
    EXPECT_FALSE (clip->get());

    // Loads one factory preset directly over another, with no user preset in between.
    processor.presetManager.loadPreset ("Factory/08 Hard limiter");
    EXPECT_FLOAT_EQ (plain (processor, "lookahead"), 5.0f);
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 20.0f);
    EXPECT_FALSE (processor.presetManager.isDirty());
}
