/*
 * Keeps the list of preset names current on a background thread, so the message thread only copies
 * a list under a lock. The thread in Shared::run searches the presets folder again when asked,
 * when a full interval has passed, or when the stamp of a folder from the last search has changed.
 * It then publishes the names passed through VeltranePresetManager::presetListWith. Tickets order
 * results against local edits: each search and each add or remove draws the next ticket, and a
 * result whose ticket is not newer than the last one published is dropped and a new search is
 * requested. The lister and its thread share one Shared object through a shared pointer, so the
 * thread can outlive the lister.
 */
#include "presets/VeltranePresetLister.h"

#include "presets/VeltranePresetFiles.h"
#include "presets/VeltranePresetManager.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace
{
// Uses stat, which follows links, and records device, inode and modification time to the
// nanosecond; anything that is not a folder gives false. Adding, removing or renaming an entry
// directly in a folder changes that folder's modification time, which foldersChanged looks for.
bool stampOf (const std::string& path, VeltranePresetLister::FolderStamp& stamp)
{
    struct stat info;

    if (::stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    stamp.path = path;
    stamp.device = (std::uint64_t) info.st_dev;
    stamp.inode = (std::uint64_t) info.st_ino;
    stamp.seconds = (std::int64_t) info.st_mtim.tv_sec;
    stamp.nanoseconds = (std::int64_t) info.st_mtim.tv_nsec;
    return true;
}

// The last bytes must equal ".xml" exactly, so the test is case-sensitive. A file named just
// ".xml" passes here and is refused later as an empty name.
bool endsWithPresetEnding (const char* name, size_t length) noexcept
{
    const auto endingLength = std::strlen (VeltranePresetFiles::fileEnding);
    return length >= endingLength && std::memcmp (name + length - endingLength, VeltranePresetFiles::fileEnding, endingLength) == 0;
}

/** One search: depth first, entering a folder where it is met, like the framework's recursive
    file search.
*/
class FolderSearch
{
public:
    // The folder's real path is resolved once and reused for every link found. now is taken once,
    // so every temporary file is judged against the same moment.
    FolderSearch (const juce::File& folderToSearch, const std::function<bool()>& stop, bool removeStale)
        : folder (folderToSearch)
        , shouldStop (stop)
        , folderRealPath (VeltranePresetFiles::realPathOf (folderToSearch))
        , removeStaleTemporaries (removeStale)
        , now (juce::Time::getCurrentTime())
    {
    }

    VeltranePresetLister::SearchResult run()
    {
        // A folder that is missing or cannot be resolved gives a result with no names and no
        // folder stamps.
        if (folder != juce::File() && folderRealPath.isNotEmpty())
            searchIn (folder.getFullPathName().toStdString(), {}, 0);

        return std::move (result);
    }

private:
    /** Returns false when the search is to end (stopped or a bound reached). */
    bool searchIn (const std::string& path, const std::string& relative, int depth)
    {
        VeltranePresetLister::FolderStamp stamp;

        // The stamp is taken before the folder is read: a change while it is read shows later.
        if (! stampOf (path, stamp))
            return true;

        // Every folder entered is stamped, the top folder first, which is the stamp whose path
        // foldersChanged compares with the presets folder.
        result.folders.push_back (stamp);

        DIR* directory = ::opendir (path.c_str());

        // A folder that cannot be opened stays stamped and ends only its own level, so its
        // siblings are still searched.
        if (directory == nullptr)
            return true;

        bool goOn = true;

        while (goOn)
        {
            const auto* entry = ::readdir (directory);

            if (entry == nullptr)
                break;

            const char* name = entry->d_name;

            // Like the framework's search, names of dots only are passed over.
            if (std::strspn (name, ".") == std::strlen (name))
                continue;

            // The stop callback is asked once per entry, so a stop takes effect within one entry;
            // finished = false marks the names as incomplete.
            if (shouldStop != nullptr && shouldStop())
            {
                result.finished = false;
                goOn = false;
                break;
            }

            // The entry bound counts entries across all folders of one search. Reaching it ends
            // the search without clearing finished, so the partial list can still be published.
            if (++result.entriesExamined > VeltranePresetLister::maximumEntries)
            {
                goOn = false;
                break;
            }

            const auto childPath = path + "/" + name;
            const auto childRelative = relative.empty() ? std::string (name) : relative + "/" + name;

            // Folders (not links to folders) are entered; everything else that is not a folder
            // counts as a file, as for the framework's search.
            bool isFolder = false, isLink = false;

            // d_type avoids a stat per entry where the file system reports it. For DT_UNKNOWN,
            // lstat fills in, and an entry that vanished in the meantime is skipped.
            if (entry->d_type == DT_DIR)
                isFolder = true;
            else if (entry->d_type == DT_LNK)
                isLink = true;
            else if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                if (::lstat (childPath.c_str(), &info) != 0)
                    continue;
                isFolder = S_ISDIR (info.st_mode);
                isLink = S_ISLNK (info.st_mode);
            }

            // Real folders below maximumDepth are searched recursively, and deeper ones are
            // skipped without a stamp. A false from below ends this level too.
            if (isFolder)
            {
                if (depth < VeltranePresetLister::maximumDepth)
                    goOn = searchIn (childPath, childRelative, depth + 1);
                continue;
            }

            const auto nameLength = std::strlen (name);

            // Only hidden entries that are not links are passed to removeIfStaleTemporary, which
            // checks name, type and age itself.
            if (! endsWithPresetEnding (name, nameLength))
            {
                // Left over from a preset save that was killed mid-way.
                if (removeStaleTemporaries && name[0] == '.' && ! isLink)
                    VeltranePresetFiles::removeIfStaleTemporary (juce::File (juce::String::fromUTF8 (childPath.c_str())), now);

                continue;
            }

            // A link ending in ".xml" that leads to a folder is skipped, since only real folders
            // are entered. A dangling link goes on to isUsableFoundFile, which refuses it.
            if (isLink)
            {
                struct stat target;
                if (::stat (childPath.c_str(), &target) == 0 && S_ISDIR (target.st_mode))
                    continue;
            }

            // The preset name is the path relative to the top folder without ".xml":
            // "Mine/Warm.xml" gives "Mine/Warm".
            const auto presetName = juce::String::fromUTF8 (childRelative.c_str(),
                (int) (childRelative.size() - std::strlen (VeltranePresetFiles::fileEnding)));
            const juce::File file (juce::String::fromUTF8 (childPath.c_str()));

            if (VeltranePresetFiles::isUsableFoundFile (folderRealPath, file, presetName))
            {
                result.names.add (presetName);

                // Once maximumPresets names are found the whole search ends, including the levels
                // above this one.
                if (result.names.size() >= VeltranePresetLister::maximumPresets)
                    goOn = false;
            }
        }

        ::closedir (directory);
        // goOn carries a stop or a reached bound up through every level of the recursion.
        return goOn;
    }

    const juce::File folder;
    // Held by reference, so the callback given to searchFolder must outlive the search; it does,
    // because run completes inside searchFolder.
    const std::function<bool()>& shouldStop;
    const juce::String folderRealPath;
    const bool removeStaleTemporaries;
    const juce::Time now;
    VeltranePresetLister::SearchResult result;
};
} // namespace

