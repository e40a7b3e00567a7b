/*
 * Turns quit signals into a callback on the message thread with a self-pipe. The constructor
 * starts a Reader thread that owns two pipes. It then publishes the signal pipe's write end in
 * signalPipeWriteFd, and only after that installs onSignal for each quit signal, saving the
 * previous actions. The handler writes the signal number as one byte. The reader polls that pipe
 * and its stop pipe, logs each byte and posts quitRequested through a weak reference. The
 * destructor puts the old actions back before it clears the descriptor and destroys the reader.
 */
#include "platform/QuitSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    constexpr std::array<int, 3> quitSignals { SIGTERM, SIGHUP, SIGINT };

    // Written by the handler, so it must be lock-free; -1 while none is installed.
    std::atomic<int> signalPipeWriteFd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);

    // Indexed like quitSignals; filled by sigaction in the constructor and handed back by the
    // destructor or by a rollback.
    struct sigaction previousActions[quitSignals.size()];

    void onSignal (int signalNumber)
    {
        // The handler interrupts arbitrary code that may be about to read errno, and write can
        // change it.
        const int savedErrno = errno;
        const int fd = signalPipeWriteFd.load();

        if (fd >= 0)
        {
            // SIGTERM, SIGHUP and SIGINT all fit in one byte, so the reader gets back the same
            // number.
            const auto byte = (unsigned char) signalNumber;
            if (::write (fd, &byte, 1) < 0) {}   // a full pipe has a quit pending already
        }

        errno = savedErrno;
    }

    const char* signalName (int signalNumber)
    {
        switch (signalNumber)
        {
            case SIGTERM:  return "SIGTERM";
            case SIGHUP:   return "SIGHUP";
            case SIGINT:   return "SIGINT";
            default:       return "a signal";
        }
    }
}

//==============================================================================
/** Reads the signal pipe and posts each signal to the message thread. */
class QuitSignals::Reader  : private juce::Thread
{
public:
    explicit Reader (juce::WeakReference<QuitSignals> ownerRef)
        : juce::Thread ("QOR_QuitSignals"), owner (std::move (ownerRef))
    {
    }

    ~Reader() override
    {
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            const char stop = 0;
            if (::write (stopPipe[1], &stop, 1) < 0) {}
            waitForThreadToExit (-1);   // poll returns at once
        }

        // Closed only once the thread has stopped, since run polls the read ends until then.
        for (auto fd : { signalPipe[0], signalPipe[1], stopPipe[0], stopPipe[1] })
            if (fd >= 0)
                ::close (fd);
    }

    bool begin()
    {
        // Non-blocking write end: a handler must never block.
        if (::pipe2 (signalPipe, O_CLOEXEC) != 0
             || ::fcntl (signalPipe[1], F_SETFL, O_NONBLOCK) != 0
             || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
            return false;

        return startThread();
    }

    int getWriteFd() const noexcept     { return signalPipe[1]; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd fds[2] = { { signalPipe[0], POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            // Any event on the stop pipe, an error included, ends the thread before a pending
            // signal byte is read.
            if (fds[1].revents != 0)
                return;

            unsigned char signalNumber = 0;
            if ((fds[0].revents & POLLIN) != 0 && ::read (signalPipe[0], &signalNumber, 1) == 1)
            {
                juce::Logger::writeToLog (juce::String ("Quit requested by ") + signalName (signalNumber));

                // The weak reference is captured rather than this Reader, so a message that runs
                // after QuitSignals is destroyed finds null and does nothing.
                juce::MessageManager::callAsync ([ref = owner]
                {
                    if (auto* signals = ref.get())
                        signals->quitRequested();
                });
            }
        }
    }

    const juce::WeakReference<QuitSignals> owner;
    int signalPipe[2] = { -1, -1 };
    int stopPipe[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reader)
};

//==============================================================================
QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuitRequest (std::move (callback))
{
    // A live object already owns the handlers, signalPipeWriteFd and previousActions, so this one
    // stays uninstalled.
    if (signalPipeWriteFd.load() >= 0)
    {
        jassertfalse;   // one object at a time
        return;
    }

    reader = std::make_unique<Reader> (juce::WeakReference<QuitSignals> (this));

    if (! reader->begin())
    {
        juce::Logger::writeToLog ("Quit signals: cannot start the signal reader");
        reader.reset();
        return;
    }

    // Set before the first sigaction, so a signal that arrives while the handlers are being
    // installed already finds the pipe.
    signalPipeWriteFd = reader->getWriteFd();

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < quitSignals.size(); ++i)
    {
        if (::sigaction (quitSignals[i], &action, &previousActions[i]) != 0)
        {
            juce::Logger::writeToLog (juce::String ("Quit signals: cannot handle ") + signalName (quitSignals[i]));

            // Restores, in reverse, only the signals changed before the failing one;
            // previousActions[i] for that one was never filled.
            while (i-- > 0)
                ::sigaction (quitSignals[i], &previousActions[i], nullptr);

            signalPipeWriteFd = -1;
            reader.reset();
            return;
        }
    }

    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;

    for (size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction (quitSignals[i], &previousActions[i], nullptr);

    // The handlers are gone; only now may the pipe close.
    signalPipeWriteFd = -1;
    reader.reset();
}

// Runs on the message thread and is reached only through the reader's posted call.
void QuitSignals::quitRequested()
{
    if (onQuitRequest != nullptr)
        onQuitRequest();
}
