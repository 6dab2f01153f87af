/*
 * Tests VeltraneXmlReader's markup check, UTF-8 check and its two parse entry points. Text written
 * by the framework's own XmlElement writer must parse back to an equivalent ValueTree, whatever
 * characters its properties hold and whichever of three text formats is used. isSafeMarkup must
 * pass ordinary XML forms and refuse DOCTYPE declarations, malformed or unknown entity and
 * character references, broken attributes, unterminated constructs and nesting deeper than
 * maximumDepth. isValidUtf8 is strict about overlong, cut-short, surrogate and out-of-range
 * sequences. parseText and parseFile differ on a leading byte order mark, and parseFile also
 * enforces maximumBytes.
 */
#include "PresetTestSupport.h"

#include "presets/VeltraneXmlReader.h"

#include <cstring>

namespace
{
// The length comes from strlen, so the text ends at its first zero byte.
bool safe (const char* text)
{
    return VeltraneXmlReader::isSafeMarkup (text, std::strlen (text));
}

bool utf8 (const char* bytes)
{
    return VeltraneXmlReader::isValidUtf8 (bytes, std::strlen (bytes));
}

/** A tree with awkward text everywhere the framework's writer may put text. */
juce::ValueTree awkwardTree()
{
    // The string holds every character XML must escape, tab, newline and carriage return, two
    // control characters, and UTF-8 characters of two, three and four bytes.
    juce::String awkward ("quote\" apos' lt< gt> amp& tab\t newline\n return\r ");
    awkward << juce::String::charToString (1) << juce::String::charToString (0x7f)
            << juce::String::fromUTF8 (" caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x8e\xb9 \xe4\xb8\xad");

    juce::ValueTree root ("Veltrane");
    root.setProperty ("veltraneCurrentPreset", awkward, nullptr);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "ratio", nullptr);
    child.setProperty ("value", 4.25, nullptr);
    child.setProperty ("note", awkward + awkward, nullptr);
    // A grandchild makes the writer escape text at a second level of nesting too.
    juce::ValueTree grandChild ("DEEPER");
    grandChild.setProperty ("text", awkward, nullptr);
    child.appendChild (grandChild, nullptr);
    root.appendChild (child, nullptr);
    return root;
}
} // namespace

TEST (XmlReader, AcceptsEverythingTheFrameworksWriterProduces)
{
    const auto tree = awkwardTree();
    const auto xml = tree.createXml();

    // These are the default format, the same on one line, and one without the XML header, so each
    // must be accepted.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat().withoutHeader() })
    {
        const auto text = xml->toString (format);
        // getNumBytesAsUTF8 excludes the terminating zero byte.
        const auto parsed = VeltraneXmlReader::parseText (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_TRUE (juce::ValueTree::fromXml (*parsed).isEquivalentTo (tree));
    }
}

TEST (XmlReader, AcceptsOrdinaryXmlConstructs)
{
    // The last two entries show that anything after the root element, even an unclosed tag, is not
    // checked, and that names may contain colons, dots, dashes and digits.
    const char* accepted[] = {
        "<a/>",
        "  <a></a>",
        "<?xml version=\"1.0\"?>\r\n<!-- comment --><?pi data?>\n<a b='1' c = \"2\"/>",
        "<a><![CDATA[ <not> &markup; ]]></a>",
        "<a>text &amp; &lt; &gt; &quot; &apos; &#65; &#x263A; &#X1F3B9;<!-- <b> --></a>",
        "<a x=\"&#10;&lt;b&gt;\"><b/><c></c></a>trailing ignored <d>",
        "<ns:a.b-c_1 d:e='f'></ns:a.b-c_1>",
    };

    for (const auto* text : accepted)
        EXPECT_TRUE (safe (text)) << text;
}

TEST (XmlReader, RefusesWhatCouldMisleadTheParser)
{
    juce::String deep;
    // This loop builds maximumDepth + 1 nested opening tags, one level more than allowed.
    for (int i = 0; i <= VeltraneXmlReader::maximumDepth; ++i)
        deep << "<a>";

    const juce::String refused[] = {
        "",
        "text only",
        "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
        "<a>&e;</a>",
        "<a>&<b><b>;</a>",
        "<a>& amp;</a>",
        "<a>&amp</a>",
        "<a>&#0;</a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#1234567890123;</a>",
        "<a>&#x123456789;</a>",
        "<a x=\"&#x\" y=\"><b><b><b>\"/>",
        "<a x=\"&#1\"/>",
        "<a x=y/>",
        "<a x/>",
        "<a x=\"1\" <!-- c --> />",
        "< a/>",
        "<a><!b></a>",
        "<a><!-- unterminated</a>",
        "<a><![CDATA[ unterminated</a>",
        "<a><?pi unterminated</a>",
        "<a></a",
        "<a>",
        "<a x=\"unterminated/>",
        deep,
    };

    for (const auto& text : refused)
        EXPECT_FALSE (safe (text.toRawUTF8())) << text.substring (0, 60);
}

TEST (XmlReader, ChecksUtf8Strictly)
{
    EXPECT_TRUE (utf8 ("plain ASCII"));
    // The last sequence is U+10FFFF, the highest code point, accepted; one step above it is
    // refused below.
    EXPECT_TRUE (utf8 ("caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf"));

    for (const char* bad : {
             "\x80", // continuation byte without a lead
             "\xc0\xaf", // overlong '/'
             "\xe0\x80\xaf", // overlong '/'
             "\xc3", // cut short
             "\xe2\x98", // cut short
             "\xed\xa0\x80", // surrogate
             "\xf4\x90\x80\x80", // above U+10FFFF
             "\xf5\x80\x80\x80", // lead byte that never occurs
             "\xff",
             "ok\xc3(", // lead followed by ASCII
         })
        EXPECT_FALSE (utf8 (bad)) << juce::String::toHexString (bad, (int) std::strlen (bad));
}

TEST (XmlReader, TextEndsAtAZeroByteAndAPresetFileMayStartWithAByteOrderMark)
{
    // sizeof counts the embedded zero and the terminator, but parsing stops at the first zero
    // byte, so only the element a is read.
    const char withZero[] = "<a x=\"1\"/>\0<b";
    const auto parsed = VeltraneXmlReader::parseText (withZero, sizeof (withZero));
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->hasTagName ("a"));

    // A zero length or a null pointer yields nullptr rather than an element.
    EXPECT_EQ (VeltraneXmlReader::parseText (withZero, 0), nullptr);
    EXPECT_EQ (VeltraneXmlReader::parseText (nullptr, 10), nullptr);

    const auto file = VeltraneTestEnvironment::homeFolder().getChildFile ("bom.xml");
    // Three byte-order-mark bytes plus "<a/>" make 7 bytes. parseFile accepts them, while
    // parseText refuses the same bytes.
    file.replaceWithData ("\xef\xbb\xbf<a/>", 7);
    EXPECT_NE (VeltraneXmlReader::parseFile (file), nullptr);
    EXPECT_EQ (VeltraneXmlReader::parseText ("\xef\xbb\xbf<a/>", 7), nullptr);

    // maximumBytes spaces plus the two tags exceed maximumBytes, so parseFile refuses the file.
    file.replaceWithText ("<a>" + juce::String::repeatedString (" ", (int) VeltraneXmlReader::maximumBytes) + "</a>");
    EXPECT_EQ (VeltraneXmlReader::parseFile (file), nullptr);
    file.deleteFile();
}
