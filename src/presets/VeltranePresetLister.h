#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class VeltranePresetManager;

/**
    Keeps the list of available presets up to date without searching the presets folder on the
    thread that asks for it.

    A background thread searches the folder when it may have changed: when asked to, when the
    modification time of the folder or of any folder below it that the last search read has
    changed (checked every `pollIntervalMs` at most), and anyway every `fullSearchIntervalMs`
    (for changes that no folder's time shows, such as a link's target appearing). The thread
    never works more than about a tenth of the time: after a check or search that took t
    milliseconds it waits at least 10 t. Each search is bounded (see searchFolder). Meanwhile
    getPresets gives the last complete list; until the first search has finished, the built-in
    names only. Its searches also remove the temporary files that preset saves killed mid-way
    left behind.

    The list is the preset manager's (VeltranePresetManager::getAvailablePresets: "Default", the
    built-in names and the user presets, sorted ignoring case, without names equal ignoring case).

    Created and used on the message thread (the editor owns one while it is open); getPresets and
    getListNumber may be called on any thread. Destruction stops the search within milliseconds:
    the search checks for the request after every folder entry, and the destructor waits at most
    `stopTimeoutMs` for the thread. A thread still held up then (a folder on a file system that
    does not answer) is left to end on its own: it works only on state it shares with the lister
    and never touches the lister or the preset manager again.
*/
class VeltranePresetLister
{
public:
    /** Least time between two checks of the folders' modification times. */
    static constexpr int pollIntervalMs = 300;

    /** Least time between two searches when no folder's time has changed. */
    static constexpr int fullSearchIntervalMs = 10000;

    /** Longest the destructor waits for the background thread. */
    static constexpr int stopTimeoutMs = 2000;

    /** Deepest folder level below the presets folder that a search enters (the presets folder's
        own files are at level 0). */
    static constexpr int maximumDepth = 16;

    /** Most folder entries (files and folders) one search examines. */
    static constexpr int maximumEntries = 200000;

    /** Most user presets one search lists. */
    static constexpr int maximumPresets = 20000;

    /** A folder a search read, as it was just before reading it. */
    struct FolderStamp
    {
        std::string path;
        std::uint64_t device = 0, inode = 0;
        std::int64_t seconds = 0, nanoseconds = 0;

        bool operator== (const FolderStamp& other) const noexcept;
    };

    /** What one search found. */
    struct SearchResult
    {
        /** User preset names (paths below the folder without ".xml", usable names only), in the
            order found. */
        juce::StringArray names;

        /** The folders read, the presets folder first. */
        std::vector<FolderStamp> folders;

        /** Folder entries examined. */
        int entriesExamined = 0;

        /** False when the search was stopped by shouldStop before its end. */
        bool finished = true;
    };

    /** Searches folder for preset files the way the preset list has always been searched: files
        named "*.xml" (case-sensitive) at any level, without following links to folders, whose
        names are usable preset names (VeltranePresetFiles::isUsableFoundFile). Bounded by
        maximumDepth, maximumEntries and maximumPresets: what lies beyond them is not listed.
        shouldStop (may be empty) is asked after every entry; when it returns true the search
        ends at once with finished false. With removeStaleTemporaries, the temporary files of
        preset saves that never finished are removed on the way
        (VeltranePresetFiles::removeIfStaleTemporary). Any thread.
    */
    static SearchResult searchFolder (const juce::File& folder, const std::function<bool()>& shouldStop, bool removeStaleTemporaries);

    /** Starts the background thread, which searches at once. */
    explicit VeltranePresetLister (const VeltranePresetManager& presets);

    ~VeltranePresetLister();

    /** The last complete list. */
    juce::StringArray getPresets() const;

    /** Counts the lists published so far; it changes whenever getPresets may give another list. */
    std::uint32_t getListNumber() const noexcept { return shared->listNumber.load(); }

    /** Waits up to the given time for the first list; true when there is one. */
    bool waitForFirstList (int milliseconds);

    /** Searches now, on the calling thread, and publishes the result (for tests, and for callers
        that must see a change made behind the lister's back at once). */
    void refreshNow();

    /** Shows a preset that the caller has just written in the list at once, and asks for a search. */
    void presetAdded (const juce::String& name);

    /** Takes a preset that the caller has just removed out of the list at once, and asks for a
        search. */
    void presetRemoved (const juce::String& name);

    /** Asks the background thread to search soon. */
    void folderMayHaveChanged();

    /** Number of searches that the background thread has finished (for tests). */
    int getNumBackgroundSearches() const noexcept { return shared->backgroundSearches.load(); }

private:
    /** Everything the background thread works on; the thread holds it as long as it runs. */
    struct Shared
    {
        mutable juce::CriticalSection listLock;
        juce::StringArray list;
        std::uint64_t publishedTicket = 0;
        std::vector<FolderStamp> lastFolders;

        std::atomic<std::uint64_t> nextTicket { 1 };
        std::atomic<std::uint32_t> listNumber { 0 };
        std::atomic<bool> searchRequested { false };
        std::atomic<bool> stopRequested { false };
        std::atomic<int> backgroundSearches { 0 };
        juce::WaitableEvent firstList { true };
        juce::WaitableEvent wake;
        juce::WaitableEvent finished { true };

        /** Publishes a list unless a newer one (from a later search or an edit) is already out. */
        void publish (std::uint64_t ticket, const SearchResult& result);

        /** True when any folder of the last search differs from its stamp now. */
        bool foldersChanged (const std::vector<FolderStamp>& folders) const;

        /** The background thread's loop. */
        void run();
    };

    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (VeltranePresetLister)
};
