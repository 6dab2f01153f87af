/*
 * Tests the processor's saved state block and its restore. The layout of header, length field,
 * single-line XML text and trailing zero is checked first. Further tests check how the current
 * preset name is stored, mapped from older names, cut to length and restored. Others check that
 * only parameter values reach the live tree, the reference state and resaved preset files, and
 * that hostile, malformed, huge or deeply nested documents either restore to finite, in-range
 * values or change nothing. Tests build documents with paramsXml and documentWith, wrap them with
 * blockAround from the support header, and also cover consistency under a host thread and the
 * base64 decoder VeltraneStateBlock::fromBase64Text.
 */
#include "PresetTestSupport.h"

#include "presets/VeltraneStateBlock.h"
#include "presets/VeltranePresetFiles.h"
#include "presets/VeltraneXmlReader.h"

#include <atomic>
#include <string>
#include <thread>

using namespace PresetTestSupport;

namespace
{
// Writes self-closing PARAM elements in the given order without escaping, so duplicates, markup
// and odd values pass through verbatim. For example, {{"ratio", "5"}} gives <PARAM id="ratio"
// value="5"/>.
juce::String paramsXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String text;
    for (const auto& [id, value] : values)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return text;
}

juce::String documentWith (const juce::String& children, const juce::String& name = "Mine")
{
    // The declaration and the space before the root match the text the layout test expects a saved
    // block to begin with. The name goes into the attribute unescaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Veltrane veltraneCurrentPreset=\"" + name + "\">"
           + children + "</Veltrane>";
}

/** What the block stores as the current preset name. */
juce::String storedName (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // Two distinct markers let tests tell unparseable XML and a missing attribute apart from the
    // empty name a modified preset is stored with.
    return xml == nullptr ? juce::String ("<no xml>") : xml->getStringAttribute ("veltraneCurrentPreset", "<none>");
}

/** A processor away from its defaults, on a factory preset with a modified control. */
void prepareModified (VeltraneAudioProcessor& processor)
{
    // Leaves the processor on a named preset and modified, so a test can see whether a restore
    // resets the name, the values and the modified mark.
    processor.presetManager.loadPreset ("Factory/02 Dual Gnarly Compression");
    setPlain (processor, "wet", 0.25f);
}
} // namespace

class StateBlock : public PresetFolderTest
{
};

TEST_F (StateBlock, HasTheFrameworksLayout)
{
    VeltraneAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    // These four bytes are the magic number read as a little-endian 32-bit value.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length counts only the text: total size minus the 8 header bytes and the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Veltrane veltraneCurrentPreset=\"Default\">"));
    // containsAnyOf tests each character on its own, so neither a carriage return nor a line feed
    // may appear.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The parameters added after the first fifteen are left out at their defaults.
    EXPECT_EQ (xml->getNumChildElements(), VeltraneParameters::numAlwaysStored);
    for (const auto* id : parameterIds)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        // A pointer comparison into VeltraneParameters::all: entries at index numAlwaysStored or
        // later must be absent at their defaults, earlier ones present with the live value.
        if (VeltraneParameters::find (id) >= &VeltraneParameters::all[VeltraneParameters::numAlwaysStored])
        {
            EXPECT_EQ (child, nullptr) << id;
            continue;
        }
        ASSERT_NE (child, nullptr) << id;
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), plain (processor, id)) << id;
    }

    // The attribute lives in the block only.
    EXPECT_FALSE (processor.parameterTree.state.hasProperty ("veltraneCurrentPreset"));
}

TEST_F (StateBlock, AFreshStateRestoresAsDefault)
{
    VeltraneAudioProcessor saved;
    // A fresh processor stores the name "Default".
    const auto block = stateOf (saved);
    EXPECT_EQ (storedName (block), "Default");

    VeltraneAudioProcessor restored;
    prepareModified (restored);
    // Restoring into a processor that is modified on another preset must reset all three: name,
    // values and the modified mark.
    restore (restored, block);

    EXPECT_EQ (restored.presetManager.currentPresetName, "Default");
    EXPECT_TRUE (sameValues (allValues (restored), allValues (saved)));
    EXPECT_FALSE (restored.presetManager.isDirty());
    EXPECT_FALSE (restored.parameterTree.state.hasProperty ("veltraneCurrentPreset"));
}

