#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

// X last: its macros clash with JUCE names. For the platform layer's own
// .cpp files only, as X11Connection.h.
#include "platform/X11Connection.h"

/** One display connection for the program's own short X requests beside
    the toolkit's: the tray icon's checks, the dialogs' stacking, the window
    manager hints, the held modifier keys. Opened at the first call and kept
    for the program's life; an open that fails (no display yet, a server at
    its client limit) is tried again by a later call once retryIntervalMs
    have passed since the last try, so callers that ask every few seconds
    get it back when the server takes clients again, without a connect
    attempt at every call meanwhile.

    Any thread: calls are serialised, and fn runs under the lock. Keep fn to
    requests and round trips; never wait there for another client (the
    clipboard reader has its own connection for that), and select no events
    on it: nobody reads them. */
class SharedX11Connection
{
public:
    using Opener = std::function<Display*()>;
    using Clock = std::function<double()>;   // monotonic, in milliseconds

    static constexpr double retryIntervalMs = 2500.0;

    /** A connection opened by open, whose failed opens are retried by the
        clock. It never closes what it opened: the program's connection goes
        with the process. */
    SharedX11Connection (Opener open, Clock now);

    /** The program's connection, opened with x11::openDisplay (its loss
        ends the process through DisplayLoss). */
    static SharedX11Connection& forProgram();

    /** Runs fn (Display*) on the connection under the lock and returns what
        it returns; fallback, without calling fn, when there is no
        connection now. */
    template <typename Result, typename Fn>
    Result withDisplay (Result fallback, Fn&& fn)
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto* display = connect();
        return display != nullptr ? fn (display) : fallback;
    }

    /** How many connections were opened so far: 0 until an open succeeds,
        then 1. */
    int getOpenCount() const noexcept   { return opened; }

private:
    Display* connect();   // with lock held

    const Opener open;
    const Clock now;
    std::mutex lock;
    Display* kept = nullptr;      // under lock
    double lastTry = 0;           // under lock
    int failedTries = 0;          // under lock, since the last open
    std::atomic<int> opened { 0 };

    JUCE_DECLARE_NON_COPYABLE (SharedX11Connection)
};
