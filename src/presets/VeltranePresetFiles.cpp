/*
 * Applies the preset name rules in two layers. isWellFormedName checks the text alone, and
 * resolveInside then walks the real file system, following each existing link, to confirm that the
 * path lands strictly inside the presets folder. Writes go through a randomly named hidden
 * temporary file that is flushed, renamed over the target and followed by a flush of the folder;
 * isTemporaryFileName and removeIfStaleTemporary recognise and clear what that scheme leaves
 * behind. Reads open without blocking, check type and size on the open descriptor, and read to the
 * end under a byte limit. No state is kept between calls.
 */
#include "presets/VeltranePresetFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Refuses C0 and C1 control characters, UTF-16 surrogate halves, anything above U+10FFFF, and the
// backslash; "/" passes here and is judged later, component by component.
bool isAllowedCodePoint (juce::juce_wchar c) noexcept
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return false;

    if (c >= 0xd800 && c <= 0xdfff)
        return false;

    return c <= 0x10ffff && c != '\\';
}

/** The real path of an existing file or folder, symbolic links resolved; empty on failure. */
std::string resolvedPath (const std::string& path)
{
    // With a null buffer realpath allocates the result, hence the free below. It fails for a path
    // that does not exist, including one that ends in a dangling link.
    char* resolved = ::realpath (path.c_str(), nullptr);

    if (resolved == nullptr)
        return {};

    std::string result (resolved);
    std::free (resolved);
    return result;
}

// A "/" is appended before comparing, so /p/presets2 is not taken as inside /p/presets. Example:
// with folder /p the prefix is /p/, so /p/x.xml matches, while /p/ itself fails the strict size
// test.
bool isStrictlyInside (const std::string& path, const std::string& folder)
{
    const auto prefix = (! folder.empty() && folder.back() == '/') ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare (0, prefix.size(), prefix) == 0;
}

bool isInsideOrSame (const std::string& path, const std::string& folder)
{
    return path == folder || isStrictlyInside (path, folder);
}

// write may accept fewer bytes than asked, so the loop runs until every byte is written. An
// interrupted call is retried; any other error gives false.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

// Flushes the folder's own entry so that the rename is recorded on disk too. A failure to open the
// folder is not reported.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

bool VeltranePresetFiles::isWellFormedName (const juce::String& name)
{
    // A leading "/" or "~" would not be read as relative to the presets folder once joined to it.
    if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~'))
        return false;

    // An early bound before any code point is walked; the joined full path is measured again in
    // resolveInside.
    if (name.getNumBytesAsUTF8() > maximumPathBytes)
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (! isAllowedCodePoint (p.getAndAdvance()))
            return false;

    // Splitting on "/" keeps empty tokens, so "a//b" or "a/" yields an empty component and is
    // refused below.
    const auto components = juce::StringArray::fromTokens (name, "/", {});

    for (int i = 0; i < components.size(); ++i)
    {
        const auto& component = components[i];

        if (component.isEmpty() || component == "." || component == "..")
            return false;

        const bool isLast = i == components.size() - 1;
        // Only the last component gets the ".xml" ending on disk, so a file name may have 251
        // bytes and a folder name 255.
        const auto bytes = component.getNumBytesAsUTF8() + (isLast ? std::strlen (fileEnding) : 0);

        if (bytes > maximumComponentBytes)
            return false;
    }

    return true;
}

juce::File VeltranePresetFiles::resolveInside (const juce::File& folder, const juce::String& name)
{
    // Both checks are cheap and come before any file-system call.
    if (! isWellFormedName (name) || folder == juce::File())
        return {};

    // The folder is canonicalised first, so every comparison below is between real paths.
    const auto folderReal = resolvedPath (folder.getFullPathName().toStdString());

    if (folderReal.empty())
        return {};

    auto components = juce::StringArray::fromTokens (name, "/", {});
    // The ending goes on the last component only, so the walk checks the actual file name:
    // "Mine/Warm" walks "Mine" and then "Warm.xml".
    components.set (components.size() - 1, components[components.size() - 1] + fileEnding);

    // Follow the existing part of the path one component at a time. A link may lead to the folder
    // itself or anywhere below it, nowhere else; the first component that does not exist ends the
    // walk, as nothing below it can be a link. The file itself must lie strictly inside.
    std::string current = folderReal;

    for (int i = 0; i < components.size(); ++i)
    {
        const auto candidate = current + "/" + components[i].toStdString();
        struct stat info;

        // lstat looks at the entry itself without following it, so links are seen here and
        // resolved below one at a time.
        if (::lstat (candidate.c_str(), &info) != 0)
        {
            // Only a missing entry ends the walk normally; a permission or I/O error refuses the
            // name.
            if (errno != ENOENT && errno != ENOTDIR)
                return {};

            current = candidate;
            // The rest of the path is appended as plain text, since nothing below a missing entry
            // exists to be a link.
            for (int j = i + 1; j < components.size(); ++j)
                current += "/" + components[j].toStdString();
            break;
        }

        // A link is resolved fully and must land on the folder or below it; a dangling link fails
        // realpath and refuses the name. The walk goes on from the resolved target.
        if (S_ISLNK (info.st_mode))
        {
            const auto target = resolvedPath (candidate);

            if (target.empty() || ! isInsideOrSame (target, folderReal))
                return {};

            current = target;
        }
        else
        {
            current = candidate;
        }
    }

    // The resolved location must lie below the folder, not be the folder itself, and must fit the
    // path limit.
    if (! isStrictlyInside (current, folderReal) || current.size() > maximumPathBytes)
        return {};

    // The file returned is the unresolved child path, so opening it goes through the links checked
    // above.
    const auto file = folder.getChildFile (name + fileEnding);

    // The joined path is measured separately because its length can differ from that of the
    // resolved one.
    if ((size_t) file.getFullPathName().getNumBytesAsUTF8() > maximumPathBytes)
        return {};

    return file;
}

