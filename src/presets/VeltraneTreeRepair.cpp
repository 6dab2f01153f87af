#include "presets/VeltraneTreeRepair.h"

#include "presets/FactoryPreset.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");
const juce::Identifier parameterChildType ("PARAM");

/** Keeps the first of several properties of the same name, in every node of the tree. */
void removeDuplicateProperties (juce::ValueTree tree)
{
    juce::Array<juce::Identifier> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.addIfNotAlreadyThere (tree.getPropertyName (i));

    if (names.size() != tree.getNumProperties())
    {
        for (const auto& name : names)
        {
            const auto first = tree.getProperty (name);

            while (tree.hasProperty (name))
                tree.removeProperty (name, nullptr);

            tree.setProperty (name, first, nullptr);
        }
    }

    for (auto child : tree)
        removeDuplicateProperties (child);
}

/** True when a stored value reads as a finite number inside the parameter's range. Checked in
    double precision, so that a finite number too large for a float cannot overflow on the way.
*/
bool isUsableValue (const juce::var& stored, const juce::NormalisableRange<float>& range)
{
    if (! (stored.isString() || stored.isDouble()))
        return false;

    const auto value = (double) stored;
    return std::isfinite (value) && value >= (double) range.start && value <= (double) range.end;
}

/** The plain value to store instead of an unusable one: the default for anything that is not a
    finite number, the nearest end of the range for a finite number outside it.
*/
float repairedValue (const juce::var& stored, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const bool numeric = stored.isString() || stored.isDouble() || stored.isInt() || stored.isInt64()
                         || stored.isBool();
    const auto value = numeric ? (double) stored : std::numeric_limits<double>::quiet_NaN();

    if (! std::isfinite (value))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    return (float) juce::jlimit ((double) range.start, (double) range.end, value);
}
} // namespace

void VeltraneTreeRepair::repair (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    if (! tree.isValid())
        return;

    removeDuplicateProperties (tree);
    tree.removeProperty (currentPresetAttribute, nullptr);

    for (const auto* id : parameterIds)
    {
        auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        // The framework binds a parameter to the last child whose id matches, whatever its type.
        juce::ValueTree bound;

        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);

            if (child.getProperty (idAttribute).toString() != id)
                continue;

            if (bound.isValid())
                tree.removeChild (i, nullptr);
            else
                bound = child;
        }

        if (! bound.isValid())
        {
            bound = juce::ValueTree (parameterChildType);
            bound.setProperty (idAttribute, juce::String (id), nullptr);
            tree.appendChild (bound, nullptr);
        }

        const auto stored = bound.getProperty (valueAttribute);

        if (! bound.hasProperty (valueAttribute) || ! isUsableValue (stored, parameter->getNormalisableRange()))
            bound.setProperty (valueAttribute, repairedValue (stored, *parameter), nullptr);
    }
}
