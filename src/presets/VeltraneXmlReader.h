#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <memory>

/**
    Parses the XML of state blocks and preset files, refusing input that is unsafe to hand to the
    framework's XML parser.

    The framework's parser is recursive (one pair of stack frames per level of element nesting) and
    expands document-type entities, so a small hostile document can exhaust the stack or blow up in
    size. Before parsing, the text is checked: at most `maximumBytes` long, valid UTF-8, no
    document type declaration, only the five predefined and well-formed numeric character references,
    and elements nested at most `maximumDepth` deep. The check follows the framework parser's own
    reading of the markup, so it cannot count less nesting than the parser would build.

    Stateless; any thread.
*/
class VeltraneXmlReader
{
public:
    /** Longest text accepted. Real state blocks and preset files are around a kilobyte. */
    static constexpr size_t maximumBytes = 1u << 20;

    /** Deepest element nesting accepted. Real documents are two levels deep. */
    static constexpr int maximumDepth = 64;

    /** The root attribute that carries the current preset name in a state block. */
    static constexpr const char* presetNameAttribute = "veltraneCurrentPreset";

    /** Parses numBytes of UTF-8 text; the text ends early at a zero byte. Returns nullptr when the
        text is refused or does not parse.
    */
    static std::unique_ptr<juce::XmlElement> parseText (const char* text, size_t numBytes);

    /** Reads a regular file of at most maximumBytes and parses it like parseText. The text may be
        UTF-8 (a leading byte order mark is skipped), UTF-16 with a byte order mark, or, when it is
        not valid UTF-8, text in a single-byte encoding, read as Windows-1252. Returns nullptr for
        anything that cannot be read or is refused.
    */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** Like parseText, for a parameter document (a state block or a preset file), keeping only
        what Veltrane reads from one: the root element (its name, and the first presetNameAttribute
        if it has one) and, of the root's child elements, those whose first `id` attribute may name
        a parameter, each as a "PARAM" element with only its first `id` and `value` attributes.
        Everything else (other attributes, other children, deeper elements, text) is left out
        before the framework's parser sees the text, and the kept values are cut after as many
        characters as Veltrane can use (64 for `id` and `value`, VeltranePresetFiles::
        maximumPathBytes for the preset name), so that reading takes time in proportion to the
        length of the text, however many attributes, elements or references it holds.
    */
    static std::unique_ptr<juce::XmlElement> parseParameterText (const char* text, size_t numBytes);

    /** Reads a file like parseFile and reduces it like parseParameterText. */
    static std::unique_ptr<juce::XmlElement> parseParameterFile (const juce::File& file);

    /** UTF-16 text that starts with a byte order mark (which gives its byte order), up to its first
        zero unit. Surrogate pairs are combined; an unpaired half becomes U+FFFD, an odd last byte
        is ignored.
    */
    static juce::String decodeUtf16 (const char* bytes, size_t numBytes);

    /** Single-byte text read as Windows-1252, up to its first zero byte. */
    static juce::String decodeWindows1252 (const char* bytes, size_t numBytes);

    /** True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
        U+10FFFF.
    */
    static bool isValidUtf8 (const char* text, size_t numBytes) noexcept;

    /** Bounds of the markup check. */
    struct MarkupLimits
    {
        /** Deepest element nesting accepted. */
        int maximumDepth = VeltraneXmlReader::maximumDepth;

        /** Most elements accepted (the framework's parser takes time that grows faster than
            their number for some documents). */
        int maximumElements = std::numeric_limits<int>::max();

        /** Most attributes accepted, all elements together. */
        int maximumAttributes = std::numeric_limits<int>::max();

        /** Most character references accepted ("&amp;" and the like), all text together. */
        int maximumReferences = std::numeric_limits<int>::max();

        /** Largest product of an attribute value's references and its length in bytes. The
            framework's parser copies the value read so far once for each reference in it, so this
            bounds its work on any one value (1e8 is a few tens of milliseconds). */
        double maximumReferenceCost = std::numeric_limits<double>::max();
    };

    /** True when the text passes the markup check described above (the UTF-8 check aside). */
    static bool isSafeMarkup (const char* text, size_t numBytes) noexcept;

    /** The markup check with other limits. */
    static bool isSafeMarkup (const char* text, size_t numBytes, const MarkupLimits& limits) noexcept;

private:
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, bool reduce);
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, bool reduce);
};
