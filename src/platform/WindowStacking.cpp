#include "platform/WindowStacking.h"

#include <juce_core/juce_core.h>

#include <atomic>

// X last: its macros clash with JUCE names.
#include "platform/SharedX11Connection.h"
#include "platform/X11Windows.h"
#include <X11/Xatom.h>

namespace
{
    std::atomic<int> restacks { 0 };

    Window toWindow (void* handle)   { return (Window) (juce::pointer_sized_uint) handle; }

    Atom atom (Display* display, const char* name)   { return ::XInternAtom (display, name, False); }

    /** Runs fn on the program's shared connection; fallback when there is
        no display now. */
    template <typename Result, typename Fn>
    Result withDisplay (Result fallback, Fn&& fn)
    {
        return SharedX11Connection::forProgram().withDisplay (fallback, std::forward<Fn> (fn));
    }

    void appendAtom (Display* display, Window window, const char* property, const char* value)
    {
        const Atom added = atom (display, value);
        if (! x11::listHolds (display, window, property, added))
            ::XChangeProperty (display, window, atom (display, property), XA_ATOM, 32, PropModeAppend,
                               reinterpret_cast<const unsigned char*> (&added), 1);
    }

    /** Asks the window manager to activate the window (raise and focus it).
        Source 2, as a pager's: a program's own (1) may be refused by
        focus-stealing rules. */
    void askToActivate (Display* display, Window window)
    {
        XEvent ev {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = atom (display, "_NET_ACTIVE_WINDOW");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;
        ev.xclient.data.l[1] = CurrentTime;
        ::XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
}

bool markModalDialog (void* dialog, void* owner)
{
    if (dialog == nullptr)
        return false;

    return withDisplay (false, [&] (Display* display)
    {
        const auto window = toWindow (dialog);
        if (owner != nullptr && owner != dialog)
            ::XSetTransientForHint (display, window, toWindow (owner));

        const Atom dialogType = atom (display, "_NET_WM_WINDOW_TYPE_DIALOG");
        ::XChangeProperty (display, window, atom (display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (&dialogType), 1);
        // Added to what the toolkit put there (skip-taskbar, above).
        appendAtom (display, window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");

        ::XSync (display, False);
        return true;
    });
}

bool isStackedInOrder (const std::vector<void*>& bottomFirst)
{
    return withDisplay (true, [&] (Display* display)
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (::XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return true;

        auto positionOf = [&] (Window w)
        {
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == w)
                    return (int) i;
            return -1;
        };

        bool inOrder = true;
        int last = -1;
        for (auto* handle : bottomFirst)
        {
            const int position = handle != nullptr ? positionOf (x11::topLevelOf (display, toWindow (handle))) : -1;
            if (position < 0)
                continue;
            inOrder = inOrder && position >= last;
            last = juce::jmax (last, position);
        }

        if (children != nullptr)
            ::XFree (children);
        return inOrder;
    });
}

bool bringWindowsToFront (const std::vector<void*>& bottomFirst)
{
    return withDisplay (false, [&] (Display* display)
    {
        ++restacks;
        const bool managed = x11::windowManagerCheck (display) != None;

        for (auto* handle : bottomFirst)
        {
            if (handle == nullptr)
                continue;

            if (! managed)
            {
                ::XRaiseWindow (display, toWindow (handle));
                continue;
            }

            // Some managers (fluxbox) ignore a program's raise; all of them
            // honour an activation.
            askToActivate (display, toWindow (handle));

            // A manager whose frames are override-redirect (icewm) sees no
            // request when JUCE restacks them: its own order then says the
            // dialog is on top, and asking it changes nothing. The frames
            // are put back as directly as JUCE moved them.
            const Window frame = x11::topLevelOf (display, toWindow (handle));
            XWindowAttributes attributes {};
            if (frame != None && frame != toWindow (handle)
                && ::XGetWindowAttributes (display, frame, &attributes) && attributes.override_redirect)
                ::XRaiseWindow (display, frame);
        }

        ::XFlush (display);
        return true;
    });
}

bool focusWindow (void* handle)
{
    if (handle == nullptr)
        return false;

    return withDisplay (false, [&] (Display* display)
    {
        // A focus set behind a manager's back leaves the manager's own
        // active window where it was (its task bar, its next focus choice);
        // asked, it moves both.
        const Window window = toWindow (handle);
        XWindowAttributes attributes {};
        if (x11::windowManagerCheck (display) != None)
            askToActivate (display, window);
        else if (::XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable)
            ::XSetInputFocus (display, window, RevertToParent, CurrentTime);   // else X refuses it (BadMatch)

        ::XFlush (display);
        return true;
    });
}

int getStackingConnectionCount()   { return SharedX11Connection::forProgram().getOpenCount(); }
int getRestackCount()              { return restacks; }
