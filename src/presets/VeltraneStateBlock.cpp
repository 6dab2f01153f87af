#include "presets/VeltraneStateBlock.h"

#include "presets/LegacyPresetName.h"
#include "presets/VeltranePresetFiles.h"
#include "presets/VeltranePresetManager.h"
#include "presets/VeltraneTreeRepair.h"
#include "presets/VeltraneXmlReader.h"

namespace
{
// "VC2!" read as a little-endian number: the framework's marker for XML in a block of bytes.
constexpr juce::uint32 magicXmlNumber = 0x21324356;
} // namespace

juce::String VeltraneStateBlock::cappedName (const juce::String& storedName)
{
    if (storedName.getNumBytesAsUTF8() <= VeltranePresetFiles::maximumPathBytes)
        return storedName;

    // Whole characters only: cut where the UTF-8 text would pass the limit.
    size_t bytes = 0;
    int length = 0;

    for (auto p = storedName.getCharPointer(); ! p.isEmpty(); ++length)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());

        if (bytes > VeltranePresetFiles::maximumPathBytes)
            break;
    }

    return storedName.substring (0, length);
}

juce::String VeltraneStateBlock::currentNameFor (const juce::String& storedName)
{
    for (const auto& legacy : legacyPresetNames)
        if (storedName == legacy.storedName)
            return legacy.currentName;

    return storedName;
}

void VeltraneStateBlock::write (VeltranePresetManager& presets, juce::MemoryBlock& destData)
{
    // Values, name and modified check from one moment, also while the editor loads a preset.
    const juce::ScopedLock sl (presets.presetLock);
    auto copy = presets.parameterTree.copyState();
    const auto unnamed = presets.referenceIsUnnamedState || presets.isDirty();
    const auto name = unnamed ? juce::String() : presets.currentPresetName;
    copy.setProperty (VeltraneTreeRepair::currentPresetAttribute, name, nullptr);

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void VeltraneStateBlock::restore (VeltranePresetManager& presets, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return;

    // Only the bytes that are present; the reader refuses more text than any real block holds.
    const auto numBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto xml = VeltraneXmlReader::parseParameterText (bytes + 8, numBytes);

    if (xml == nullptr)
        return;

    const auto storedName = cappedName (xml->getStringAttribute (VeltraneTreeRepair::currentPresetAttribute));
    const auto tree = VeltraneTreeRepair::fromXml (*xml, presets.parameterTree);

    // Hosts may restore on a thread of their own: the editor never sees the new values with the
    // old name or reference (which would show them as modified).
    const juce::ScopedLock sl (presets.presetLock);
    presets.parameterTree.replaceState (tree);

    const auto name = currentNameFor (storedName);
    presets.currentPresetName = name.isEmpty() ? juce::String ("Default") : name;
    presets.captureReference();
    presets.referenceIsUnnamedState = name.isEmpty();
}
