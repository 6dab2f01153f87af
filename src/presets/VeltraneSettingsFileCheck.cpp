/*
 * Decides whether the framework's settings file may be handed to the framework's reader, and moves
 * a damaged one aside. checkAtStart first removes the temporaries of interrupted saves.
 * problemWithFile then stats the file, reads at most maximumBytes and passes the bytes to
 * problemWithText. That function checks UTF-8 and markup bounds before the framework's parser sees
 * any text, then inspects each VALUE entry, above all filterState. A non-empty problem string
 * means the file is damaged: it is renamed to a stamped sibling and the outcome goes to stderr.
 * checkAtStart returns false only when that rename fails.
 */
#include "presets/VeltraneSettingsFileCheck.h"

#include "presets/VeltranePresetFiles.h"
#include "presets/VeltraneStateBlock.h"
#include "presets/VeltraneXmlReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
VeltraneXmlReader::MarkupLimits settingsLimits()
{
    // The same bounds apply to the whole document and again to each value that holds markup of its
    // own.
    VeltraneXmlReader::MarkupLimits limits;
    limits.maximumElements = VeltraneSettingsFileCheck::maximumElements;
    limits.maximumAttributes = VeltraneSettingsFileCheck::maximumAttributes;
    limits.maximumReferences = VeltraneSettingsFileCheck::maximumReferences;
    limits.maximumReferenceCost = VeltraneSettingsFileCheck::maximumReferenceCost;
    return limits;
}

/** Why markup is unsafe for the framework's parser, or an empty string. */
juce::String problemWithMarkup (const char* text, size_t numBytes)
{
    if (! VeltraneXmlReader::isValidUtf8 (text, numBytes))
        return "not UTF-8 text";

    // Runs only on valid UTF-8, so the markup scan never sees broken byte sequences.
    if (! VeltraneXmlReader::isSafeMarkup (text, numBytes, settingsLimits()))
        return "XML that is malformed, nested too deeply or too large";

    return {};
}

/** True when the framework's parser would read the text as XML: after white space, a '<'. */
bool looksLikeXml (const juce::String& value)
{
    // For example, "  <a/>" counts as markup, while "a<b" does not.
    return value.trimStart().startsWithChar ('<');
}
} // namespace

bool VeltraneSettingsFileCheck::isMemoryBlockText (const juce::String& text)
{
    if (text.isEmpty())
        return true;

    size_t size = 0;
    // The decoded size is not used; only the verdict matters.
    return VeltraneStateBlock::isBase64Text (text.toRawUTF8(), text.getNumBytesAsUTF8(), size);
}

juce::String VeltraneSettingsFileCheck::problemWithText (const char* text, size_t numBytes)
{
    if (numBytes > maximumBytes)
        return "larger than " + juce::String ((int) (maximumBytes >> 20)) + " MiB";

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        // The byte order mark is skipped before the zero-byte search, so it never counts as text.
        text += 3;
        numBytes -= 3;
    }

    // Like the framework's reader, the text ends at a zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);

    // Nothing to read and nothing to lose: the framework reads no settings from it.
    if (numBytes == 0)
        return {};

    const auto markupProblem = problemWithMarkup (text, numBytes);

    if (markupProblem.isNotEmpty())
        return markupProblem;

    // Parsed only after the bounds check, so the parser never gets deeply nested or oversized
    // markup.
    const auto document = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));

    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return "not a settings document";

    // Only direct VALUE children of the root are examined; other children are ignored.
    for (const auto* entry : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = entry->getStringAttribute ("name");

        // What the framework takes as the value: a child element (already checked as part of the
        // document), or else the attribute.
        if (entry->getFirstChildElement() != nullptr)
        {
            // filterState must be a memory block, which is never an element.
            if (name == "filterState")
                return "a filterState value that is no memory block";

            continue;
        }

        const auto value = entry->getStringAttribute ("val");

        if (name == "filterState" && ! isMemoryBlockText (value))
            return "a filterState value that is no memory block";

        if (looksLikeXml (value))
        {
            const auto valueProblem = problemWithMarkup (value.toRawUTF8(), value.getNumBytesAsUTF8());

            if (valueProblem.isNotEmpty())
                return "a value \"" + name.substring (0, 40) + "\" holding " + valueProblem;
        }
    }

    return {};
}

