#include "presets/VeltraneStateBlock.h"

#include "presets/LegacyPresetName.h"
#include "presets/VeltranePresetFiles.h"
#include "presets/VeltranePresetManager.h"
#include "presets/VeltraneTreeRepair.h"
#include "presets/VeltraneXmlReader.h"

#include <algorithm>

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
    auto copy = VeltraneTreeRepair::forStoring (presets.parameterTree.copyState());
    const auto unnamed = presets.referenceIsUnnamedState || presets.isDirty();
    const auto name = unnamed ? juce::String() : presets.currentPresetName;
    copy.setProperty (VeltraneTreeRepair::currentPresetAttribute, name, nullptr);

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> VeltraneStateBlock::readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // Only the bytes that are present; the reader refuses more text than any real block holds.
    const auto numBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    return VeltraneXmlReader::parseParameterText (bytes + 8, numBytes);
}

bool VeltraneStateBlock::isReadable (const void* data, int sizeInBytes)
{
    return readXml (data, sizeInBytes) != nullptr;
}

bool VeltraneStateBlock::isBase64Text (const char* text, size_t numBytes, size_t& size)
{
    size = 0;

    if (text == nullptr)
        return false;

    const auto* end = std::find (text, text + numBytes, '\0');
    const auto* dot = std::find (text, end, '.');

    // The size: one to seven decimal digits (the longest block has seven), nothing else.
    if (dot == end || dot == text || dot - text > 7)
        return false;

    for (const auto* digit = text; digit != dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return false;
        size = size * 10 + (size_t) (*digit - '0');
    }

    if (size > maximumBlockBytes)
        return false;

    // The framework's alphabet: '.', letters, digits and '+'.
    const auto isEncoding = [] (char c)
    { return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };

    // Six bits a character: enough characters for the size, and not more than one character's worth over.
    const auto numCharacters = (size_t) (end - dot - 1);
    return numCharacters == (size * 8 + 5) / 6 && std::all_of (dot + 1, end, isEncoding);
}

bool VeltraneStateBlock::fromBase64Text (const char* text, size_t numBytes, juce::MemoryBlock& block)
{
    block.reset();

    size_t size = 0;
    if (! isBase64Text (text, numBytes, size) || size <= 8)
        return false;

    const auto* end = std::find (text, text + numBytes, '\0');
    if (! block.fromBase64Encoding (juce::String (text, (size_t) (end - text))) || block.getSize() != size)
    {
        block.reset();
        return false;
    }

    return true;
}

void VeltraneStateBlock::restore (VeltranePresetManager& presets, const void* data, int sizeInBytes)
{
    const auto xml = readXml (data, sizeInBytes);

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