bool VeltranePresetLister::FolderStamp::operator== (const FolderStamp& other) const noexcept
{
    // The path is compared too, so the same folder reached under another path counts as a change.
    return path == other.path && device == other.device && inode == other.inode && seconds == other.seconds
           && nanoseconds == other.nanoseconds;
}

VeltranePresetLister::SearchResult VeltranePresetLister::searchFolder (const juce::File& folder, const std::function<bool()>& shouldStop, bool removeStaleTemporaries)
{
    return FolderSearch (folder, shouldStop, removeStaleTemporaries).run();
}

// The list starts as presetListWith applied to no found names, so getPresets has an answer before
// the first search. The thread captures its own shared pointer, not this.
VeltranePresetLister::VeltranePresetLister (const VeltranePresetManager&)
    : shared (std::make_shared<Shared>())
{
    shared->list = VeltranePresetManager::presetListWith ({});
    thread = std::thread ([state = shared]
        { state->run(); });
}

VeltranePresetLister::~VeltranePresetLister()
{
    // The flag is set before the signal, so the thread sees it when it wakes, and a search under
    // way sees it at its next entry.
    shared->stopRequested = true;
    shared->wake.signal();

    // A search stops after the folder entry it is reading; only a file system that does not answer
    // holds the thread longer, and then it is left to end on its own with the state it shares.
    if (shared->finished.wait ((double) stopTimeoutMs))
        thread.join();
    else
        thread.detach();
}

juce::StringArray VeltranePresetLister::getPresets() const
{
    const juce::ScopedLock sl (shared->listLock);
    return shared->list;
}

bool VeltranePresetLister::waitForFirstList (int milliseconds)
{
    // True when a publish has signalled firstList within the given time.
    return shared->firstList.wait ((double) milliseconds);
}

void VeltranePresetLister::refreshNow()
{
    // Searches on the calling thread without a stop callback and draws a ticket as the thread
    // does; if an edit or a newer search published first, the result is dropped and a background
    // search is requested.
    const auto ticket = shared->nextTicket++;
    shared->publish (ticket, searchFolder (VeltranePresetManager::getPresetsFolder(), {}, true));
}

