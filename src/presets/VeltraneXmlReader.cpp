#include "presets/VeltraneXmlReader.h"

#include "presets/VeltraneParameters.h"
#include "presets/VeltranePresetFiles.h"

#include <cstring>
#include <string>
#include <utility>

namespace
{
/** Walks the markup the way the framework's XmlDocument reads it, counting element nesting
        without recursion. Anything it does not understand makes the text unsafe.
    */
class MarkupScanner
{
public:
    MarkupScanner (const char* text, size_t numBytes, const VeltraneXmlReader::MarkupLimits& markupLimits) noexcept
        : pos (text)
        , end (text + numBytes)
        , limits (markupLimits)
    {
    }

    /** Makes run() also write, into `output`, the reduced document that parseParameterText
            describes. Only used with text that is valid UTF-8.
        */
    void reduceInto (std::string& output) { reduced = &output; }

    bool run()
    {
        // Prolog: the XML declaration, processing instructions, comments and white space. A
        // document type declaration starts with "<!" and is refused below.
        if (! skipMisc())
            return false;

        if (atEnd() || *pos != '<')
            return false;

        int depth = 0;

        if (! startElement (depth))
            return false;

        while (depth > 0)
        {
            if (atEnd())
                return false;

            const char c = *pos;

            if (c == '&')
            {
                if (! skipReference())
                    return false;
                continue;
            }

            if (c != '<')
            {
                ++pos;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                // The parser takes everything up to the next '>' as the closing tag.
                if (! skipPast (2, ">"))
                    return false;
                --depth;
            }
            else if (! startElement (depth))
            {
                return false;
            }
        }

        // The parser ignores whatever follows the root element.
        if (reduced != nullptr && rootWasOpen)
            reduced->append ("</").append (rootName.first, rootName.second).append (">");

        return true;
    }

private:
    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar (char c) noexcept
    {
        const auto u = (unsigned char) c;
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
               || u == '_' || u == '-' || u == ':' || u == '.' || u >= 0x80;
    }

    bool atEnd() const noexcept { return pos >= end; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
    }

    /** Moves past `skip` bytes and then past the next occurrence of terminator. */
    bool skipPast (size_t skip, const char* terminator) noexcept
    {
        pos += skip;
        const auto length = std::strlen (terminator);

        for (; (size_t) (end - pos) >= length; ++pos)
        {
            if (std::memcmp (pos, terminator, length) == 0)
            {
                pos += length;
                return true;
            }
        }

        return false;
    }

    void skipSpaces() noexcept
    {
        while (! atEnd() && isSpace (*pos))
            ++pos;
    }

    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#" 1 to 12 digits ";" or "&#x" 1 to 8 hex
            digits ";", naming a character from U+0001 to U+10FFFF that is not a surrogate.
        */
    bool skipReference() noexcept
    {
        if (++numReferences > limits.maximumReferences)
            return false;

        for (auto* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            if (startsWith (named))
            {
                pos += std::strlen (named);
                return true;
            }
        }

        if (! startsWith ("&#"))
            return false;

        pos += 2;
        const bool hex = ! atEnd() && (*pos == 'x' || *pos == 'X');
        if (hex)
            ++pos;

        const int maxDigits = hex ? 8 : 12;
        int numDigits = 0;
        unsigned long long code = 0;

        for (; ! atEnd() && *pos != ';'; ++pos)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *pos);

            if (digit < 0 || (! hex && digit > 9) || ++numDigits > maxDigits)
                return false;

            code = code * (hex ? 16u : 10u) + (unsigned) digit;
        }

        if (atEnd() || numDigits == 0)
            return false;