TEST_F (StateBlock, AModifiedPresetIsStoredWithoutNameAndComesBackAsDefault)
{
    VeltraneAudioProcessor saved;
    saved.presetManager.loadPreset ("Factory/06 Keep the Peaks");
    // An unmodified preset is stored under its full name.
    EXPECT_EQ (storedName (stateOf (saved)), "Factory/06 Keep the Peaks");

    setPlain (saved, "threshold", -40.0f);
    const auto block = stateOf (saved);
    // Once a value differs from the preset, the stored name is empty.
    EXPECT_EQ (storedName (block), "");

    VeltraneAudioProcessor restored;
    restore (restored, block);
    EXPECT_EQ (restored.presetManager.currentPresetName, "Default");
    EXPECT_FLOAT_EQ (plain (restored, "threshold"), -40.0f);
    EXPECT_TRUE (sameValues (allValues (restored), allValues (saved)));
    EXPECT_FALSE (restored.presetManager.isDirty());

    // Saved again untouched, the restored state gives the very same block, as hosts expect.
    EXPECT_EQ (stateOf (restored), block);

    // Moving a control away and back keeps it unnamed; resetting or loading names it again.
    setPlain (restored, "wet", 0.5f);
    // Setting wet back to the saved value gives the identical block, so "modified" is judged by
    // the values, not by whether a control was ever touched.
    setPlain (restored, "wet", plain (saved, "wet"));
    EXPECT_EQ (stateOf (restored), block);
    // initialise sets the name back to "Default" in the next block.
    restored.presetManager.initialise();
    EXPECT_EQ (storedName (stateOf (restored)), "Default");

    VeltraneAudioProcessor reloaded;
    restore (reloaded, block);
    reloaded.presetManager.loadPreset ("Factory/03 Single Vocal Leveller");
    EXPECT_EQ (storedName (stateOf (reloaded)), "Factory/03 Single Vocal Leveller");
}

TEST_F (StateBlock, EveryValueAndTheNameSurviveARoundTrip)
{
    VeltraneAudioProcessor saved;
    setUnusualValues (saved);
    saved.presetManager.savePreset ("Mix/Everything");
    const auto block = stateOf (saved);

    VeltraneAudioProcessor restored;
    restore (restored, block);
    EXPECT_TRUE (sameValues (allValues (restored), allValues (saved)));
    EXPECT_EQ (restored.presetManager.currentPresetName, "Mix/Everything");
    EXPECT_FALSE (restored.presetManager.isDirty());
    EXPECT_EQ (stateOf (restored), block);
}

TEST_F (StateBlock, NamesOfEarlierReleasesAreMapped)
{
    // Each pair is a stored name and the name expected after restore. Matching is by exact text,
    // so "hard limiter" in lower case is kept unmapped, and an empty name becomes "Default".
    const std::pair<const char*, const char*> cases[] = {
        { "Hard limiter", "Factory/08 Hard limiter" },
        { "Factory/07 Add the Peas", "Factory/07 Add the Peaks" },
        { "Soft-knee Dual Band Compression", "Factory/09 Soft-knee Dual Band Compression" },
        { "Factory/07 Add the Peaks", "Factory/07 Add the Peaks" },
        { "hard limiter", "hard limiter" },
        // A user name whose file is gone is kept all the same.
        { "Gone/Missing", "Gone/Missing" },
        { "", "Default" },
    };

    for (const auto& [stored, current] : cases)
    {
        VeltraneAudioProcessor processor;
        restore (processor, blockAround (documentWith (paramsXml ({ { "ratio", "5" } }), stored)));
        EXPECT_EQ (processor.presetManager.currentPresetName, current) << stored;
        EXPECT_FLOAT_EQ (plain (processor, "ratio"), 5.0f);
        EXPECT_FALSE (processor.presetManager.isDirty());
    }

    // A block without the attribute restores as "Default".
    VeltraneAudioProcessor processor;
    // The root here has no name attribute at all, as opposed to an empty one.
    restore (processor, blockAround ("<Veltrane>" + paramsXml ({ { "ratio", "5" } }) + "</Veltrane>"));
    EXPECT_EQ (processor.presetManager.currentPresetName, "Default");
}

