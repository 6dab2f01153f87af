#pragma once

#include <juce_core/juce_core.h>

/**
    Removes the renderer's temporary files when the program is interrupted (SIGINT, SIGTERM or
    SIGHUP, or SIGPIPE or SIGXFSZ from a closed standard error or a file size limit) and then ends the program by the same signal with its default action, so that Ctrl+C or
    a closed terminal leaves no hidden half-written files behind.

    While an instance exists its handlers are installed; the destructor puts the previous ones back.
    A signal that was ignored when the instance was made (SIGHUP under nohup) stays ignored. The
    paths to remove are kept in preallocated buffers, so the handler only calls unlink(), which is
    async-signal-safe. A signal delivered to another thread is passed on to the thread that made the
    instance, so the handler never runs while that thread is half-way through creating a file.

    Between holdSignals() and releaseSignals() a signal is only noted: renames that put finished
    files in place complete (or are undone) first, and releaseSignals() then acts on it. Several
    threads may hold at once (a batch renders files side by side); the last one to release acts.

    One instance at a time per process. add(), remove(), holdSignals(), dropHeldSignal() and
    releaseSignals() may be called from any thread (a batch's workers share the instance that the
    main thread made, to which every signal is passed on); each slot is claimed atomically.
*/
class VeltraneInterruptCleanup
{
public:
    VeltraneInterruptCleanup();
    ~VeltraneInterruptCleanup();

    /** Remembers a file to remove on a signal. Returns false when the path is too long or every
        place is taken (the file is then not removed on a signal). */
    bool add (const juce::File& file);

    /** Forgets a file, for example after it was renamed into place. */
    void remove (const juce::File& file);

    /** From now on a signal is only noted. */
    void holdSignals();

    /** Forgets a signal noted since holdSignals(), for when the work it would have stopped is done. */
    void dropHeldSignal();

    /** Acts on a signal noted since holdSignals(): removes the files and ends the program. */
    void releaseSignals();

    /** Room for the files of as many renders as a batch runs at once (a few each). */
    static constexpr int maxFiles = 256;

private:
    JUCE_DECLARE_NON_COPYABLE (VeltraneInterruptCleanup)
};
