#include "VeltraneRenderer.h"

#include "VeltraneAudioFileReader.h"
#include "VeltraneAudioFileWriter.h"
#include "VeltraneBatchRenderer.h"
#include "VeltraneInterruptCleanup.h"
#include "VeltraneRenderReport.h"
#include "processor/VeltraneAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String quotedPath (const juce::File& file)
{
    return VeltraneRenderOptions::quoted (file.getFullPathName());
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    struct stat infoA
    {
    };
    struct stat infoB
    {
    };
    return ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0
           && ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0
           && infoA.st_dev == infoB.st_dev
           && infoA.st_ino == infoB.st_ino;
}

/** An existing target is replaced where it really lives, so a symbolic link keeps pointing at it. */
juce::File resolvedTarget (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (file.exists() && ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    return file;
}

juce::String checkTarget (const juce::File& target, const char* what, const juce::File& input)
{
    const auto name = juce::String (what) + " " + quotedPath (target);

    if (target.isDirectory())
        return name + " is a folder";
    if (! target.getParentDirectory().isDirectory())
        return "the folder of " + name + " does not exist";

    struct stat info
    {
    };
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        return name + " exists and is not a regular file";

    if (isSameFile (target, input))
        return name + " is the input file";

    return {};
}

/** A hidden name beside a target for the file written in its place, removed again when this goes
    away unless it was told to keep it (when it holds an old file that could not be put back). */
struct TemporaryName
{
    explicit TemporaryName (const juce::File& target)
        : file (juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile).getFile())
    {
    }

    ~TemporaryName()
    {
        if (! keep)
            file.deleteFile();
    }

    const juce::File& getFile() const { return file; }

    const juce::File file;
    bool keep = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryName)
};

/** Creates the stream on a temporary file; an empty error string when it could be opened. */
juce::String openTemporary (const TemporaryName& temporary,
    const juce::File& target,
    std::unique_ptr<juce::FileOutputStream>& stream)
{
    stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        return "cannot write in the folder of " + quotedPath (target) + ": " + stream->getStatus().getErrorMessage();
    return {};
}

juce::String errnoText()
{
    return juce::String (std::strerror (errno));
}

/** After the stream that wrote it was closed: the file on disk holds every byte that was written to
    it and has reached the disk. A full disk or a file size limit can cut the last writes short
    without the stream noticing (a short write is not an error to it), which only the size shows. */
juce::String checkWrittenFile (const juce::File& temporary, juce::int64 bytesWritten, const juce::File& target)
{
    struct stat info
    {
    };
    if (::stat (temporary.getFullPathName().toRawUTF8(), &info) != 0)
        return "cannot write " + quotedPath (target) + ": " + errnoText();

    if ((juce::int64) info.st_size != bytesWritten)
        return "cannot write " + quotedPath (target) + ": only " + juce::String ((juce::int64) info.st_size) + " of "
               + juce::String (bytesWritten) + " bytes reached the file (is the disk full?)";

    const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot write " + quotedPath (target) + ": " + errnoText();
    const bool synced = ::fsync (fd) == 0;
    const auto syncError = errnoText();
    ::close (fd);
    if (! synced)
        return "cannot write " + quotedPath (target) + ": " + syncError;
    return {};
}

/** One finished temporary file and the file it is to replace, and how it took its place. */
struct Replacement
{
    enum class Placed
    {
        notYet,
        asNewFile, ///< there was no file: undone by removing the target
        exchanged, ///< swapped with the old file, which now has the temporary name: undone by swapping back
        besideBackup, ///< the old file kept a second name (backup): undone by renaming that back
        overOldFile ///< renamed over the old file (a file system without exchange or hard links): cannot be undone
    };

    juce::File temporary;
    juce::File target;
    juce::File backup;
    Placed placed = Placed::notYet;
};