TEST_F (StateBlock, MissingParametersTakeTheirDefaults)
{
    VeltraneAudioProcessor processor;
    setUnusualValues (processor);
    // Only two parameters are present; every other one must go back to its default, not keep its
    // unusual value.
    restore (processor, blockAround (documentWith (paramsXml ({ { "ratio", "10" }, { "threshold", "-30" } }))));

    VeltraneAudioProcessor fresh;
    for (const auto* id : parameterIds)
    {
        const juce::String name (id);
        // The expected value of each other parameter is read from a fresh processor rather than
        // written out.
        const float expected = name == "ratio" ? 10.0f : name == "threshold" ? -30.0f
                                                                             : plain (fresh, id);
        EXPECT_FLOAT_EQ (plain (processor, id), expected) << id;
    }

    // The live tree is complete again: one child with a value per parameter.
    const auto& state = processor.parameterTree.state;
    // The live tree is rebuilt with one child per parameter even though the block held two.
    EXPECT_EQ (state.getNumChildren(), VeltraneParameters::numParameters);
    for (const auto* id : parameterIds)
        EXPECT_TRUE (state.getChildWithProperty ("id", juce::String (id)).hasProperty ("value")) << id;

    // "Mine" is documentWith's default name, read from the block.
    EXPECT_EQ (processor.presetManager.currentPresetName, "Mine");
    EXPECT_FALSE (processor.presetManager.isDirty());
}

TEST_F (StateBlock, AcceptsAnyRootNameAndKeepsOnlyTheParameters)
{
    VeltraneAudioProcessor processor;
    // An unknown root name, an extra attribute, an unknown child element and loose text all
    // accompany a single parameter.
    restore (processor, blockAround ("<Something veltraneCurrentPreset=\"X\" extra=\"1\">" + paramsXml ({ { "knee", "20" } }) + "<NOTES text=\"dropped\"/>some text</Something>"));

    EXPECT_FLOAT_EQ (plain (processor, "knee"), 20.0f);
    EXPECT_EQ (processor.presetManager.currentPresetName, "X");

    // Nothing of the block but the parameters reaches the live tree: it is the tree a preset load
    // of the same values builds.
    const auto& state = processor.parameterTree.state;
    // The live tree keeps the processor's own root type and carries no properties, whatever the
    // block's root was called or carried.
    EXPECT_TRUE (state.hasType ("Veltrane"));
    EXPECT_EQ (state.getNumProperties(), 0);
    EXPECT_FALSE (state.getChildWithName ("NOTES").isValid());
    EXPECT_EQ (state.getNumChildren(), VeltraneParameters::numParameters);
}

TEST_F (StateBlock, WhatAHostileDocumentCarriesBesideTheParametersIsNeverSavedAgain)
{
    // Attributes and children that Veltrane does not use, in every place of a block and of a
    // preset file; the values themselves are those of a clean document.
    VeltraneAudioProcessor clean;
    setPlain (clean, "ratio", 6.0f);
    setPlain (clean, "wet", 0.5f);
    clean.presetManager.savePreset ("Clean");
    const auto cleanFile = textOf (presetFile ("Clean"));
    const auto cleanXml = juce::parseXML (cleanFile);
    ASSERT_NE (cleanXml, nullptr);

    juce::String hostile ("<Veltrane junk=\"1\" veltraneCurrentPreset=\"Clean\" more=\"2\"><!-- note -->text");
    // Each clean PARAM is repeated with extra attributes around its id and value, a nested child,
    // and a following EXTRA element whose id names no parameter.
    for (auto* child : cleanXml->getChildIterator())
        hostile << "<PARAM junk=\"x\" id=\"" << child->getStringAttribute ("id") << "\" other=\"y\" value=\""
                << child->getStringAttribute ("value") << "\"><DEEPER a=\"b\"/></PARAM><EXTRA id=\"nothing\"/>";
    hostile << "<OTHER/></Veltrane>";

    VeltraneAudioProcessor restored;
    restore (restored, blockAround (hostile));
    VeltraneAudioProcessor reference;
    reference.presetManager.loadPreset ("Clean");
    // Whole blocks are compared, so any leftover attribute or child would show up as a byte
    // difference.
    EXPECT_EQ (stateOf (restored), stateOf (reference));

    presetFile ("Hostile").replaceWithText (hostile);
    VeltraneAudioProcessor loader;
    loader.presetManager.loadPreset ("Hostile");
    EXPECT_EQ (loader.presetManager.currentPresetName, "Hostile");
    loader.presetManager.savePreset ("Resaved");
    // Resaving the preset file loaded from the hostile text gives exactly the text of the clean
    // file.
    EXPECT_EQ (textOf (presetFile ("Resaved")), cleanFile);

    // Text after a number is not kept either: the number is.
    VeltraneAudioProcessor trailing;
    restore (trailing, blockAround (documentWith (paramsXml ({ { "ratio", "7.5junk" } }))));
    EXPECT_FLOAT_EQ (plain (trailing, "ratio"), 7.5f);
    // The block is parsed back to check that the junk after "7.5" has not been written out again.
    const auto saved = juce::AudioProcessor::getXmlFromBinary (stateOf (trailing).getData(), (int) stateOf (trailing).getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->toString().contains ("junk"));
}

