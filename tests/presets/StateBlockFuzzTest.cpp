/*
 * Feeds the processor's state restore 4000 blocks, a quarter of them random bytes and the rest
 * mutated copies of a valid saved state. After each one it checks that every parameter is finite
 * and in range and that the current-preset attribute never reaches the live tree. mutate works on
 * the block as a std::string and stacks byte flips, overwrites, cuts, spliced markup, forged
 * length fields, repeated stretches, replaced values and reshuffled PARAM elements. Afterwards it
 * usually rewrites the length field at bytes 4-7 to match, so most blocks get past the header into
 * the text.
 */
#include "PresetTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace PresetTestSupport;

namespace
{
/** Pieces of markup that mutations splice into a block, to reach the parser's corners. */
const char* const fragments[] = {
    "<",
    ">",
    "/>",
    "</",
    "<PARAM id=\"ratio\" value=\"nan\"/>",
    "<PARAM id=\"clip\" value=\"inf\"/>",
    "<a>",
    "</a>",
    "&",
    "&#",
    "&#x",
    "&#1;",
    "&lt;",
    ";",
    "\"",
    "'",
    "=",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "<?",
    "?>",
    "<!DOCTYPE a [<!ENTITY e \"x\">]>",
    "&e;",
    "\xff",
    "\xc0\xaf",
    "\xf0\x9f",
    "veltraneCurrentPreset=\"../../x\"",
    "id=\"wet\"",
    "value=\"1e39\"",
    "base64:value=\"AAAA\"",
};

// Value texts that replaceAValue writes: non-finite, beyond float range, denormal, signed zero,
// empty, with trailing junk, hex, a decimal comma, a leading space, character references, or an
// invalid UTF-8 byte.
const char* const valueTokens[] = {
    "nan",
    "-nan",
    "inf",
    "-inf",
    "1e39",
    "-1e39",
    "1e-45",
    "0",
    "-0",
    "",
    "garbage",
    "7.5junk",
    "99999",
    "-99999",
    "0x10",
    "1,5",
    " 3",
    "&#49;&#50;",
    "&lt;",
    "\xff",
};

/** Replaces the text of one randomly chosen value="..." attribute. */
void replaceAValue (std::string& block, juce::Random& random)
{
    std::vector<size_t> starts;
    // Searching again from at + 1 finds every occurrence. Adding 7 skips the characters of value="
    // so each entry points at the first character of the value.
    for (auto at = block.find ("value=\""); at != std::string::npos; at = block.find ("value=\"", at + 1))
        starts.push_back (at + 7);

    if (starts.empty())
        return;

    // nextInt (n) returns 0 to n - 1, so the index stays inside starts.
    const auto start = starts[(size_t) random.nextInt ((int) starts.size())];
    const auto end = block.find ('"', start);

    // If an earlier mutation removed the closing quote, nothing is replaced. For value="nan",
    // start is at the n and end at the following quote, so exactly three characters are swapped.
    if (end != std::string::npos)
        block.replace (start, end - start, valueTokens[random.nextInt ((int) std::size (valueTokens))]);
}

/** Copies, moves or drops one element "<PARAM .../>". */
void reshuffleAnElement (std::string& block, juce::Random& random)
{
    std::vector<std::pair<size_t, size_t>> elements;
    // Each element runs from "<PARAM" to the first "/>" after it, a length of end + 2 - at. An
    // opening without any later "/>" is skipped, and spans may overlap once a "/>" has been
    // damaged.
    for (auto at = block.find ("<PARAM"); at != std::string::npos; at = block.find ("<PARAM", at + 1))
        if (const auto end = block.find ("/>", at); end != std::string::npos)
            elements.emplace_back (at, end + 2 - at);

    if (elements.empty())
        return;

    const auto chosen = elements[(size_t) random.nextInt ((int) elements.size())];
    const auto element = block.substr (chosen.first, chosen.second);
    // The target is the start of a randomly chosen element, possibly the chosen one itself, taken
    // from positions before any edit.
    const auto target = elements[(size_t) random.nextInt ((int) elements.size())].first;

    switch (random.nextInt (3))
    {
        case 0:
            block.insert (target, element);
            break;
        case 1:
            block.erase (chosen.first, chosen.second);
            break;
        default:
            block.erase (chosen.first, chosen.second);
            // After the erase, positions behind the element move left by its length, so target can
            // lie beyond the new end. std::string::insert throws for a position past size(), so
            // the clamp keeps the move in range.
            block.insert (juce::jmin (target, block.size()), element);
            break;
    }
}

juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    // The copy includes the header and the trailing zero, so every mutation can hit those bytes as
    // well as the text.
    std::string block (static_cast<const char*> (original.getData()), original.getSize());
    bool lengthChosen = false;
    const int numMutations = 1 + random.nextInt (3);