        ++pos; // the ';'
        return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    /** At a '<' that opens an element: reads the name and the attributes. An element that is
            not closed by "/>" deepens the nesting by one.
        */
    bool startElement (int& depth)
    {
        ++pos; // '<'

        if (atEnd() || ! isNameChar (*pos) || ++numElements > limits.maximumElements)
            return false;

        const Span name { pos, pos };
        while (! atEnd() && isNameChar (*pos))
            ++pos;
        const Span elementName { name.first, pos };

        // The first occurrence of each attribute that the reduced document keeps (the one the
        // framework reads): the whole `name="value"` text.
        Span kept[2] {};

        for (;;)
        {
            skipSpaces();

            if (atEnd())
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                reduceElement (depth, elementName, kept, false);
                return true;
            }

            if (*pos == '>')
            {
                ++pos;
                reduceElement (depth, elementName, kept, true);
                return ++depth <= limits.maximumDepth;
            }

            if (! isNameChar (*pos) || ++numAttributes > limits.maximumAttributes)
                return false;

            const auto* attributeStart = pos;
            while (! atEnd() && isNameChar (*pos))
                ++pos;
            const Span attributeName { attributeStart, pos };

            skipSpaces();
            if (atEnd() || *pos != '=')
                return false;
            ++pos;

            skipSpaces();
            if (atEnd() || (*pos != '"' && *pos != '\''))
                return false;

            const char quote = *pos++;
            const auto* valueStart = pos;
            double valueReferences = 0.0;

            for (;;)
            {
                if (atEnd())
                    return false;

                if (*pos == quote)
                {
                    if (valueReferences * (double) (pos - valueStart) > limits.maximumReferenceCost)
                        return false;
                    ++pos;
                    break;
                }

                if (*pos == '&')
                {
                    if (! skipReference())
                        return false;
                    valueReferences += 1.0;
                }
                else
                {
                    ++pos;
                }
            }

            if (reduced != nullptr && depth <= 1)
            {
                const auto slot = keptAttributeSlot (depth, attributeName);

                if (slot >= 0 && kept[slot].first == nullptr)
                    kept[slot] = { attributeStart, pos };
            }
        }
    }

    using Span = std::pair<const char*, const char*>;

    static bool spanEquals (Span span, const char* literal) noexcept
    {
        const auto length = std::strlen (literal);
        return (size_t) (span.second - span.first) == length && std::memcmp (span.first, literal, length) == 0;
    }

    /** Which of the kept attributes a name is at this depth: the preset name on the root (0),
            `id` (0) and `value` (1) on the root's children; -1 for everything else.
        */
    static int keptAttributeSlot (int depth, Span name) noexcept
    {
        if (depth == 0)
            return spanEquals (name, VeltraneXmlReader::presetNameAttribute) ? 0 : -1;

        if (spanEquals (name, "id"))
            return 0;

        return spanEquals (name, "value") ? 1 : -1;
    }

    /** The raw text of an attribute's value, without the quotes. */
    static Span valueOf (Span attribute) noexcept
    {
        const auto* quote = attribute.first;
        while (*quote != '"' && *quote != '\'')
            ++quote;
        return { quote + 1, attribute.second - 1 };
    }

    /** True when a child's `id` can name a parameter: one of the parameter ids, or text with a
            character reference, which only the parser decodes.
        */
    static bool mayNameParameter (Span idAttribute) noexcept
    {
        const auto value = valueOf (idAttribute);

        if (std::memchr (value.first, '&', (size_t) (value.second - value.first)) != nullptr)
            return true;

        for (const auto* id : parameterIds)
            if (spanEquals (value, id))
                return true;

        return false;
    }

    /** Appends " " and an attribute whose value is cut after its first maxUnits characters or
            references. The framework's parser copies an attribute's text once for every reference
            in it, so a long value full of references would take time growing with the square of
            its length; nothing Veltrane reads needs more than maxUnits.
        */
    void appendAttribute (Span attribute, int maxUnits)
    {
        const auto value = valueOf (attribute);
        const char quote = *(value.first - 1);
        const auto* cut = value.first;

        for (int units = 0; cut < value.second && units < maxUnits; ++units)
        {
            if (*cut == '&')
            {
                while (*cut != ';')
                    ++cut;
                ++cut;
            }
            else
            {
                // One character: its lead byte and any continuation bytes.
                ++cut;
                while (cut < value.second && (((unsigned char) *cut) & 0xc0u) == 0x80u)
                    ++cut;
            }
        }

        reduced->append (" ").append (attribute.first, value.first).append (value.first, cut).append (1, quote);
    }

    /** Characters kept of an `id` or `value`: far more than any parameter id or number needs. */
    static constexpr int maximumParameterUnits = 64;

    void reduceElement (int depth, Span name, const Span* kept, bool opens)
    {
        if (reduced == nullptr)
            return;

        if (depth == 0)
        {
            rootName = name;
            rootWasOpen = opens;
            reduced->append ("<").append (name.first, name.second);

            // The longest name a preset can have is as many bytes, so at most as many characters.
            if (kept[0].first != nullptr)
                appendAttribute (kept[0], (int) VeltranePresetFiles::maximumPathBytes);

            reduced->append (opens ? ">" : "/>");
        }
        else if (depth == 1 && kept[0].first != nullptr && mayNameParameter (kept[0]))
        {
            reduced->append ("<PARAM");
            appendAttribute (kept[0], maximumParameterUnits);

            if (kept[1].first != nullptr)
                appendAttribute (kept[1], maximumParameterUnits);

            reduced->append ("/>");
        }
    }

    const char* pos;
    const char* end;
    const VeltraneXmlReader::MarkupLimits limits;
    int numElements = 0, numAttributes = 0, numReferences = 0;
    std::string* reduced = nullptr;
    Span rootName {};
    bool rootWasOpen = false;
};
} // namespace