void VeltranePresetLister::presetAdded (const juce::String& name)
{
    {
        const juce::ScopedLock sl (shared->listLock);

        // A later edit: whatever a search that is under way finds is older.
        shared->publishedTicket = shared->nextTicket++;

        // contains and sort are both told to ignore case, so a name differing from a listed one
        // only in case is not added twice.
        if (! shared->list.contains (name, true))
        {
            shared->list.add (name);
            shared->list.sort (true);
        }

        // listNumber rises on every local edit, whether or not the list changed.
        ++shared->listNumber;
    }

    // A search is still requested, as the local edit may not match what is on disk.
    folderMayHaveChanged();
}

void VeltranePresetLister::presetRemoved (const juce::String& name)
{
    {
        const juce::ScopedLock sl (shared->listLock);
        // Drawing a ticket here means that no search begun before this removal can publish over
        // it.
        shared->publishedTicket = shared->nextTicket++;

        // A factory preset name stays listed even when a file of that name is removed.
        if (! VeltranePresetManager::isFactoryPreset (name))
            shared->list.removeString (name);

        ++shared->listNumber;
    }

    folderMayHaveChanged();
}

void VeltranePresetLister::folderMayHaveChanged()
{
    // The request is set before the signal, so the woken thread finds it in its due test.
    shared->searchRequested = true;
    shared->wake.signal();
}

void VeltranePresetLister::Shared::publish (std::uint64_t ticket, const SearchResult& result)
{
    // The new list is built before the lock is taken, which keeps the locked section short.
    auto newList = VeltranePresetManager::presetListWith (result.names);

    const juce::ScopedLock sl (listLock);

    // Example: a search draws ticket 5, then presetAdded publishes ticket 6. The search's result
    // fails 5 > 6 and is dropped, and the search it requests draws ticket 7, which can publish.
    if (ticket <= publishedTicket)
    {
        // An edit or a later search came first: search again for the current state.
        searchRequested = true;
        return;
    }

    publishedTicket = ticket;
    // The stamps are replaced even when the names are unchanged, so the next poll compares against
    // this search.
    lastFolders = result.folders;

    // listNumber moves only when the published list really differs.
    if (newList != list)
    {
        list = std::move (newList);
        ++listNumber;
    }

    // Every accepted publish signals firstList, which waitForFirstList waits on.
    firstList.signal();
}

bool VeltranePresetLister::Shared::foldersChanged (const std::vector<FolderStamp>& folders) const
{
    // The presets folder is worked out anew: a changed XDG_CONFIG_HOME is a change too.
    if (folders.empty() || folders.front().path != VeltranePresetManager::getPresetsFolder().getFullPathName().toStdString())
        return true;

    // Each folder from the last search is stamped again; a missing folder, another inode or a new
    // modification time means a change. A stop request ends the check early with false, so run can
    // leave its loop.
    for (const auto& folder : folders)
    {
        if (stopRequested)
            return false;

        FolderStamp now;

        if (! stampOf (folder.path, now) || ! (now == folder))
            return true;
    }

    return false;
}

void VeltranePresetLister::Shared::run()
{
    // The search polls this, so a stop takes effect within one folder entry.
    const auto stop = [this]
    { return stopRequested.load(); };

    double lastSearchEnd = 0.0;
    bool searchedOnce = false;

    while (! stopRequested)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();

        std::vector<FolderStamp> folders;
        {
            const juce::ScopedLock sl (listLock);
            // The stamps are copied under the lock because publish replaces them from other
            // threads.
            folders = lastFolders;
        }

        // The tests stop at the first true one: the first pass always searches, then a pending
        // request (cleared as it is read), then the full interval, and only then the stamp check.
        const bool due = ! searchedOnce || searchRequested.exchange (false)
                         || started - lastSearchEnd >= fullSearchIntervalMs || foldersChanged (folders);

        if (due && ! stopRequested)
        {
            const auto ticket = nextTicket++;
            const auto result = searchFolder (VeltranePresetManager::getPresetsFolder(), stop, true);

            // finished is cleared only when the stop callback fired, so an unfinished search means
            // a stop was requested and the loop ends without publishing.
            if (! result.finished)
                break;

            publish (ticket, result);
            ++backgroundSearches;
            searchedOnce = true;
            lastSearchEnd = juce::Time::getMillisecondCounterHiRes();
        }

        // At most about a tenth of the time at work, however large the folder is.
        const auto busy = juce::Time::getMillisecondCounterHiRes() - started;
        // Waits pollIntervalMs, or ten times the time just spent when that is longer, so a 40 ms
        // pass waits at least 400 ms; a wake signal cuts the wait short.
        wake.wait ((double) juce::jmax (pollIntervalMs, juce::roundToInt (10.0 * busy)));
    }

    // Signalled on every way out of the loop, so the destructor's timed wait can tell an ended
    // thread from one still held up.
    finished.signal();
}