/** renameat2() failed because the file system (or the kernel) does not offer the operation. */
bool renameFlagsUnsupported (int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/** link() failed because the old file cannot have a second name on this file system (FAT and some
    network file systems refuse with EPERM, or do not offer the call), or it has as many as it may
    have. EPERM also comes from the protection of other users' files against hard links; that is
    only taken as "no hard links" for a file this user owns, or for root, whom it does not stop. */
bool hardLinksUnavailable (int error, const struct stat& oldFile)
{
    if (error == EPERM)
        return oldFile.st_uid == ::geteuid() || ::geteuid() == 0;
    return error == EMLINK || error == EOPNOTSUPP || error == ENOSYS;
}

/** Why the file could not take the target's place later on, as far as can be told beforehand; empty
    when nothing speaks against it. Used before a replacement that cannot be undone: it is only made
    when every file after it can be placed too. */
juce::String whyNotReplaceable (const Replacement& r)
{
    const auto folder = r.target.getParentDirectory().getFullPathName();
    const auto cannot = [&r] (const juce::String& why)
    { return "cannot replace " + quotedPath (r.target) + ": " + why; };

    if (::access (r.temporary.getFullPathName().toRawUTF8(), F_OK) != 0)
        return cannot (errnoText());
    if (::access (folder.toRawUTF8(), W_OK | X_OK) != 0)
        return cannot ("its folder is not writable (" + errnoText() + ")");

    struct stat target
    {
    };
    if (::lstat (r.target.getFullPathName().toRawUTF8(), &target) != 0)
        return errno == ENOENT ? juce::String() : cannot (errnoText());
    if (! S_ISREG (target.st_mode) && ! S_ISLNK (target.st_mode))
        return cannot ("it is no longer a regular file");

    struct stat parent
    {
    };
    const auto user = ::geteuid();
    if (::stat (folder.toRawUTF8(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 && user != 0
        && target.st_uid != user && parent.st_uid != user)
        return cannot ("it belongs to another user in a folder where only a file's owner may replace it");
    return {};
}

/** Gives the old file a second hidden name beside it that no file has yet; 0 or link()'s errno. */
int linkBackup (Replacement& r, VeltraneInterruptCleanup& cleanup)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        r.backup = juce::TemporaryFile (r.target, juce::TemporaryFile::useHiddenFile).getFile().withFileExtension ("old");
        if (::access (r.backup.getFullPathName().toRawUTF8(), F_OK) == 0 || errno != ENOENT)
            continue;
        cleanup.add (r.backup);
        if (::link (r.target.getFullPathName().toRawUTF8(), r.backup.getFullPathName().toRawUTF8()) == 0)
            return 0;
        const int error = errno;
        cleanup.remove (r.backup);
        if (error != EEXIST)
        {
            r.backup = juce::File();
            return error;
        }
    }
    r.backup = juce::File();
    return EEXIST;
}

/** Puts the temporary file in the target's place, so that it can be undone where the file system
    allows; a replacement that cannot be undone is only made when every later one looks possible. */
juce::String place (Replacement& r, const Replacement* later, size_t numLater, VeltraneInterruptCleanup& cleanup)
{
    const auto* from = r.temporary.getFullPathName().toRawUTF8();
    const auto* to = r.target.getFullPathName().toRawUTF8();
    const auto cannotReplace = [&r] (int error)
    { return "cannot replace " + quotedPath (r.target) + ": " + juce::String (std::strerror (error)); };

    struct stat info
    {
    };
    if (::lstat (to, &info) != 0)
    {
        if (errno != ENOENT)
            return cannotReplace (errno);
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        {
            r.placed = Replacement::Placed::asNewFile;
            return {};
        }
        if (! renameFlagsUnsupported (errno))
            return cannotReplace (errno);
        if (std::rename (from, to) != 0)
            return cannotReplace (errno);
        r.placed = Replacement::Placed::asNewFile;
        return {};
    }

    // A symbolic link here points nowhere (one that points at a file was resolved to that file):
    // it is replaced, as a file would be.
    if (! S_ISREG (info.st_mode) && ! S_ISLNK (info.st_mode))
        return "cannot replace " + quotedPath (r.target) + ": it is no longer a regular file";

    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
    {
        r.placed = Replacement::Placed::exchanged;
        return {};
    }
    if (! renameFlagsUnsupported (errno))
        return cannotReplace (errno);

    // The file system cannot swap two files: the old file keeps a second name until the end.
    if (const int linkError = linkBackup (r, cleanup); linkError == 0)
    {
        if (std::rename (from, to) != 0)
        {
            const auto error = cannotReplace (errno);
            ::unlink (r.backup.getFullPathName().toRawUTF8());
            cleanup.remove (r.backup);
            r.backup = juce::File();
            return error;
        }
        r.placed = Replacement::Placed::besideBackup;
        return {};
    }
    else if (! hardLinksUnavailable (linkError, info))
    {
        return "cannot replace " + quotedPath (r.target) + " so that it could be put back: cannot keep the old file under a second name ("
               + juce::String (std::strerror (linkError)) + ")";
    }

    // Nor hard links (FAT, some network file systems): a plain rename, which cannot be undone, so
    // only when nothing is seen that would stop the files after it.
    for (size_t i = 0; i < numLater; ++i)
        if (auto why = whyNotReplaceable (later[i]); why.isNotEmpty())
            return why + " (nothing was replaced)";

    if (std::rename (from, to) != 0)
        return cannotReplace (errno);
    r.placed = Replacement::Placed::overOldFile;
    return {};
}

/** Undoes place(); false when the old file could not be put back. */
bool undo (Replacement& r)
{
    const auto* temporary = r.temporary.getFullPathName().toRawUTF8();
    const auto* target = r.target.getFullPathName().toRawUTF8();
    bool ok = true;

    switch (r.placed)
    {
        case Replacement::Placed::notYet:
            break;
        case Replacement::Placed::asNewFile:
            ok = ::unlink (target) == 0;
            break;
        case Replacement::Placed::exchanged:
            ok = ::renameat2 (AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0;
            break;
        case Replacement::Placed::besideBackup:
            ok = std::rename (r.backup.getFullPathName().toRawUTF8(), target) == 0;
            break;
        case Replacement::Placed::overOldFile:
            ok = false;
            break;
    }

    return ok;
}

/** Puts every finished file in place, in order, or none: when one cannot take its target's place,
    those already placed are undone, so every existing file is left as it was. When an old file
    cannot be put back, the name that still holds it is kept (and named in the error); every other
    temporary name holds nothing the caller needs (the old files, or nothing) and is removed.
    Signals wait until this is over: once every file is in place the run has succeeded and a signal
    that came meanwhile is let go; otherwise it ends the program after the undoing. */
juce::String replaceAll (std::vector<Replacement>& replacements, VeltraneInterruptCleanup& cleanup, bool letSignalGoOnSuccess)
{
    cleanup.holdSignals();

    juce::String error;
    for (size_t i = 0; i < replacements.size(); ++i)
    {
        error = place (replacements[i], replacements.data() + i + 1, replacements.size() - i - 1, cleanup);
        if (error.isNotEmpty())
            break;
    }

    if (error.isNotEmpty())
    {
        juce::StringArray notRestored;
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        {
            auto& r = *it;
            if (r.placed == Replacement::Placed::notYet || undo (r))
            {
                r.placed = Replacement::Placed::notYet;
                continue;
            }

            // Whatever name still holds the old file stays, and no signal may remove it.
            juce::File keeper;
            if (r.placed == Replacement::Placed::exchanged)
                keeper = r.temporary;
            else if (r.placed == Replacement::Placed::besideBackup)
                keeper = r.backup;

            if (keeper != juce::File())
            {
                cleanup.remove (keeper);
                notRestored.add (quotedPath (r.target) + " could not be restored (its earlier contents are kept as "
                                 + quotedPath (keeper) + ")");
            }
            else if (r.placed == Replacement::Placed::overOldFile)
                notRestored.add (quotedPath (r.target) + " could not be restored (its earlier contents are lost)");
            else
                notRestored.add (quotedPath (r.target) + " could not be removed again");
        }
        if (! notRestored.isEmpty())
            error << "; " << notRestored.joinIntoString ("; ");
    }

    // Undone or not, failed or not: what the temporary and backup names still hold is not needed,
    // except the old files that could not be put back.
    const bool succeeded = error.isEmpty();
    for (auto& r : replacements)
    {
        if (succeeded || r.placed != Replacement::Placed::exchanged)
            ::unlink (r.temporary.getFullPathName().toRawUTF8());
        if (r.backup != juce::File() && (succeeded || r.placed != Replacement::Placed::besideBackup))
            ::unlink (r.backup.getFullPathName().toRawUTF8());
    }

    if (succeeded && letSignalGoOnSuccess)
        cleanup.dropHeldSignal();
    cleanup.releaseSignals();
    return error;
}

juce::String jsonNumber (double value)
{
    if (! std::isfinite (value))
        return "null";
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}
} // namespace

VeltraneRenderer::VeltraneRenderer (VeltraneRenderOptions optionsToUse)
    : options (std::move (optionsToUse))
{
}

juce::String VeltraneRenderer::applyPreset (VeltraneAudioProcessor& processor, const juce::String& name)
{
    auto& presets = processor.presetManager;
    presets.loadPreset (name);

    // A load that worked makes the name current, exactly as given.
    if (presets.getCurrentPresetName() == name)
        return {};

    const auto folder = VeltranePresetManager::getPresetsFolder();

    if (! presets.isFactoryPreset (name) && ! presets.isUsablePresetName (name))
        return "preset name " + VeltraneRenderOptions::quoted (name) + " does not name a file inside the presets folder "
               + quotedPath (folder);

    if (presets.fileFor (name).existsAsFile())
        return "preset file " + quotedPath (presets.fileFor (name)) + " cannot be read as a preset";

    constexpr int maxListed = 30;
    const auto available = presets.getAvailablePresets();
    juce::StringArray listed;
    for (int i = 0; i < juce::jmin (maxListed, available.size()); ++i)
        listed.add (VeltraneRenderOptions::quoted (available[i]));
    if (available.size() > maxListed)
        listed.add ("...");

    return "unknown preset " + VeltraneRenderOptions::quoted (name) + " (user presets are read from " + quotedPath (folder)
           + "; available: " + listed.joinIntoString (", ") + ")";
}

juce::String VeltraneRenderer::checkParameterIds (const VeltraneAudioProcessor& processor,
    const std::vector<VeltraneRenderOptions::Setting>& settings)
{
    for (const auto& setting : settings)
    {
        if (processor.parameterTree.getParameter (setting.parameterId) == nullptr)
        {
            juce::StringArray known;
            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    known.add (withId->paramID);

            return "unknown parameter " + VeltraneRenderOptions::quoted (setting.parameterId)
                   + " (known: " + known.joinIntoString (", ") + ")";
        }
    }
    return {};
}

juce::String VeltraneRenderer::applySettings (VeltraneAudioProcessor& processor,
    const std::vector<VeltraneRenderOptions::Setting>& settings)
{
    if (auto error = checkParameterIds (processor, settings); error.isNotEmpty())
        return error;

    for (const auto& setting : settings)
    {
        auto* parameter = processor.parameterTree.getParameter (setting.parameterId);
        const auto& range = parameter->getNormalisableRange();
        // Clamped in double first, so that values beyond float's range cannot become infinite.
        const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, setting.value);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    return {};
}

juce::String VeltraneRenderer::metersLine (const VeltraneAudioProcessor& processor, juce::int64 blockIndex, int blockFrames)
{
    static constexpr const char* names[] = { "dry", "low", "high", "wet" };

    juce::String line;
    line << "{\"block\":" << blockIndex << ",\"frames\":" << blockFrames;

    for (size_t i = 0; i < processor.meters.size(); ++i)
    {
        line << ",\"" << names[i] << "LevelDb\":" << jsonNumber (processor.meters[i].levelDb.load());
        line << ",\"" << names[i] << "PeakDb\":" << jsonNumber (processor.meters[i].peakDb.load());
    }

    line << ",\"gainChangeDb\":" << jsonNumber (processor.gainChangeDb.load());
    line << ",\"latency\":" << processor.getLatencySamples() << "}";
    return line;
}

juce::String VeltraneRenderer::checkOutputPaths() const
{
    if (auto error = checkTarget (options.outputFile, "output file", options.inputFile); error.isNotEmpty())
        return error;

    if (options.wantsMeters())
    {
        if (auto error = checkTarget (options.metersFile, "meters file", options.inputFile); error.isNotEmpty())
            return error;
        if (isSameFile (options.metersFile, options.outputFile))
            return "the meters file and the output file are the same file " + quotedPath (options.outputFile);
    }

    if (options.report)
    {
        const auto report = options.reportFile();
        if (auto error = checkTarget (report, "report file", options.inputFile); error.isNotEmpty())
            return error;
        if (options.wantsMeters() && isSameFile (options.metersFile, report))
            return "the meters file and the report file are the same file " + quotedPath (report);
        if (options.wantsKey() && isSameFile (options.keyFile, report))
            return "report file " + quotedPath (report) + " is the key file";
    }

    if (options.wantsKey())
    {
        if (isSameFile (options.outputFile, options.keyFile))
            return "output file " + quotedPath (options.outputFile) + " is the key file";
        if (options.wantsMeters() && isSameFile (options.metersFile, options.keyFile))
            return "meters file " + quotedPath (options.metersFile) + " is the key file";
    }

    return {};
}

juce::String VeltraneRenderer::checkKey (const VeltraneAudioFileReader& input, VeltraneAudioFileReader& key) const
{
    if (! options.keyFile.exists())
        return "key file " + quotedPath (options.keyFile) + " does not exist";

    if (auto error = key.open (options.keyFile, "key file: "); error.isNotEmpty())
        return error;

    if (key.getSampleRate() != input.getSampleRate())
        return "key file " + quotedPath (options.keyFile) + " has a sample rate of " + juce::String (key.getSampleRate())
               + " Hz, the input " + juce::String (input.getSampleRate()) + " Hz";
    return {};
}

juce::String VeltraneRenderer::run()
{
    VeltraneAudioFileReader reader;
    if (auto error = reader.open (options.inputFile, {}); error.isNotEmpty())
        return error;

    std::unique_ptr<VeltraneAudioFileReader> keyReader;
    if (options.wantsKey())
    {
        keyReader = std::make_unique<VeltraneAudioFileReader>();
        if (auto error = checkKey (reader, *keyReader); error.isNotEmpty())
            return error;
    }

    if (auto error = checkOutputPaths(); error.isNotEmpty())
        return error;

    VeltraneAudioFileWriter::Format outputFormat;
    if (! VeltraneAudioFileWriter::formatForFile (options.outputFile, outputFormat))
        return "cannot write output file " + quotedPath (options.outputFile)
               + ": the format follows the file name's extension, which must be .wav, .aiff (or .aif) or .flac";
    if (auto error = VeltraneAudioFileWriter::checkEncoding (outputFormat, options.encoding); error.isNotEmpty())
        return error;

    VeltraneAudioProcessor processor;
    if (options.wantsPreset())
        if (auto error = applyPreset (processor, options.presetName); error.isNotEmpty())
            return error;

    // A key turns External key on; a --set after it may still turn it off again (to hear the
    // difference with the same key connected).
    if (options.wantsKey())
        applySettings (processor, { { "externalKey", 1.0 } });

    if (auto error = applySettings (processor, options.settings); error.isNotEmpty())
        return error;

    // The --at changes in time order (those at the same time in command-line order), checked now so
    // that an unknown identifier fails before anything is written.
    auto changes = options.changes;
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b)
        { return a.seconds < b.seconds; });
    std::vector<VeltraneRenderOptions::Setting> changedSettings;
    for (const auto& change : changes)
        changedSettings.push_back (change.setting);
    if (auto error = checkParameterIds (processor, changedSettings); error.isNotEmpty())
        return error;

    const int numChannels = reader.getNumChannels();
    const int numKeyChannels = keyReader != nullptr ? keyReader->getNumChannels() : 0;
    const double sampleRate = reader.getSampleRate();
    const int blockSize = options.blockSize;
    const juce::int64 inputFrames = reader.getNumFrames();
    // A longer key is cut where the input ends; a shorter one goes on as silence.
    const juce::int64 keyFrames = keyReader != nullptr ? juce::jmin (keyReader->getNumFrames(), inputFrames) : 0;

    // Set up the processor as a host does: the bus layout, then prepare at the file's rate.
    const auto channelSetOf = [] (int channels)
    {
        return channels == 0   ? juce::AudioChannelSet::disabled()
               : channels == 1 ? juce::AudioChannelSet::mono()
                               : juce::AudioChannelSet::stereo();
    };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetOf (numChannels));
    layout.inputBuses.add (channelSetOf (numKeyChannels));
    layout.outputBuses.add (channelSetOf (numChannels));
    if (! processor.setBusesLayout (layout))
        return "the processor does not accept " + juce::String (numChannels) + " channel(s)"
               + (numKeyChannels > 0 ? " with a key of " + juce::String (numKeyChannels) : juce::String());

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::int64 latencyToDrop = options.align ? (juce::int64) processor.getLatencySamples() : 0;
    const juce::int64 framesToProcess = inputFrames + latencyToDrop;

    // Everything goes to temporary files beside the targets first. The temporary files are declared
    // before the streams and writers, so on every early return the streams close first and the
    // temporary files are deleted after them; an interrupting signal removes them too.
    const auto outputTarget = resolvedTarget (options.outputFile);
    const auto metersTarget = options.wantsMeters() ? resolvedTarget (options.metersFile) : juce::File();

    std::optional<VeltraneInterruptCleanup> ownCleanup;
    auto& cleanup = sharedCleanup != nullptr ? *sharedCleanup : ownCleanup.emplace();
    TemporaryName outputTemporary (outputTarget);
    std::unique_ptr<TemporaryName> metersTemporary;
    std::unique_ptr<juce::FileOutputStream> metersStream;
    std::unique_ptr<juce::FileOutputStream> outputStream;
    VeltraneAudioFileWriter writer;

    cleanup.add (outputTemporary.getFile());
    if (auto error = openTemporary (outputTemporary, outputTarget, outputStream); error.isNotEmpty())
        return error;

    if (auto error = writer.open (std::move (outputStream), outputFormat, options.encoding, sampleRate, numChannels); error.isNotEmpty())
        return error;
    auto* outputFileStream = writer.getStream();

    if (options.wantsMeters())
    {
        metersTemporary = std::make_unique<TemporaryName> (metersTarget);
        cleanup.add (metersTemporary->getFile());
        if (auto error = openTemporary (*metersTemporary, metersTarget, metersStream); error.isNotEmpty())
            return error;
    }

    const auto cannotWrite = [] (const juce::File& target, juce::FileOutputStream& stream)
    {
        const auto status = stream.getStatus();
        return "cannot write " + quotedPath (target) + ": "
               + (status.failed() ? status.getErrorMessage() : juce::String ("the file was cut short (is the disk full?)"));
    };

    // Flushes and closes the stream of a temporary file and checks that all it wrote is on disk.
    const auto finishWriting = [&cannotWrite] (std::unique_ptr<juce::FileOutputStream>& stream, const juce::File& temporary, const juce::File& target)
    {
        stream->flush();
        if (stream->getStatus().failed())
            return cannotWrite (target, *stream);
        const auto bytes = stream->getPosition();
        stream.reset();
        return checkWrittenFile (temporary, bytes, target);
    };

    // The processor's buffer: the input's channels (which it overwrites with the output), then the key's.
    juce::AudioBuffer<float> buffer (numChannels + numKeyChannels, blockSize);
    juce::MidiBuffer midi;
    const bool reportProgress = onProgress != nullptr && (double) inputFrames > progressThresholdSeconds * sampleRate;
    int lastPercent = -1;
    nonFiniteInputSamples = 0;
    nonFiniteKeySamples = 0;

    if (reportProgress)
        onProgress (lastPercent = 0);

    // --report: the meters' levels and the gain change's extremes of every block.
    std::unique_ptr<VeltraneRenderReport> report;
    if (options.report)
    {
        report = std::make_unique<VeltraneRenderReport> (sampleRate);
        processor.gainChangeExtremes.take(); // from the first block on
    }

    // --stats: the input as read, and the output as written (before any dither).
    std::unique_ptr<VeltraneLoudnessStats> inputMeter, outputMeter;
    if (options.stats)
    {
        inputMeter = std::make_unique<VeltraneLoudnessStats> (numChannels, sampleRate);
        outputMeter = std::make_unique<VeltraneLoudnessStats> (numChannels, sampleRate);
    }

    juce::int64 start = 0;
    size_t nextChange = 0;
    for (juce::int64 blockIndex = 0; start < framesToProcess; ++blockIndex)
    {
        // The changes due by the time this block starts, through the parameter objects as --set.
        const size_t firstDue = nextChange;
        while (nextChange < changes.size() && (double) start / sampleRate >= changes[nextChange].seconds)
            ++nextChange;
        if (nextChange > firstDue)
            applySettings (processor, { changedSettings.begin() + (std::ptrdiff_t) firstDue, changedSettings.begin() + (std::ptrdiff_t) nextChange });

        const int frames = (int) juce::jmin ((juce::int64) blockSize, framesToProcess - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, frames);
        juce::AudioBuffer<float> processed (buffer.getArrayOfWritePointers(), numChannels + numKeyChannels, frames);

        // Input frames from the file, silence after its end (the tail that --align renders).
        const int framesFromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, inputFrames - start);
        if (framesFromFile > 0 && ! reader.readNext (block, 0, framesFromFile))
            return "cannot read " + quotedPath (options.inputFile) + " (it holds less audio than its header says: truncated or damaged?)";
        if (framesFromFile < frames)
            block.clear (framesFromFile, frames - framesFromFile);

        if (keyReader != nullptr)
        {
            juce::AudioBuffer<float> keyBlock (buffer.getArrayOfWritePointers() + numChannels, numKeyChannels, frames);
            const int framesFromKey = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, keyFrames - start);
            if (framesFromKey > 0 && ! keyReader->readNext (keyBlock, 0, framesFromKey))
                return "cannot read " + quotedPath (options.keyFile) + " (it holds less audio than its header says: truncated or damaged?)";
            if (framesFromKey < frames)
                keyBlock.clear (framesFromKey, frames - framesFromKey);

            for (int channel = 0; channel < numKeyChannels; ++channel)
            {
                const auto* samples = keyBlock.getReadPointer (channel);
                for (int i = 0; i < framesFromKey; ++i)
                    if (! std::isfinite (samples[i]))
                        ++nonFiniteKeySamples;
            }
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = block.getReadPointer (channel);
            for (int i = 0; i < framesFromFile; ++i)
                if (! std::isfinite (samples[i]))
                    ++nonFiniteInputSamples;
        }

        if (inputMeter != nullptr)
            inputMeter->add (block, 0, framesFromFile);

        midi.clear();
        processor.processBlock (processed, midi);

        if (report != nullptr)
        {
            const auto extremes = processor.gainChangeExtremes.take();
            const float gain = processor.gainChangeDb.load();
            report->addBlock (frames, processor.meters[0].levelDb.load(), processor.meters[3].levelDb.load(), extremes.valid ? extremes.lowestDb : gain, extremes.valid ? extremes.highestDb : gain);
        }

        if (metersStream != nullptr)
        {
            const auto line = metersLine (processor, blockIndex, frames) + "\n";
            if (! metersStream->write (line.toRawUTF8(), line.getNumBytesAsUTF8()))
                return cannotWrite (metersTarget, *metersStream);
        }

        const int firstKept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, latencyToDrop - start);
        if (firstKept < frames && ! writer.write (block, firstKept, frames - firstKept))
            return cannotWrite (outputTarget, *outputFileStream);
        if (outputMeter != nullptr && firstKept < frames)
            outputMeter->add (block, firstKept, frames - firstKept);

        start += frames;

        if (onFramesDone != nullptr)
            onFramesDone (juce::jmin (start, inputFrames));

        if (reportProgress)
        {
            const int percent = (int) (start * 100 / framesToProcess);
            if (percent != lastPercent)
                onProgress (lastPercent = percent);
        }
    }

    // Complete both files and make sure that all of them reached the disk before they replace
    // anything. The streams report a failed write through their status, and a write cut short not
    // at all, so the size of each closed file is compared with what was written to it.
    if (! writer.flush() || outputFileStream->getStatus().failed())
        return cannotWrite (outputTarget, *outputFileStream);
    const auto outputBytes = writer.getBytesWritten();
    writer.close();
    if (auto error = checkWrittenFile (outputTemporary.getFile(), outputBytes, outputTarget); error.isNotEmpty())
        return error;

    if (metersStream != nullptr)
    {
        if (auto error = finishWriting (metersStream, metersTemporary->getFile(), metersTarget); error.isNotEmpty())
            return error;
    }

    {
        // Read back as any input is (a WAV file checked first): what was written is whole.
        VeltraneAudioFileReader written;
        if (written.open (outputTemporary.getFile(), {}).isNotEmpty()
            || written.getNumFrames() != inputFrames || written.getNumChannels() != numChannels)
            return "writing " + quotedPath (outputTarget) + " failed (is the disk full?)";
    }

    if (inputMeter != nullptr)
    {
        inputStats = inputMeter->result();
        outputStats = outputMeter->result();
    }

    // The picture goes to a temporary file too and takes its place with the others.
    const auto reportTarget = report != nullptr ? resolvedTarget (options.reportFile()) : juce::File();
    std::unique_ptr<TemporaryName> reportTemporary;
    if (report != nullptr)
    {
        reportTemporary = std::make_unique<TemporaryName> (reportTarget);
        cleanup.add (reportTemporary->getFile());
        std::unique_ptr<juce::FileOutputStream> reportStream;
        if (auto error = openTemporary (*reportTemporary, reportTarget, reportStream); error.isNotEmpty())
            return error;

        const auto title = "Veltrane: " + options.inputFile.getFileName() + " -> " + options.outputFile.getFileName() + "   (" + options.describeSettings() + ")";
        if (! report->writePng (title, *reportStream))
            return "cannot draw the report " + quotedPath (reportTarget);
        if (auto error = finishWriting (reportStream, reportTemporary->getFile(), reportTarget); error.isNotEmpty())
            return error;
    }

    // Only now, with every file complete, do they replace anything: the audio first, then the meters.
    std::vector<Replacement> replacements { { outputTemporary.getFile(), outputTarget, {}, {} } };
    if (metersTemporary != nullptr)
        replacements.push_back ({ metersTemporary->getFile(), metersTarget, {}, {} });
    if (reportTemporary != nullptr)
        replacements.push_back ({ reportTemporary->getFile(), reportTarget, {}, {} });

    // One file of a batch done is not the batch done: a signal meanwhile still ends the program.
    auto error = replaceAll (replacements, cleanup, sharedCleanup == nullptr);

    // An old file that could not be put back stays under its temporary name (the error names it).
    const auto holdsOldFile = [&error] (const Replacement& r)
    { return error.isNotEmpty() && r.placed == Replacement::Placed::exchanged; };
    outputTemporary.keep = holdsOldFile (replacements[0]);
    if (metersTemporary != nullptr)
        metersTemporary->keep = holdsOldFile (replacements[1]);
    if (reportTemporary != nullptr)
        reportTemporary->keep = holdsOldFile (replacements.back());
    return error;
}