juce::String VeltraneSettingsFileCheck::problemWithFile (const juce::File& settingsFile)
{
    struct stat info;

    // stat follows links; a missing file gives no problem, since there is nothing to read.
    if (::stat (settingsFile.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    // A folder or a device in its place: the framework cannot read it as settings anyway.
    if (! S_ISREG (info.st_mode))
        return {};

    // The size is checked on stat before any reading, so an oversized file is never loaded.
    if ((size_t) info.st_size > maximumBytes)
        return "larger than " + juce::String ((int) (maximumBytes >> 20)) + " MiB";

    juce::MemoryBlock data;

    if (! VeltranePresetFiles::readRegularFile (settingsFile, maximumBytes, data))
    {
        // Gone meanwhile, or unreadable: the framework will read nothing either.
        return settingsFile.existsAsFile() && (size_t) settingsFile.getSize() > maximumBytes
                   ? "larger than " + juce::String ((int) (maximumBytes >> 20)) + " MiB"
                   : juce::String();
    }

    return problemWithText (static_cast<const char*> (data.getData()), data.getSize());
}

juce::File VeltraneSettingsFileCheck::damagedFileFor (const juce::File& settingsFile, juce::Time when)
{
    // The stamp comes from `when` to the second, and the same `when` is used for the temporaries'
    // age test.
    const auto base = settingsFile.getFileName() + ".damaged-" + when.formatted ("%Y%m%d-%H%M%S");
    auto candidate = settingsFile.getSiblingFile (base);

    // A taken name, even a dangling link, moves on to "-2", then "-3", and so on until a free name
    // turns up.
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = settingsFile.getSiblingFile (base + "-" + juce::String (n));

    return candidate;
}

bool VeltraneSettingsFileCheck::isTemporaryFileName (const juce::String& fileName, const juce::File& settingsFile)
{
    const auto prefix = settingsFile.getFileNameWithoutExtension() + "_temp";
    const auto suffix = settingsFile.getFileExtension();

    if (! fileName.startsWith (prefix) || ! fileName.endsWith (suffix))
        return false;

    const auto digits = fileName.substring (prefix.length(), fileName.length() - suffix.length());
    // With "app.settings", "app_temp3fa9.settings" passes, but "app_temp.settings" (no digits) and
    // "app_temp3FA9.settings" (upper case) do not.
    return digits.isNotEmpty() && digits.containsOnly ("0123456789abcdef");
}

int VeltraneSettingsFileCheck::removeStaleTemporaries (const juce::File& settingsFile, juce::Time now)
{
    const auto folder = settingsFile.getParentDirectory();
    const auto pattern = settingsFile.getFileNameWithoutExtension() + "_temp*" + settingsFile.getFileExtension();
    int removed = 0;

    // The wildcard only narrows the listing; isTemporaryFileName decides exactly.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, pattern, juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! isTemporaryFileName (file.getFileName(), settingsFile))
            continue;

        struct stat info;

        // lstat does not follow links, so only regular files are removed, never a link or its
        // target.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // A save under way in another instance takes milliseconds; this one is left over.
        if ((juce::int64) info.st_mtime > now.toMilliseconds() / 1000 - staleTemporaryAgeSeconds)
            continue;

        // A failed unlink is skipped without counting.
        if (::unlink (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }

    return removed;
}

bool VeltraneSettingsFileCheck::checkAtStart (const juce::File& settingsFile)
{
    const auto now = juce::Time::getCurrentTime();
    // Runs whether or not the settings file itself is damaged.
    removeStaleTemporaries (settingsFile, now);

    const auto problem = problemWithFile (settingsFile);

    if (problem.isEmpty())
        return true;

    const auto aside = damagedFileFor (settingsFile, now);

    const bool moved = ::rename (settingsFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
    // Saved at once, before anything else can overwrite errno.
    const int error = errno;

    if (moved)
    {
        std::fprintf (stderr,
            "Veltrane: the settings file %s is damaged (%s); it was moved to %s and Veltrane starts "
            "with default settings.\n",
            settingsFile.getFullPathName().toRawUTF8(),
            problem.toRawUTF8(),
            aside.getFullPathName().toRawUTF8());
        // The damaged file is out of the way, so start-up may go on; false below means it is still
        // in place.
        return true;
    }

    std::fprintf (stderr,
        "Veltrane: the settings file %s is damaged (%s) and could not be moved aside (%s); "
        "remove or rename it, then start Veltrane again.\n",
        settingsFile.getFullPathName().toRawUTF8(),
        problem.toRawUTF8(),
        std::strerror (error));
    return false;
}