juce::String VeltranePresetFiles::realPathOf (const juce::File& file)
{
    if (file == juce::File())
        return {};

    // An empty File gives an empty string without calling realpath, and a failed resolution also
    // gives an empty string.
    return juce::String::fromUTF8 (resolvedPath (file.getFullPathName().toStdString()).c_str());
}

bool VeltranePresetFiles::isUsableFoundFile (const juce::String& folderRealPath, const juce::File& file, const juce::String& name)
{
    if (folderRealPath.isEmpty() || ! isWellFormedName (name))
        return false;

    // A file that is not a link needs no walk, since the search reached it through real folders
    // only.
    if (! file.isSymbolicLink())
        return true;

    const auto target = resolvedPath (file.getFullPathName().toStdString());
    // A link must land strictly inside the folder; a dangling link or one to the folder itself is
    // refused.
    return ! target.empty() && isStrictlyInside (target, folderRealPath.toStdString());
}

bool VeltranePresetFiles::writeAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    // A folder cannot be replaced by renaming a file over it, so it is refused before anything is
    // created.
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();
    juce::Random random;
    juce::String temporaryPath;
    int fd = -1;

    // O_EXCL with a random 64-bit name means each attempt either creates a new file or fails with
    // EEXIST, which is retried up to 100 times; any other error ends the write. O_NOFOLLOW keeps a
    // link at the temporary name from being followed.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // The hex form of a 64-bit value has 1 to 16 lower-case digits, which is the form
        // isTemporaryFileName accepts.
        temporaryPath = folder.getChildFile (".veltrane-" + juce::String::toHexString (random.nextInt64()) + ".tmp")
                            .getFullPathName();
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

        if (fd < 0 && errno != EEXIST)
            return false;
    }

    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), numBytes);
    // fsync and close run whatever happened before, because ok sits on the right of each &&, so
    // the descriptor is always closed. The rename, which makes the new contents visible, runs only
    // when every earlier step succeeded.
    ok = (::fsync (fd) == 0) && ok;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    // The rename is the only step that touches the target, so after a failure only the temporary
    // file has to be removed.
    if (! ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}

bool VeltranePresetFiles::isTemporaryFileName (const juce::String& fileName)
{
    const juce::String prefix (".veltrane-"), suffix (".tmp");

    if (! fileName.startsWith (prefix) || ! fileName.endsWith (suffix))
        return false;

    // The text between prefix and suffix must be 1 to 16 lower-case hex digits:
    // ".veltrane-3fa9.tmp" gives "3fa9" and is accepted, while ".veltrane-.tmp" gives an empty
    // part and is not.
    const auto digits = fileName.substring (prefix.length(), fileName.length() - suffix.length());
    return digits.length() >= 1 && digits.length() <= 16 && digits.containsOnly ("0123456789abcdef");
}

bool VeltranePresetFiles::removeIfStaleTemporary (const juce::File& file, juce::Time now)
{
    if (! isTemporaryFileName (file.getFileName()))
        return false;

    struct stat info;
    const auto path = file.getFullPathName();

    // lstat is used so that a link with a temporary file's name is not followed; only regular
    // files are removed.
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    // Compares in whole seconds. With now at 1000 s, a file modified after 880 s is kept and one
    // modified at or before 880 s is removed.
    if ((juce::int64) info.st_mtime > now.toMilliseconds() / 1000 - staleTemporaryAgeSeconds)
        return false;

    return ::unlink (path.toRawUTF8()) == 0;
}

bool VeltranePresetFiles::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& result)
{
    if (file == juce::File())
        return false;

    // Non-blocking, so that a pipe in the file's place cannot stall the caller before the type check.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info;
    // fstat on the open descriptor checks the very file that will be read, whatever the path may
    // name afterwards.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes;
    juce::MemoryBlock contents;

    // Read to the end rather than trusting the size: the file may change while it is read.
    while (ok)
    {
        char chunk[16384];
        const auto got = ::read (fd, chunk, sizeof (chunk));

        if (got < 0)
        {
            // A read interrupted by a signal is retried; any other error ends the loop with false.
            ok = (errno == EINTR);
            continue;
        }

        if (got == 0)
            break;

        contents.append (chunk, (size_t) got);
        // The limit is applied to bytes actually read, so a file that grows past maxBytes while it
        // is read is refused.
        ok = contents.getSize() <= maxBytes;
    }

    // result is replaced only on success, so after a failed read the caller's block is as it was.
    if (ok)
        result = std::move (contents);

    ::close (fd);
    return ok;
}
