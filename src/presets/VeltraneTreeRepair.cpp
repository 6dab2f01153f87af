#include "presets/VeltraneTreeRepair.h"

#include "presets/VeltraneParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");
const juce::Identifier parameterChildType ("PARAM");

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

/** True for a number as the framework writes one ("-18.0", "12.00000095367432", "1.0e-06"):
    such text is kept as it is, so that a tree Veltrane wrote is saved again byte for byte. Other
    text that reads as a usable number ("7.5junk") is stored as its number.
*/
bool isPlainNumberText (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 32)
        return false;

    auto p = text.getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;
        return count;
    };

    if (*p == '-')
        ++p;

    if (digits() == 0)
        return false;

    if (*p == '.')
    {
        ++p;
        if (digits() == 0)
            return false;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (digits() == 0)
            return false;
    }

    return p.isEmpty();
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

juce::ValueTree VeltraneTreeRepair::fromXml (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& parameters)
{
    constexpr auto numParameters = parameterIds.size();

    // The framework binds a parameter to the last child whose id matches, whatever its type.
    std::array<const juce::XmlElement*, numParameters> bound {};
    std::array<int, numParameters> position {};
    int childIndex = 0;

    for (const auto* child : document.getChildIterator())
    {
        if (child->hasAttribute (idAttribute.toString()))
        {
            const auto& id = child->getStringAttribute (idAttribute.toString());

            for (size_t i = 0; i < numParameters; ++i)
            {
                if (id == parameterIds[i])
                {
                    bound[i] = child;
                    position[i] = childIndex;
                    break;
                }
            }
        }

        ++childIndex;
    }

    // Bound children in document order, then the parameters the document lacks.
    std::array<size_t, numParameters> order {};
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
        {
            const auto keyOf = [&] (size_t i) { return bound[i] != nullptr ? position[i] : std::numeric_limits<int>::max(); };
            return keyOf (a) < keyOf (b); });

    juce::ValueTree tree (parameters.state.getType());

    for (const auto i : order)
    {
        auto* parameter = parameters.getParameter (parameterIds[i]);

        if (parameter == nullptr)
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty (idAttribute, juce::String (parameterIds[i]), nullptr);

        const bool hasValue = bound[i] != nullptr && bound[i]->hasAttribute (valueAttribute.toString());
        const juce::var stored = hasValue ? juce::var (bound[i]->getStringAttribute (valueAttribute.toString())) : juce::var();

        if (hasValue && isUsableValue (stored, parameter->getNormalisableRange()))
            child.setProperty (valueAttribute, isPlainNumberText (stored.toString()) ? stored : juce::var ((double) stored), nullptr);
        else
            child.setProperty (valueAttribute, repairedValue (stored, *parameter), nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::ValueTree VeltraneTreeRepair::forStoring (const juce::ValueTree& liveState)
{
    auto stored = liveState.createCopy();

    for (int i = stored.getNumChildren(); --i >= 0;)
    {
        const auto child = stored.getChild (i);
        const auto id = child.getProperty (idAttribute).toString();
        const auto* description = VeltraneParameters::find (id.toRawUTF8());

        if (description == nullptr || description < &VeltraneParameters::all[VeltraneParameters::numAlwaysStored])
            continue;

        // The live tree holds what the parameter holds: a float, or number text just restored.
        const auto* value = child.getPropertyPointer (valueAttribute);
        if (value != nullptr && (float) (double) *value == description->defaultValue)
            stored.removeChild (i, nullptr);
    }

    return stored;
}
