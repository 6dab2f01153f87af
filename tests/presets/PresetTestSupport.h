#pragma once

#include "presets/FactoryPreset.h"
#include "presets/VeltranePresetManager.h"
#include "processor/VeltraneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

/** Shared helpers of the preset and state tests. */
namespace PresetTestSupport
{
inline juce::RangedAudioParameter& parameter (VeltraneAudioProcessor& p, const char* id)
{
    auto* param = p.parameterTree.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

inline float plain (VeltraneAudioProcessor& p, const char* id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

inline void setPlain (VeltraneAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

/** Every parameter's plain value, by identifier. */
inline std::map<juce::String, float> allValues (VeltraneAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (const auto* id : parameterIds)
        values[id] = plain (p, id);
    return values;
}

/** The same parameters with values equal up to a few units in the last place: restoring a value
    passes it through the parameter's normalised range, which may move it by that much.
*/
inline ::testing::AssertionResult sameValues (const std::map<juce::String, float>& actual,
    const std::map<juce::String, float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "different parameters";

    for (const auto& [id, value] : expected)
    {
        const auto other = actual.at (id);
        const auto tolerance = 4.0f * std::numeric_limits<float>::epsilon() * juce::jmax (1.0f, std::abs (value));

        if (! (std::abs (other - value) <= tolerance))
            return ::testing::AssertionFailure() << id << " is " << other << ", expected " << value;
    }

    return ::testing::AssertionSuccess();
}

/** Moves every parameter away from its default, to a value no factory row uses. */
inline void setUnusualValues (VeltraneAudioProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "crossover", 1234.0f },
        { "bandFocus", -0.37f },
        { "threshold", -51.3f },
        { "direction", 1.0f },
        { "mode", 1.0f },
        { "ratio", 17.5f },
        { "knee", 21.1f },
        { "makeup", 7.0f },
        { "attack", 150.2f },
        { "release", 1777.0f },
        { "lookahead", 13.3f },
        { "wet", 0.42f },
        { "shape", 1.0f },
        { "stereoLink", 0.0f },
        { "clip", 0.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

/** A state block around arbitrary text, in the framework's layout, with a given length field. */
inline juce::MemoryBlock blockAround (const juce::String& text, juce::int64 lengthField = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto bytes = text.getNumBytesAsUTF8();
    out.writeInt ((int) (lengthField >= 0 ? lengthField : (juce::int64) bytes));
    out.write (text.toRawUTF8(), bytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock stateOf (VeltraneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (VeltraneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::String textOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

/** Every parameter holds a finite value inside its range. */
inline ::testing::AssertionResult allValuesFiniteAndInRange (VeltraneAudioProcessor& p)
{
    for (const auto* id : parameterIds)
    {
        const auto value = plain (p, id);
        const auto& range = parameter (p, id).getNormalisableRange();

        if (! std::isfinite (value) || value < range.start || value > range.end)
            return ::testing::AssertionFailure() << id << " = " << value;
    }
    return ::testing::AssertionSuccess();
}

/**
        A fresh, empty presets folder inside the temporary home of the test run, and a folder
        "outside" beside it for files that nothing may touch.
    */
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Never the real user's presets: the folder must lie inside the run's temporary home.
        home = VeltraneTestEnvironment::homeFolder();
        ASSERT_TRUE (home.isDirectory());
        ASSERT_TRUE (home.getFullPathName().startsWith ("/tmp/veltrane-tests-"));

        folder = VeltranePresetManager::getPresetsFolder();
        ASSERT_EQ (folder, home.getChildFile (".config/Veltrane/Presets"));

        ASSERT_TRUE (folder.deleteRecursively());
        outside = home.getChildFile ("outside");
        ASSERT_TRUE (outside.deleteRecursively());
        ASSERT_TRUE (outside.createDirectory().wasOk());
    }

    void TearDown() override
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
        outside.deleteRecursively();
    }

    juce::File presetFile (const juce::String& relativePath) const
    {
        return folder.getChildFile (relativePath + ".xml");
    }

    /** A preset file whose tree is the defaults with some values changed. */
    void writePreset (const juce::File& file, std::initializer_list<std::pair<const char*, float>> values) const
    {
        VeltraneAudioProcessor donor;
        for (const auto& [id, value] : values)
            setPlain (donor, id, value);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (donor.parameterTree.copyState().createXml()->writeTo (file));
    }

    juce::File home, folder, outside;
};
} // namespace PresetTestSupport