juce::String VeltraneRenderer::statsLines (const juce::File& input, const VeltraneLoudnessStats::Result& in, const juce::File& output, const VeltraneLoudnessStats::Result& out)
{
    return "input  " + quotedPath (input) + ": " + VeltraneLoudnessStats::describe (in) + "\n"
           + "output " + quotedPath (output) + ": " + VeltraneLoudnessStats::describe (out) + "\n";
}

int VeltraneRenderer::runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    // Errors are one line each, whatever the file names or values hold.
    const auto reportError = [&err] (const juce::String& message)
    {
        err << "veltrane-render: " << message.replaceCharacters ("\r\n", "  ").toStdString() << std::endl;
        return exitStatusOnError;
    };

    VeltraneRenderOptions options;
    if (auto error = options.parse (arguments, juce::File::getCurrentWorkingDirectory()); error.isNotEmpty())
        return reportError (error);

    if (options.helpRequested)
    {
        out << VeltraneRenderOptions::usage().toStdString() << std::flush;
        return 0;
    }

    if (options.isBatch())
        return VeltraneBatchRenderer (std::move (options)).run (out, err, ::isatty (STDERR_FILENO) == 1 && &err == &std::cerr);

    VeltraneRenderer renderer (std::move (options));
    bool progressShown = false;
    renderer.onProgress = [&err, &progressShown] (int percent)
    {
        err << "\rveltrane-render: rendering " << percent << "%" << std::flush;
        progressShown = true;
    };

    const auto error = renderer.run();
    if (progressShown)
        err << "\n"
            << std::flush;

    if (error.isNotEmpty())
        return reportError (error);

    if (renderer.options.stats)
        out << statsLines (renderer.options.inputFile, renderer.getInputStats(), renderer.options.outputFile, renderer.getOutputStats()).toStdString() << std::flush;

    if (const auto count = renderer.getNonFiniteInputSamples(); count > 0)
        err << "veltrane-render: " << count << (count == 1 ? " input sample was not finite and was read as 0" : " input samples were not finite and were read as 0")
            << std::endl;
    if (const auto count = renderer.getNonFiniteKeySamples(); count > 0)
        err << "veltrane-render: " << count << (count == 1 ? " key sample was not finite and was read as 0" : " key samples were not finite and were read as 0")
            << std::endl;

    return 0;
}