TEST_F (StateBlock, AnEncodedAttributeWithANegativeSizeIsIgnored)
{
    // The framework decodes attributes named "base64:..." as memory blocks and trusts their size
    // prefix: "-1." asks for (size_t) -1 bytes, and the process aborts.
    VeltraneAudioProcessor processor;
    // Alongside the encoded attribute, knee also has an ordinary value attribute, which is still
    // read, and ratio is read normally.
    restore (processor, blockAround (documentWith (paramsXml ({ { "ratio", "5" } }) + "<PARAM id=\"knee\" value=\"3\" base64:value=\"-1.AAAA\"/>")));
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 5.0f);
    EXPECT_FLOAT_EQ (plain (processor, "knee"), 3.0f);

    // The same holds for preset files: encoded attributes on the root and on an unknown child do
    // not stop the load.
    presetFile ("Encoded").replaceWithText ("<Veltrane base64:x=\"-1.A\">" + paramsXml ({ { "ratio", "8" } }) + "<A base64:y=\"-1.\"/></Veltrane>");
    processor.presetManager.loadPreset ("Encoded");
    EXPECT_EQ (processor.presetManager.currentPresetName, "Encoded");
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 8.0f);
}

TEST_F (StateBlock, ARestoredNameIsCutToTheLongestPresetName)
{
    struct Case
    {
        const char* label;
        juce::String name;
    };
    const auto snowman = juce::String::fromUTF8 ("\xe2\x98\x83"); // three bytes in UTF-8
    // 100000 ASCII bytes; 2000 three-byte characters, 6000 bytes; and a name of exactly
    // maximumPathBytes, which must be kept whole.
    const Case cases[] = {
        { "ASCII", juce::String::repeatedString ("n", 100000) },
        { "three-byte characters across the limit", juce::String::repeatedString (snowman, 2000) },
        { "exactly at the limit", juce::String::repeatedString ("a", (int) VeltranePresetFiles::maximumPathBytes) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        VeltraneAudioProcessor processor;
        juce::ValueTree tree ("Veltrane");
        tree.setProperty ("veltraneCurrentPreset", c.name, nullptr);
        juce::MemoryBlock block;
        // The block comes from the framework's own copyXmlToBinary, so the long attribute is
        // escaped and framed the way a real block would be.
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        restore (processor, block);

        const auto restored = processor.presetManager.currentPresetName;
        // The cut keeps whole characters: the result is a prefix of the name and at most 2 bytes
        // short of the limit, because a three-byte character that does not fit whole is dropped.
        EXPECT_LE (restored.getNumBytesAsUTF8(), VeltranePresetFiles::maximumPathBytes);
        EXPECT_GT (restored.getNumBytesAsUTF8(), VeltranePresetFiles::maximumPathBytes - 3);
        EXPECT_TRUE (c.name.startsWith (restored));
        // The next saved block stays within the limit as well.
        EXPECT_LE (storedName (stateOf (processor)).getNumBytesAsUTF8(), VeltranePresetFiles::maximumPathBytes);
    }
}

// Reading used to take time growing with the square of the number of attributes (60,000 took
// 22 s, 150,000 took two minutes). Such documents now read in milliseconds; the bound leaves a
// margin of a hundred times for a slow machine under load.
TEST_F (StateBlock, DocumentsWithVeryManyAttributesOrElementsReadQuickly)
{
    // Every document must fit VeltraneXmlReader::maximumBytes, so the test times reading rather
    // than a refusal on size.
    const auto underLimit = [] (juce::String text)
    {
        EXPECT_LE (text.getNumBytesAsUTF8(), VeltraneXmlReader::maximumBytes);
        return text;
    };

    // Built as standard strings: appending to a juce::String copies it every time.
    std::string manyRootAttributes ("<Veltrane");
    // Attribute names count down from a999999 and are all distinct.
    for (int i = 0; manyRootAttributes.size() < 1000000; ++i)
        manyRootAttributes += " a" + std::to_string (999999 - i) + "=''";
    manyRootAttributes += "><PARAM id='ratio' value='9'/></Veltrane>";

    std::string sameAttribute ("<Veltrane><PARAM id='ratio' value='9'");
    while (sameAttribute.size() < 1000000)
        sameAttribute += " value=''";
    sameAttribute += "/></Veltrane>";

    std::string manyChildren ("<Veltrane>");
    for (int i = 0; manyChildren.size() < 1000000; ++i)
        manyChildren += std::string ("<PARAM id='ratio' value='") + (i % 2 == 0 ? "9" : "8") + "'/><x/>";
    manyChildren += "<PARAM id='ratio' value='9'/></Veltrane>";

    // The framework's parser copies an attribute's text once for every reference in it.
    std::string manyReferences ("<Veltrane veltraneCurrentPreset='");
    // About half a megabyte of &amp; references in the name attribute, then &lt; references in the
    // knee value up to about a million bytes.
    while (manyReferences.size() < 500000)
        manyReferences += "&amp;";
    manyReferences += "'><PARAM id='ratio' value='9' other='x'/><PARAM id='knee' value='";
    while (manyReferences.size() < 1000000)
        manyReferences += "&lt;";
    manyReferences += "'/></Veltrane>";

    for (const auto* text : { &manyRootAttributes, &sameAttribute, &manyChildren, &manyReferences })
    {
        const auto document = underLimit (juce::String::fromUTF8 (text->data(), (int) text->size()));
        VeltraneAudioProcessor processor;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        restore (processor, blockAround (document));
        const auto restoreMs = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_FLOAT_EQ (plain (processor, "ratio"), 9.0f);

        presetFile ("Large").replaceWithText (document);
        // Ratio is moved to 2 first, so the preset load is seen to set 9 again.
        setPlain (processor, "ratio", 2.0f);
        const auto loadStarted = juce::Time::getMillisecondCounterHiRes();
        processor.presetManager.loadPreset ("Large");
        const auto loadMs = juce::Time::getMillisecondCounterHiRes() - loadStarted;
        EXPECT_FLOAT_EQ (plain (processor, "ratio"), 9.0f);

        // Each read path gets its own 10-second bound.
        EXPECT_LT (restoreMs, 10000.0);
        EXPECT_LT (loadMs, 10000.0);
    }
}

TEST_F (StateBlock, BadBlocksChangeNothing)
{
    VeltraneAudioProcessor processor;
    prepareModified (processor);
    const auto values = allValues (processor);
    // A copy of the reference state, to show later that failed restores leave it untouched.
    const auto reference = processor.presetManager.referenceState.createCopy();

    const auto good = stateOf (processor);
    // The text of a good block: from byte 8, without the header and the trailing zero.
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);

    // 200000 unclosed levels of nesting.
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back ("empty", juce::MemoryBlock());
    // A whole header and no text.
    cases.emplace_back ("eight bytes", juce::MemoryBlock (good.getData(), 8));
    {
        auto block = good;
        // Only the first magic byte is changed.
        static_cast<char*> (block.getData())[0] = 0x57;
        cases.emplace_back ("wrong magic", block);
    }
    cases.emplace_back ("length zero", blockAround (goodText, 0));
    // 0x80000000 is negative as a signed 32-bit length.
    cases.emplace_back ("length negative", blockAround (goodText, 0x80000000LL));
    cases.emplace_back ("not XML", blockAround ("this is not XML at all"));
    // The length field still claims the full text, but only half the bytes are present.
    cases.emplace_back ("cut short with the full length", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    cases.emplace_back ("unclosed root", blockAround ("<Veltrane>" + paramsXml ({ { "ratio", "5" } })));
    {
        auto block = good;
        // A single byte that is invalid in UTF-8, placed inside the text.
        static_cast<juce::uint8*> (block.getData())[60] = 0xff;
        cases.emplace_back ("not UTF-8", block);
    }
    // An overlong two-byte encoding of a single-byte character.
    cases.emplace_back ("overlong UTF-8", blockAround (juce::String ("<Veltrane a=\"") + juce::String::fromUTF8 ("\xc0\xaf") + "\"/>"));
    cases.emplace_back ("document type with entities",
        blockAround ("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"<PARAM id='ratio' value='5'/>\">]><r>&a;</r>"));
    cases.emplace_back ("unknown entity", blockAround ("<r>&<PARAM id='ratio' value='5'/>;</r>"));
    cases.emplace_back ("deep nesting", blockAround ("<Veltrane>" + deep));
    // A valid document padded with a mebibyte of spaces.
    cases.emplace_back ("too much text", blockAround ("<Veltrane>" + paramsXml ({ { "ratio", "5" } }) + juce::String::repeatedString (" ", 1 << 20) + "</Veltrane>"));

    // The good block is readable, so the refusals below are not isReadable refusing everything.
    EXPECT_TRUE (VeltraneStateBlock::isReadable (good.getData(), (int) good.getSize()));
    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (VeltraneStateBlock::isReadable (block.getData(), (int) block.getSize()));
        restore (processor, block);
        EXPECT_EQ (allValues (processor), values);
        EXPECT_EQ (processor.presetManager.currentPresetName, "Factory/02 Dual Gnarly Compression");
        EXPECT_TRUE (processor.presetManager.referenceState.isEquivalentTo (reference));
        // Still modified: a refused block does not even reset the modified mark.
        EXPECT_TRUE (processor.presetManager.isDirty());
    }

    // A null pointer with a non-zero size is refused as well.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (processor), values);
}

