#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    File-system rules for preset files: which names may address a file, where that file is, how it is
    written and read.

    A preset name is a relative path below the presets folder, "/" between folder names. Names that
    would reach outside the folder are refused, and so is any name whose location, with symbolic
    links followed, does not lie strictly inside the folder's real path. Files are replaced
    atomically (a temporary file in the same folder, flushed to disk, then renamed over the target),
    so a crash mid-write never leaves a truncated preset, and a symbolic link in the target's place is
    replaced rather than written through.

    Stateless; called on the message thread by the preset manager (any thread would do).
*/
class VeltranePresetFiles
{
public:
    /** Longest file name the file system takes for one folder or file name, in UTF-8 bytes. */
    static constexpr size_t maximumComponentBytes = 255;

    /** Longest full path accepted, in UTF-8 bytes. */
    static constexpr size_t maximumPathBytes = 4095;

    /** The file name ending of a preset file. */
    static constexpr const char* fileEnding = ".xml";

    /** The lexical part of the name rules. A name is refused when it is empty, starts with "/" or
        "~", contains a backslash, a control character (U+0000 to U+001F, U+007F to U+009F) or a
        code point that is not a Unicode scalar value, has an empty, "." or ".." path component
        (so no leading, doubled or trailing "/"), or has a component longer than the file system
        allows once the file name ending is added.
    */
    static bool isWellFormedName (const juce::String& name);

    /** The file for a name below folder (the folder's child path name + fileEnding), or juce::File()
        when the name is not well formed, the folder does not exist, or the location does not
        resolve strictly inside the folder: every existing path component is checked with symbolic
        links followed, and a dangling link refuses the name.
    */
    static juce::File resolveInside (const juce::File& folder, const juce::String& name);

    /** The real path of an existing folder or file, symbolic links resolved; empty when it does
        not exist or cannot be resolved.
    */
    static juce::String realPathOf (const juce::File& file);

    /** The check of resolveInside for a file that a search below the folder found without following
        links to folders (so every folder on its way is a real folder): the name is well formed and
        the file, when it is itself a symbolic link, resolves strictly inside the folder, whose real
        path is given. Cheaper than resolveInside, for listing many files.
    */
    static bool isUsableFoundFile (const juce::String& folderRealPath, const juce::File& file, const juce::String& name);

    /** Replaces target with the bytes: writes a new temporary file next to it (exclusive creation,
        hidden, not ending in fileEnding), flushes it to disk, and renames it over target. On any
        failure the temporary file is removed, target is left as it was, and the result is false.
    */
    static bool writeAtomically (const juce::File& target, const void* data, size_t numBytes);

    /** True for the name writeAtomically gives its temporary files: ".veltrane-", 1 to 16
        lower-case hexadecimal digits, ".tmp". */
    static bool isTemporaryFileName (const juce::String& fileName);

    /** Temporary files older than this are left over from a write that never finished (a write
        takes milliseconds). */
    static constexpr int staleTemporaryAgeSeconds = 120;

    /** Removes file when it is a temporary file of writeAtomically (by its name; a regular file,
        not a link) last modified more than staleTemporaryAgeSeconds before now. True when removed.
    */
    static bool removeIfStaleTemporary (const juce::File& file, juce::Time now);

    /** Reads a regular file of at most maxBytes into result. False for a missing file, a folder,
        a device or pipe, a larger file, or a read error.
    */
    static bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& result);
};
