#include "platform/WindowManagerState.h"

// X last: its macros clash with JUCE names.
#include "platform/X11Connection.h"
#include "platform/X11Windows.h"

#include <mutex>

namespace
{
    std::mutex keptLock;

    Window toWindow (void* handle)   { return (Window) (juce::pointer_sized_uint) handle; }

    /** The kept connection; call with keptLock held. */
    Display* keptDisplay()
    {
        static Display* const display = x11::openDisplay();
        return display;
    }

    /** Runs fn on the kept connection under its lock; fallback when there
        is no display or no window. */
    template <typename Result, typename Fn>
    Result withWindow (void* window, Result fallback, Fn&& fn)
    {
        if (window == nullptr)
            return fallback;
        const std::lock_guard<std::mutex> guard (keptLock);
        auto* display = keptDisplay();
        if (display == nullptr)
            return fallback;
        // A window that went meanwhile only makes an error, which JUCE's
        // handler (process-wide) logs and passes over.
        const Result result = fn (display, toWindow (window));
        ::XFlush (display);
        return result;
    }
}

bool setWindowNameHint (void* window, const juce::String& name)
{
    return withWindow (window, false, [&] (Display* display, Window w)
    {
        const auto utf8 = name.toStdString();
        ::XChangeProperty (display, w, ::XInternAtom (display, "_NET_WM_NAME", False),
                           ::XInternAtom (display, "UTF8_STRING", False), 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (utf8.data()), (int) utf8.size());
        return true;
    });
}

bool isAwaitingWindowManager (void* window)
{
    return withWindow (window, false, [] (Display* display, Window w)
    {
        XWindowAttributes attributes {};
        if (::XGetWindowAttributes (display, w, &attributes) == 0 || attributes.map_state == IsViewable)
            return false;

        const Window frame = x11::topLevelOf (display, w);
        if (frame == None || frame == w)
            return false;   // on the root: its position is its own

        XWindowAttributes frameAttributes {};
        return ::XGetWindowAttributes (display, frame, &frameAttributes) != 0
            && frameAttributes.map_state == IsUnmapped;
    });
}