TEST_F (StateBlock, ALengthBeyondTheDataReadsWhatIsThere)
{
    VeltraneAudioProcessor saved;
    setUnusualValues (saved);
    auto block = stateOf (saved);
    // Element 1 of the 32-bit view is bytes 4 to 7, the length field, now far beyond the data.
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 5000000);

    VeltraneAudioProcessor restored;
    restore (restored, block);
    EXPECT_TRUE (sameValues (allValues (restored), allValues (saved)));
}

TEST_F (StateBlock, NestingUpToTheLimitIsAcceptedBeyondItRefused)
{
    const auto nested = [] (int depth)
    {
        // The root is level 1, so depth - 1 nested elements below it.
        juce::String open, close;
        // For depth d, the loop adds d - 1 levels of n, so nested (maximumDepth) reaches the limit
        // exactly.
        for (int i = 1; i < depth; ++i)
        {
            open << "<n>";
            close << "</n>";
        }
        return documentWith (paramsXml ({ { "ratio", "5" } }) + open + close);
    };

    VeltraneAudioProcessor processor;
    // One level beyond the limit: the whole block is refused and ratio keeps a fresh processor's
    // 3.
    restore (processor, blockAround (nested (VeltraneXmlReader::maximumDepth + 1)));
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 3.0f);

    restore (processor, blockAround (nested (VeltraneXmlReader::maximumDepth)));
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 5.0f);
}

