#include "platform/DisplayLoss.h"
#include "platform/X11Connection.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace
{
    std::mutex callbackLock;
    std::function<void()> beforeExit;   // under callbackLock
    std::atomic<bool> ending { false };

    /** Waits at most waitMs for room each time: a stderr that nobody reads
        must not keep the downloads from being stored, nor the process from
        ending. */
    void writeToStderr (const std::string& text, int waitMs)
    {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0)
        {
            pollfd room { STDERR_FILENO, POLLOUT, 0 };
            const int ready = ::poll (&room, 1, waitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return;

            const auto written = ::write (STDERR_FILENO, p, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            p += written;
            left -= (size_t) written;
        }
    }

    /** Never returns: Xlib would call exit(1) after it, and the display may
        not be used again. _exit, not exit: static destructors would tear
        down the toolkit over its dead display while other threads still
        run. */
    [[noreturn]] void endProcess (Display* display)
    {
        // Every connection breaks at once when the server ends, each on its
        // own thread; one of them ends the process.
        if (ending.exchange (true))
            for (;;)
                ::pause();

        // The time limit first: nothing below may keep the process from ending.
        try
        {
            std::thread ([]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (DisplayLoss::exitTimeoutMs));
                writeToStderr ("qor: the downloads did not stop in time; quitting without them\n", 0);
                ::_exit (1);
            }).detach();
        }
        catch (const std::exception&) {}   // no time limit then

        const char* name = DisplayString (display);
        writeToStderr (std::string ("qor: the connection to the X display ") + (name != nullptr ? name : "")
                       + " was lost; stopping the downloads and quitting\n", 1000);

        // Nothing may unwind into Xlib, which called us.
        try
        {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> sl (callbackLock);
                call = beforeExit;
            }
            if (call != nullptr)
                call();
        }
        catch (...)
        {
            writeToStderr ("qor: the downloads could not be stopped in order; quitting without them\n", 1000);
            ::_exit (1);
        }

        ::_exit (0);
    }

    int onIOError (Display* display)                 { endProcess (display); }

    // A request that failed (a window gone in the meantime) is not worth
    // ending the program for; Xlib's default handler would.
    int ignoreProtocolError (Display*, XErrorEvent*) { return 0; }
    void onConnectionLost (Display* display, void*)  { endProcess (display); }
}

void DisplayLoss::install (std::function<void()> callback)
{
    {
        const std::lock_guard<std::mutex> sl (callbackLock);
        beforeExit = std::move (callback);
    }
    ::XSetIOErrorHandler (onIOError);
    ::XSetErrorHandler (ignoreProtocolError);
}

namespace x11
{

Display* openDisplay()
{
    auto* display = ::XOpenDisplay (nullptr);
    if (display != nullptr)
        ::XSetIOErrorExitHandler (display, onConnectionLost, nullptr);
    return display;
}

} // namespace x11
