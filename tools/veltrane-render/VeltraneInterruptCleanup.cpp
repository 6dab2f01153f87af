#include "VeltraneInterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace
{
// SIGPIPE comes from a progress line written to a closed pipe, SIGXFSZ from a write past the file
// size limit: both would otherwise end the program with the temporary files left behind.
constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ };
constexpr int numHandledSignals = (int) (sizeof (handledSignals) / sizeof (handledSignals[0]));

// Everything the handler reads lives here, allocated before any signal can arrive. A path is
// written while its flag is clear and the flag is set after it, so the handler never reads a path
// that is being changed.
// A slot is free, being written by the thread that claimed it, or armed.
enum SlotState
{
    slotFree,
    slotClaimed,
    slotArmed
};
char paths[VeltraneInterruptCleanup::maxFiles][PATH_MAX];
std::atomic<int> slots[VeltraneInterruptCleanup::maxFiles];
std::atomic<int> holding { 0 }; // how many threads are putting finished files in place
std::atomic<int> heldSignal { 0 };
std::atomic<bool> instanceExists { false };
pthread_t owner;

struct sigaction previousActions[numHandledSignals];
bool installed[numHandledSignals] = {};

static_assert (std::atomic<int>::is_always_lock_free,
    "the signal handler may only touch lock-free atomics");

void removeFiles() noexcept
{
    for (int i = 0; i < VeltraneInterruptCleanup::maxFiles; ++i)
        if (slots[i].load() == slotArmed)
            ::unlink (paths[i]);
}

/** Removes the files, then ends the program by the signal as if it had never been handled. */
void endBySignal (int signalNumber) noexcept
{
    removeFiles();

    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (signalNumber, &defaultAction, nullptr);

    // Inside the handler the signal is blocked: unblock it so that raise() acts at once.
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, signalNumber);
    ::pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
    ::raise (signalNumber);
    ::_exit (128 + signalNumber); // not reached: the default action of every handled signal ends the program
}

extern "C" void handleInterrupt (int signalNumber)
{
    const int savedErrno = errno;

    if (! ::pthread_equal (::pthread_self(), owner))
        ::pthread_kill (owner, signalNumber);
    else if (holding.load() > 0)
        heldSignal.store (signalNumber);
    else
        endBySignal (signalNumber);

    errno = savedErrno;
}
} // namespace

VeltraneInterruptCleanup::VeltraneInterruptCleanup()
{
    const bool another = instanceExists.exchange (true);
    jassertquiet (! another); // one instance at a time

    for (auto& slot : slots)
        slot.store (slotFree);
    holding.store (0);
    heldSignal.store (0);
    owner = ::pthread_self();

    struct sigaction action
    {
    };
    action.sa_handler = handleInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (auto s : handledSignals)
        sigaddset (&action.sa_mask, s); // one handler at a time

    for (int i = 0; i < numHandledSignals; ++i)
    {
        installed[i] = false;
        if (::sigaction (handledSignals[i], nullptr, &previousActions[i]) != 0)
            continue;
        if (! (previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction (handledSignals[i], &action, nullptr) == 0;
    }
}

VeltraneInterruptCleanup::~VeltraneInterruptCleanup()
{
    while (holding.load() > 0)
        releaseSignals();

    for (int i = 0; i < numHandledSignals; ++i)
        if (installed[i])
            ::sigaction (handledSignals[i], &previousActions[i], nullptr);

    for (auto& slot : slots)
        slot.store (slotFree);
    instanceExists.store (false);
}

bool VeltraneInterruptCleanup::add (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    const auto length = std::strlen (path);
    if (length == 0 || length >= (size_t) PATH_MAX)
        return false;

    for (int i = 0; i < maxFiles; ++i)
    {
        int expected = slotFree;
        if (! slots[i].compare_exchange_strong (expected, slotClaimed))
            continue;
        std::memcpy (paths[i], path, length + 1);
        slots[i].store (slotArmed);
        return true;
    }
    return false;
}

void VeltraneInterruptCleanup::remove (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    for (int i = 0; i < maxFiles; ++i)
        if (slots[i].load() == slotArmed && std::strcmp (paths[i], path) == 0)
            slots[i].store (slotFree);
}

void VeltraneInterruptCleanup::holdSignals()
{
    holding.fetch_add (1);
}

void VeltraneInterruptCleanup::dropHeldSignal()
{
    heldSignal.store (0);
}

void VeltraneInterruptCleanup::releaseSignals()
{
    // The last thread to let go acts on a signal that came meanwhile.
    if (holding.fetch_sub (1) == 1)
        if (const int signalNumber = heldSignal.exchange (0); signalNumber != 0)
            endBySignal (signalNumber);
}
