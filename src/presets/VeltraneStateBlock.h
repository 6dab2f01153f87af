#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VeltranePresetManager;

/**
    The host's state block: the parameter tree and the current preset name, in the framework's
    binary wrapper of XML (magic number "VC2!", little-endian length = block size - 9, single-line
    UTF-8 XML, a zero byte).

    The processor's getStateInformation and setStateInformation call write and restore; both run on
    the message thread (the preset manager is not safe for concurrent use). The only lock taken is
    the parameter tree's own, while a copy of the tree is made.
*/
class VeltraneStateBlock
{
public:
    /** Fills destData with the block: a copy of the parameter tree whose root carries the attribute
        `veltraneCurrentPreset` (the current preset name, or the empty string while the parameters
        differ from that preset, or while they are those of a restored block that stored no name).
    */
    static void write (VeltranePresetManager& presets, juce::MemoryBlock& destData);

    /** Restores parameters and current preset name from a block. A block of 8 bytes or fewer, a
        wrong magic number, a length field of 0 or less, or text that is refused or does not parse
        changes nothing. A length field beyond the data decodes the bytes that are present.
        Only the parameters and the preset name are read (see VeltraneTreeRepair). A restored
        empty name becomes "Default", a legacy name its current name, a name longer than a preset
        name can be (VeltranePresetFiles::maximumPathBytes in UTF-8) is cut to that length, and
        the restored values count as not modified.
    */
    static void restore (VeltranePresetManager& presets, const void* data, int sizeInBytes);

    /** True when restore would take values from the block: the checks of restore, nothing changed. */
    static bool isReadable (const void* data, int sizeInBytes);

    /** Decodes the framework's base64 text of a block ("<size>.<characters>", as
        juce::MemoryBlock::toBase64Encoding writes it; numBytes may count a closing zero byte) into
        block, when the text can hold a block that restore reads: a size of 9 bytes up to the
        longest block the XML reader accepts, in decimal digits, and only characters of the
        framework's alphabet after the dot. Otherwise returns false and leaves block empty. The
        framework's decoder allocates the size it finds before reading any character (a size of
        "-1" asks for all of memory), so text from outside must pass here first.
    */
    static bool fromBase64Text (const char* text, size_t numBytes, juce::MemoryBlock& block);

    /** True when text (up to a zero byte within numBytes) is a memory block as the framework writes
        it, and safe for its decoder: the size in one to seven decimal digits, at most
        maximumBlockBytes, ".", then exactly the number of characters of the framework's 6-bit
        alphabet that the size takes. `size` is set to the size read. Nothing is decoded. */
    static bool isBase64Text (const char* text, size_t numBytes, size_t& size);

    /** Longest block restore reads: the header, the longest text the XML reader accepts and a zero byte. */
    static constexpr size_t maximumBlockBytes = 8 + (1u << 20) + 1;

    /** A stored name cut, at a character boundary, to at most VeltranePresetFiles::maximumPathBytes
        UTF-8 bytes, the longest a preset name can be; shorter names come back unchanged. */
    static juce::String cappedName (const juce::String& storedName);

    /** The current name for a name stored by an earlier release; other names come back unchanged. */
    static juce::String currentNameFor (const juce::String& storedName);

private:
    /** The block's XML reduced to what restore takes, or nullptr when restore would refuse the block. */
    static std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);
};