    for (int m = 0; m < numMutations; ++m)
    {
        // Recomputed each round because the previous mutation may have changed the length.
        const auto size = (int) block.size();

        switch (random.nextInt (9))
        {
            case 0: // flip bits of a few bytes
                if (size > 0)
                    for (int i = random.nextInt (4) + 1; --i >= 0;)
                        block[(size_t) random.nextInt (size)] ^= (char) (1 << random.nextInt (8));
                break;

            case 1: // overwrite bytes with random values
                if (size > 0)
                    for (int i = random.nextInt (8) + 1; --i >= 0;)
                        block[(size_t) random.nextInt (size)] = (char) random.nextInt (256);
                break;

            case 2: // cut the block short
                // nextInt (jmax (1, size)) gives 0 to size - 1, so a non-empty block always gets
                // shorter and an empty one stays empty.
                block.resize ((size_t) random.nextInt (juce::jmax (1, size)));
                break;

            case 3: // remove a stretch
                if (size > 2)
                {
                    // start is 0 to size - 2 and the erased count is below size - start, so the
                    // last byte always survives.
                    const int start = random.nextInt (size - 1);
                    block.erase ((size_t) start, (size_t) random.nextInt (size - start));
                }
                break;

            case 4: // splice in a fragment
                // size + 1 positions, so the fragment can also be appended at the very end.
                block.insert ((size_t) random.nextInt (size + 1), fragments[random.nextInt ((int) std::size (fragments))]);
                break;

            case 5: // a new length field
                if (size >= 8)
                {
                    // Candidates are zero, one, the true text length size - 9, the whole size,
                    // values around the sign bit of a 32-bit int, and one random value. With size
                    // 8, size - 9 wraps to 0xffffffff.
                    const juce::uint32 lengths[] = { 0u, 1u, (juce::uint32) size - 9, (juce::uint32) size, 0x7fffffffu, 0x80000000u, 0xffffffffu, (juce::uint32) random.nextInt() };
                    // Stored little-endian, the order in which the layout test reads the field.
                    const auto length = juce::ByteOrder::swapIfBigEndian (lengths[random.nextInt ((int) std::size (lengths))]);
                    std::memcpy (&block[4], &length, 4);
                    // Stops the fix-up after the loop from overwriting the forged value.
                    lengthChosen = true;
                }
                break;

            case 6: // repeat a stretch, deepening any nesting in it
                if (size > 10)
                {
                    // Starting at byte 8 leaves the header alone. start is 8 to size - 2 and
                    // length 1 to jmin (40, size - start), so the stretch lies inside the block;
                    // up to 49 copies are inserted at start.
                    const int start = 8 + random.nextInt (size - 9);
                    const int length = 1 + random.nextInt (juce::jmin (40, size - start));
                    const auto stretch = block.substr ((size_t) start, (size_t) length);
                    for (int i = random.nextInt (50); --i >= 0;)
                        block.insert ((size_t) start, stretch);
                }
                break;

            case 7:
                replaceAValue (block, random);
                break;

            default:
                reshuffleAnElement (block, random);
                break;
        }
    }

    // Mostly keep the length field true to the text, so that the text itself is tested.
    if (! lengthChosen && block.size() >= 9 && random.nextInt (4) != 0)
    {
        // The text is everything between the 8-byte header and the trailing zero, so a 100-byte
        // block gets 91. nextInt (4) != 0 skips this fix-up one time in four.
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.size() - 9);
        std::memcpy (&block[4], &length, 4);
    }

    return juce::MemoryBlock (block.data(), block.size());
}

juce::MemoryBlock randomBlock (juce::Random& random)
{
    // 0 to 299 bytes, so empty and header-only blocks occur.
    juce::MemoryBlock block ((size_t) random.nextInt (300));
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) random.nextInt (256);

    // Often with the right magic number, so that the length and the text are reached.
    if (block.getSize() >= 4 && random.nextBool())
        static_cast<juce::uint32*> (block.getData())[0] = juce::ByteOrder::swapIfBigEndian (0x21324356u);

    return block;
}
} // namespace

class StateBlockFuzz : public PresetFolderTest
{
};

TEST_F (StateBlockFuzz, RandomAndMutatedBlocksNeverBreakTheState)
{
    // Unusual values plus a named save give a seed block that carries both non-default values and
    // a preset name.
    VeltraneAudioProcessor source;
    setUnusualValues (source);
    source.presetManager.savePreset ("Fuzz/Seed");
    const auto valid = stateOf (source);
    const auto expected = allValues (source);

    VeltraneAudioProcessor processor;
    // A fixed seed makes each run see the same blocks, so a reported iteration number can be
    // reproduced.
    juce::Random random (20240611);
    int restoredAny = 0;

    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        const auto block = (iteration % 4 == 0) ? randomBlock (random) : mutate (valid, random);
        // A sentinel name: any restore that gets as far as setting the name overwrites it, which
        // is what restoredAny counts.
        processor.presetManager.currentPresetName = "<not restored>";

        processor.setStateInformation (block.getData(), (int) block.getSize());

        // ASSERT stops at the first failing block and reports its iteration.
        ASSERT_TRUE (allValuesFiniteAndInRange (processor)) << "iteration " << iteration;
        ASSERT_FALSE (processor.parameterTree.state.hasProperty ("veltraneCurrentPreset")) << "iteration " << iteration;
        restoredAny += processor.presetManager.currentPresetName != "<not restored>" ? 1 : 0;

        // Whatever came in, the state written now restores to the same values.
        if (iteration % 100 == 0)
        {
            VeltraneAudioProcessor copy;
            restore (copy, stateOf (processor));
            ASSERT_TRUE (sameValues (allValues (copy), allValues (processor))) << "iteration " << iteration;
        }
    }
    // The mutations reached the restoring path, not only the refusals.
    EXPECT_GT (restoredAny, 300);

    // After all the bad input, the seed block must still give exactly the seed values and name
    // with nothing modified, so no fuzzed state lingers into a later restore.
    restore (processor, valid);
    EXPECT_TRUE (sameValues (allValues (processor), expected));
    EXPECT_EQ (processor.presetManager.currentPresetName, "Fuzz/Seed");
    EXPECT_FALSE (processor.presetManager.isDirty());
}