TEST_F (StateBlock, HostileValuesEndUpFiniteAndInRange)
{
    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };

    // Non-finite text gives the parameter's default (ratio 3, crossover 220, threshold -18).
    // Finite text is clamped to the range, so 1e39 and 1e30 give ratio's top of 20 and -0.5 gives
    // wet 0. Text without a number ends at ratio's minimum of 1, like -1e39.
    const Case cases[] = {
        { "ratio", "nan", 3.0f },
        { "ratio", "NaN", 3.0f },
        { "ratio", "-nan", 3.0f },
        { "ratio", "inf", 3.0f },
        { "ratio", "-Infinity", 3.0f },
        { "ratio", "1e39", 20.0f },
        { "ratio", "-1e39", 1.0f },
        { "ratio", "1e30", 20.0f },
        { "ratio", "-1e30", 1.0f },
        { "ratio", "garbage", 1.0f },
        { "ratio", "", 1.0f },
        { "ratio", "7.5junk", 7.5f },
        { "crossover", "nan", 220.0f },
        { "crossover", "99999", 2000.0f },
        { "threshold", "-inf", -18.0f },
        { "mode", "nan", 0.0f },
        { "mode", "7", 1.0f },
        { "direction", "-3", 0.0f },
        { "clip", "nan", 1.0f },
        { "stereoLink", "1e300", 1.0f },
        { "wet", "-0.5", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = \"" + c.value + "\"");

        // Through a state block ...
        VeltraneAudioProcessor processor;
        // Unusual values first, so a value that merely stayed put cannot pass as a correct one.
        setUnusualValues (processor);
        restore (processor, blockAround (documentWith (paramsXml ({ { c.id, c.value } }))));
        EXPECT_TRUE (allValuesFiniteAndInRange (processor));
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.expected);

        // ... the live tree agrees, and so does the next block ...
        const auto child = processor.parameterTree.copyState().getChildWithProperty ("id", juce::String (c.id));
        EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), c.expected);
        VeltraneAudioProcessor again;
        restore (again, stateOf (processor));
        EXPECT_FLOAT_EQ (plain (again, c.id), c.expected);

        // ... and through a preset file.
        VeltraneAudioProcessor loader;
        setUnusualValues (loader);
        // The same hostile value written as a preset file with no name attribute.
        presetFile ("Hostile").replaceWithText ("<Veltrane>" + paramsXml ({ { c.id, c.value } }) + "</Veltrane>");
        loader.presetManager.loadPreset ("Hostile");
        EXPECT_EQ (loader.presetManager.currentPresetName, "Hostile");
        EXPECT_TRUE (allValuesFiniteAndInRange (loader));
        EXPECT_FLOAT_EQ (plain (loader, c.id), c.expected);
    }
}

