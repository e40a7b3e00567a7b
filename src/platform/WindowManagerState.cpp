#include "platform/WindowManagerState.h"

// X last: its macros clash with JUCE names.
#include "platform/SharedX11Connection.h"
#include "platform/X11Windows.h"

namespace
{
    Window toWindow (void* handle)   { return (Window) (juce::pointer_sized_uint) handle; }

    /** Runs fn on the program's shared connection; fallback when there is
        no display now or no window. */
    template <typename Result, typename Fn>
    Result withWindow (void* window, Result fallback, Fn&& fn)
    {
        if (window == nullptr)
            return fallback;

        return SharedX11Connection::forProgram().withDisplay (fallback, [&] (Display* display)
        {
            // A window that went meanwhile only makes an error, which the
            // program's process-wide handler passes over (DisplayLoss).
            const Result result = fn (display, toWindow (window));
            ::XFlush (display);
            return result;
        });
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
