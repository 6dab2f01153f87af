#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    Checks the standalone application's settings file before the framework reads it, and moves a
    damaged one aside.

    The framework reads the whole file into memory, parses it (and, when the settings are saved,
    every value that looks like XML) with its recursive parser, and decodes the processor's state
    from the value `filterState`, whose size prefix it trusts: a prefix of "-1" allocates
    (size_t) -1 bytes and aborts the application, deep nesting overflows the stack, a file of
    100 MB takes gigabytes, many values or attributes take minutes. Any of these would stop the
    application at every start until the user found and deleted the file.

    A settings file is accepted when it is a regular file of at most maximumBytes, UTF-8 text (a
    byte order mark allowed) that passes the XML reader's markup check (no document type, nesting
    at most VeltraneXmlReader::maximumDepth deep, at most maximumElements elements,
    maximumAttributes attributes, maximumReferences character references and no value whose
    references times its length pass maximumReferenceCost), whose root is "PROPERTIES", in which every value that the
    framework would parse as XML passes the same check, and whose `filterState` values, if any, are
    memory blocks as the framework writes them (see isMemoryBlockText). A missing file is fine.

    Stateless; called once at start, before the framework opens the settings.
*/
class VeltraneSettingsFileCheck
{
public:
    /** Largest settings file accepted. A real one holds a few kilobytes. */
    static constexpr size_t maximumBytes = 4u << 20;

    /** Most XML elements accepted in the file (a real one has fewer than twenty). */
    static constexpr int maximumElements = 4096;

    /** Most XML attributes accepted in the file, all elements together. */
    static constexpr int maximumAttributes = 8192;

    /** Most character references ("&amp;" and the like) accepted in the file, and in each value
        that holds XML. The framework writes every character outside ASCII as one (a device name in
        Cyrillic is a reference a letter), so a real file may hold hundreds or a few thousand.
    */
    static constexpr int maximumReferences = 65536;

    /** Largest product of one attribute value's references and its length in bytes. The
        framework's parser copies an attribute's text once for every reference in it: 400,000 of
        them in one value take it a minute; a real `audioSetup` value of 30 kB with 2,000
        references costs 6e7.
    */
    static constexpr double maximumReferenceCost = 5.0e8;

    /** Temporary files older than this are left over from a save that never finished. */
    static constexpr int staleTemporaryAgeSeconds = 120;

    /** Why the text of a settings file is refused, or an empty string when it is accepted. */
    static juce::String problemWithText (const char* text, size_t numBytes);

    /** Why a settings file is refused, or an empty string when it is accepted or does not exist. */
    static juce::String problemWithFile (const juce::File& settingsFile);

    /** True for text that the framework's memory block decoder reads safely and completely: the
        block's size in decimal (at most the largest state block the processor reads, no sign), ".", then exactly the number
        of characters of its 6-bit alphabet that the framework writes for that size. The empty text
        (no block) is accepted too.
    */
    static bool isMemoryBlockText (const juce::String& text);

    /** The name a damaged settings file is moved to: its own name followed by
        ".damaged-YYYYMMDD-HHMMSS" (local time), with "-2", "-3" ... added when that is taken.
    */
    static juce::File damagedFileFor (const juce::File& settingsFile, juce::Time when);

    /** True for a file name of the framework's temporary files for this settings file: the
        settings file's name without its extension, "_temp", hexadecimal digits, and its extension
        (for "Veltrane.settings", "Veltrane_temp1a2b3c4d.settings").
    */
    static bool isTemporaryFileName (const juce::String& fileName, const juce::File& settingsFile);

    /** Removes the framework's temporary files of this settings file (regular files, not links)
        that were last modified more than staleTemporaryAgeSeconds before `now`. Returns how many.
    */
    static int removeStaleTemporaries (const juce::File& settingsFile, juce::Time now);

    /** Everything to do at start: removes stale temporaries, checks the file, and moves a damaged
        file aside, saying once on standard error where it went. Returns false only when a damaged
        file could not be moved aside (also said on standard error): the application must not go
        on to read it.
    */
    static bool checkAtStart (const juce::File& settingsFile);
};
