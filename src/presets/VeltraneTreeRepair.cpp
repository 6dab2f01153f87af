#include "presets/VeltraneTreeRepair.h"

#include "presets/FactoryPreset.h"

#include <cmath>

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

/** The plain value to store for a parameter, given what the tree holds. */
float repairedValue (const juce::var& stored, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto fallback = parameter.convertFrom0to1 (parameter.getDefaultValue());

    const bool numeric = stored.isString() || stored.isDouble() || stored.isInt() || stored.isInt64()
                         || stored.isBool();
    if (! numeric)
        return fallback;

    // The same conversion the framework applies when it reads the value.
    const auto value = (float) stored;

    if (! std::isfinite (value))
        return fallback;

    return juce::jlimit (range.start, range.end, value);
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
        const auto value = repairedValue (stored, *parameter);

        const bool keep = bound.hasProperty (valueAttribute) && (stored.isString() || stored.isDouble())
                          && juce::exactlyEqual ((float) stored, value);
        if (! keep)
            bound.setProperty (valueAttribute, value, nullptr);
    }
}