TEST_F (StateBlock, DuplicatesAreReducedToWhatTheFrameworkReads)
{
    VeltraneAudioProcessor processor;
    // ratio appears twice, knee appears first as PARAM and later as an OTHER element, and wet has
    // two value attributes, the second one nan.
    restore (processor, blockAround (documentWith (paramsXml ({ { "ratio", "5" }, { "knee", "1" }, { "ratio", "7" } }) + "<OTHER id=\"knee\" value=\"2\"/>" + "<PARAM id=\"wet\" value=\"0.5\" value=\"nan\"/>")));

    // The last child of an id wins, whatever its type; the first of two attributes.
    EXPECT_FLOAT_EQ (plain (processor, "ratio"), 7.0f);
    EXPECT_FLOAT_EQ (plain (processor, "knee"), 2.0f);
    EXPECT_FLOAT_EQ (plain (processor, "wet"), 0.5f);

    const auto state = processor.parameterTree.copyState();
    EXPECT_EQ (state.getNumChildren(), VeltraneParameters::numParameters);
    const auto wet = state.getChildWithProperty ("id", "wet");
    // Only id and value remain on the wet child; the duplicate attribute is gone.
    EXPECT_EQ (wet.getNumProperties(), 2);

    VeltraneAudioProcessor again;
    restore (again, stateOf (processor));
    // Whatever the duplicates left behind saves and restores to the same values.
    EXPECT_TRUE (sameValues (allValues (again), allValues (processor)));
}

TEST_F (StateBlock, ThePresetAttributeNeverReachesTheLiveTreeOrPresetFiles)
{
    VeltraneAudioProcessor processor;
    // A preset file that carries a name attribute of its own.
    presetFile ("Carrier").replaceWithText ("<Veltrane veltraneCurrentPreset=\"Sneaky\">" + paramsXml ({ { "ratio", "4" } }) + "</Veltrane>");

    processor.presetManager.loadPreset ("Carrier");
    // A loaded preset is named after its file, not after any attribute inside it.
    EXPECT_EQ (processor.presetManager.currentPresetName, "Carrier");
    EXPECT_FALSE (processor.parameterTree.state.hasProperty ("veltraneCurrentPreset"));

    // A round trip through a block, which does carry the attribute, must not leave it in the tree
    // or the reference state either.
    restore (processor, stateOf (processor));
    EXPECT_FALSE (processor.parameterTree.state.hasProperty ("veltraneCurrentPreset"));
    EXPECT_FALSE (processor.presetManager.referenceState.hasProperty ("veltraneCurrentPreset"));

    processor.presetManager.savePreset ("Written");
    EXPECT_FALSE (textOf (presetFile ("Written")).contains ("veltraneCurrentPreset"));
    // Saving the preset leaves the processor unmodified.
    EXPECT_FALSE (processor.presetManager.isDirty());
}

// Plug-in hosts save and restore the state on threads of their own while the editor's timer reads
// the preset name and the modified mark on the message thread, and the user may load a preset
// while the host saves.
TEST_F (StateBlock, StateCallsOnAHostThreadAreNeverSeenHalfDone)
{
    const juce::String peaks ("Factory/06 Keep the Peaks"), limiter ("Factory/08 Hard limiter");

    VeltraneAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.loadPreset (peaks);
    const auto peaksBlock = stateOf (processor);
    presets.loadPreset (limiter);
    const auto limiterBlock = stateOf (processor);

    std::atomic<bool> hostDone { false };
    std::atomic<int> badBlocks { 0 };
    // The host thread alternates restoring the two presets and saving straight afterwards; every
    // saved block must name one of them.
    std::thread host ([&]
        {
            for (int i = 0; i < 1000; ++i)
            {
                const auto& block = (i % 2 == 0) ? peaksBlock : limiterBlock;
                processor.setStateInformation (block.getData(), (int) block.getSize());

                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                const auto name = storedName (saved);
                if (name != peaks && name != limiter)
                    ++badBlocks;
            }
            hostDone = true; });

    int reads = 0, halfDone = 0;
    while (! hostDone)
    {
        {
            // Under presetLock, the name and the modified mark must form a pair a finished call
            // could leave: one of the two presets, unmodified.
            const juce::ScopedLock sl (presets.presetLock);
            const auto name = presets.currentPresetName;
            if (presets.isDirty() || (name != peaks && name != limiter))
                ++halfDone;
        }

        // The user steps between the same two presets meanwhile.
        if (++reads % 16 == 0)
            presets.loadPreset (reads % 32 == 0 ? peaks : limiter);

        // Yielding gives the host thread time to run between reads.
        std::this_thread::yield();
    }
    host.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (halfDone, 0);
    EXPECT_EQ (badBlocks.load(), 0);
}

