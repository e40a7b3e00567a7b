#include "platform/DisplayLoss.h"
#include "platform/X11Connection.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
    std::mutex callbackLock;
    std::function<void()> beforeExit;   // under callbackLock
    std::atomic<bool> ending { false };

    void writeToStderr (const std::string& text)
    {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0)
        {
            const auto written = ::write (STDERR_FILENO, p, left);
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

        const char* name = DisplayString (display);
        writeToStderr (std::string ("qor: the connection to the X display ") + (name != nullptr ? name : "")
                       + " was lost; stopping the downloads and quitting\n");

        try
        {
            std::thread ([]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (DisplayLoss::exitTimeoutMs));
                writeToStderr ("qor: the downloads did not stop in time; quitting without them\n");
                ::_exit (1);
            }).detach();
        }
        catch (const std::exception&) {}   // no time limit then

        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> sl (callbackLock);
            call = beforeExit;
        }
        if (call != nullptr)
            call();

        ::_exit (0);
    }

    int onIOError (Display* display)                 { endProcess (display); }
    void onConnectionLost (Display* display, void*)  { endProcess (display); }
}

void DisplayLoss::install (std::function<void()> callback)
{
    {
        const std::lock_guard<std::mutex> sl (callbackLock);
        beforeExit = std::move (callback);
    }
    ::XSetIOErrorHandler (onIOError);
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