bool VeltraneXmlReader::isValidUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* end = p + numBytes;

    while (p < end)
    {
        const unsigned lead = *p++;

        if (lead < 0x80)
            continue;

        int extra = 0;
        unsigned code = 0;
        unsigned minimum = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            code = lead & 0x1fu;
            minimum = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            code = lead & 0x0fu;
            minimum = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            code = lead & 0x07u;
            minimum = 0x10000;
        }
        else
        {
            return false;
        }

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const unsigned next = *p++;

            if ((next & 0xc0u) != 0x80u)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

bool VeltraneXmlReader::isSafeMarkup (const char* text, size_t numBytes) noexcept
{
    return isSafeMarkup (text, numBytes, MarkupLimits {});
}

bool VeltraneXmlReader::isSafeMarkup (const char* text, size_t numBytes, const MarkupLimits& limits) noexcept
{
    return MarkupScanner (text, numBytes, limits).run();
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseText (const char* text, size_t numBytes)
{
    return parse (text, numBytes, false);
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseParameterText (const char* text, size_t numBytes)
{
    return parse (text, numBytes, true);
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parse (const char* text, size_t numBytes, bool reduce)
{
    if (text == nullptr || numBytes > maximumBytes)
        return {};

    // Like the framework's reader, the text ends at a zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);

    if (numBytes == 0 || ! isValidUtf8 (text, numBytes))
        return {};

    if (! reduce)
    {
        if (! isSafeMarkup (text, numBytes))
            return {};

        return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
    }

    // The framework's parser pools every attribute name and takes time that grows with the square
    // of their number; it only ever sees the few parts a parameter document uses.
    std::string reduced;
    MarkupScanner scanner (text, numBytes, MarkupLimits {});
    scanner.reduceInto (reduced);

    if (! scanner.run())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (reduced.data(), (int) reduced.size()));
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseFile (const juce::File& file)
{
    return parseFile (file, false);
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseParameterFile (const juce::File& file)
{
    return parseFile (file, true);
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseFile (const juce::File& file, bool reduce)
{
    juce::MemoryBlock data;

    if (! VeltranePresetFiles::readRegularFile (file, maximumBytes, data))
        return {};

    const auto* text = static_cast<const char*> (data.getData());
    auto numBytes = data.getSize();

    // A file that a text editor saved as UTF-16, which the framework's file reader also takes.
    if (numBytes >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text)))
    {
        const auto decoded = decodeUtf16 (text, numBytes);
        return parse (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8(), reduce);
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);

    if (isValidUtf8 (text, numBytes))
        return parse (text, numBytes, reduce);

    // Not UTF-8: a file saved in a single-byte encoding, read as Windows-1252 the way the
    // framework reads such text, so that its values still load.
    const auto decoded = decodeWindows1252 (text, numBytes);
    return parse (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8(), reduce);
}

juce::String VeltraneXmlReader::decodeUtf16 (const char* bytes, size_t numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);
    const auto numUnits = numBytes / 2;

    const auto unitAt = [p, bigEndian] (size_t i) -> juce::uint32
    {
        const juce::uint32 first = p[2 * i], second = p[2 * i + 1];
        return bigEndian ? ((first << 8) | second) : ((second << 8) | first);
    };

    std::u32string decoded;
    decoded.reserve (numUnits);

    // Unit 0 is the byte order mark; the text ends at a zero unit, like text read as UTF-8.
    for (size_t i = 1; i < numUnits; ++i)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < numUnits)
        {
            const auto next = unitAt (i + 1);

            if (next >= 0xdc00 && next <= 0xdfff)
            {
                decoded.push_back ((char32_t) (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00)));
                ++i;
                continue;
            }
        }

        // An unpaired half of a surrogate pair stands for no character: the replacement character.
        decoded.push_back ((unit >= 0xd800 && unit <= 0xdfff) ? (char32_t) 0xfffd : (char32_t) unit);
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (decoded.c_str())));
}

juce::String VeltraneXmlReader::decodeWindows1252 (const char* bytes, size_t numBytes)
{
    std::u32string decoded;
    decoded.reserve (numBytes);

    for (size_t i = 0; i < numBytes && bytes[i] != 0; ++i)
        decoded.push_back ((char32_t) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) bytes[i]));

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (decoded.c_str())));
}