TEST_F (StateBlock, Base64TextOfARealBlockDecodesToIt)
{
    VeltraneAudioProcessor saved;
    setUnusualValues (saved);
    const auto block = stateOf (saved);
    // toBase64Encoding writes a decimal byte count, a dot, then the characters, the form the next
    // test splits at the first dot.
    const auto text = block.toBase64Encoding();

    // With and without the closing zero byte a host may count.
    for (const auto numBytes : { text.getNumBytesAsUTF8(), text.getNumBytesAsUTF8() + 1 })
    {
        juce::MemoryBlock decoded;
        // The count is given in bytes, not characters; the second round includes the zero byte
        // after the text.
        ASSERT_TRUE (VeltraneStateBlock::fromBase64Text (text.toRawUTF8(), numBytes, decoded));
        EXPECT_EQ (decoded, block);
    }
}

TEST_F (StateBlock, Base64TextThatCannotHoldABlockIsRefusedBeforeDecoding)
{
    VeltraneAudioProcessor processor;
    const auto good = stateOf (processor).toBase64Encoding();
    const auto characters = good.fromFirstOccurrenceOf (".", false, false);
    const auto size = good.upToFirstOccurrenceOf (".", false, false);
    // maximumBlockBytes in decimal, for the largest size the decoder will accept.
    const auto maximum = juce::String ((juce::uint64) VeltraneStateBlock::maximumBlockBytes);

    // Each text is refused on its form. A size of 8 cannot hold a header plus a trailing zero, and
    // the "/" of standard base64 and an "=" are outside the alphabet toBase64Encoding writes.
    const std::pair<const char*, juce::String> cases[] = {
        { "a negative size", "-1." + characters },
        { "minus one and nothing else", "-1." },
        { "a size with a sign", "+" + good },
        { "a size with a space", " " + good },
        { "a size beyond any block", juce::String ((juce::uint64) VeltraneStateBlock::maximumBlockBytes + 1) + "." + characters },
        { "a size of 2^64 - 1", "18446744073709551615." + characters },
        { "a size too large for an int", "4294967296." + characters },
        { "a size that holds no block", "8.AAAAAAAAAAA" },
        { "no size", "." + characters },
        { "no dot", size + characters },
        { "empty", "" },
        { "fewer characters than the size needs", size + "." + characters.dropLastCharacters (1) },
        { "more characters than the size needs", good + "A" },
        { "a character outside the alphabet", size + "." + characters.replaceSection (10, 1, "=") },
        { "standard base64 characters", size + "." + characters.replaceSection (10, 1, "/") },
        { "the largest size without characters", maximum + "." },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        // decoded starts with three bytes, so the test sees that a refusal empties it.
        juce::MemoryBlock decoded ((size_t) 3, true);
        EXPECT_FALSE (VeltraneStateBlock::fromBase64Text (text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded));
        EXPECT_EQ (decoded.getSize(), 0u);
    }

    juce::MemoryBlock decoded;
    // A null pointer is refused even with a non-zero count.
    EXPECT_FALSE (VeltraneStateBlock::fromBase64Text (nullptr, 10, decoded));
    // Text that ends at a zero byte before the size does is refused as well.
    const auto cut = good.toStdString();
    // A zero byte is placed at position 20 while the count still covers the whole text.
    EXPECT_FALSE (VeltraneStateBlock::fromBase64Text ((cut.substr (0, 20) + '\0' + cut.substr (20)).c_str(), cut.size() + 1, decoded));
}

TEST_F (StateBlock, Base64TextOfAnythingButABlockDecodesButIsNotReadable)
{
    // Decoding checks the form of the text only: what it holds is restore's to judge.
    juce::MemoryBlock junk;
    junk.append ("VC2!", 4);
    // Four length bytes, then 15 characters of text and a zero: 20 bytes that frame no XML.
    junk.append ("\x10\0\0\0this is not XML\0", 20);
    const auto text = junk.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (VeltraneStateBlock::fromBase64Text (text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded));
    EXPECT_EQ (decoded, junk);
    // Decoding succeeds on the form, but isReadable refuses the content.
    EXPECT_FALSE (VeltraneStateBlock::isReadable (decoded.getData(), (int) decoded.getSize()));
}
