#include "presets/VeltraneXmlReader.h"

#include "presets/VeltranePresetFiles.h"

#include <cstring>
#include <string>

namespace
{
/** Walks the markup the way the framework's XmlDocument reads it, counting element nesting
        without recursion. Anything it does not understand makes the text unsafe.
    */
class MarkupScanner
{
public:
    MarkupScanner (const char* text, size_t numBytes) noexcept
        : pos (text)
        , end (text + numBytes)
    {
    }

    bool run() noexcept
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
    bool startElement (int& depth) noexcept
    {
        ++pos; // '<'

        if (atEnd() || ! isNameChar (*pos))
            return false;

        while (! atEnd() && isNameChar (*pos))
            ++pos;

        for (;;)
        {
            skipSpaces();

            if (atEnd())
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (*pos == '>')
            {
                ++pos;
                return ++depth <= VeltraneXmlReader::maximumDepth;
            }

            if (! isNameChar (*pos))
                return false;

            while (! atEnd() && isNameChar (*pos))
                ++pos;

            skipSpaces();
            if (atEnd() || *pos != '=')
                return false;
            ++pos;

            skipSpaces();
            if (atEnd() || (*pos != '"' && *pos != '\''))
                return false;

            const char quote = *pos++;

            for (;;)
            {
                if (atEnd())
                    return false;

                if (*pos == quote)
                {
                    ++pos;
                    break;
                }

                if (*pos == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
        }
    }

    const char* pos;
    const char* end;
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
    return MarkupScanner (text, numBytes).run();
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseText (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes > maximumBytes)
        return {};

    // Like the framework's reader, the text ends at a zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);

    if (numBytes == 0 || ! isValidUtf8 (text, numBytes) || ! isSafeMarkup (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> VeltraneXmlReader::parseFile (const juce::File& file)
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
        return parseText (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8());
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);

    if (isValidUtf8 (text, numBytes))
        return parseText (text, numBytes);

    // Not UTF-8: a file saved in a single-byte encoding, read as Windows-1252 the way the
    // framework reads such text, so that its values still load.
    const auto decoded = decodeWindows1252 (text, numBytes);
    return parseText (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8());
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
