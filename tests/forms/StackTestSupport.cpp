#include "StackTestSupport.h"

#include <cstdint>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace formtest
{

// XQueryTree lists the root's children in stacking order, bottom first. If the query fails, count
// stays 0 and the result is -1.
int stackPosition (void* windowHandle)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;

    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    ::XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

    const auto wanted = (Window) (std::uintptr_t) windowHandle;
    int found = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == wanted)
            found = (int) i;

    if (children != nullptr)
        ::XFree (children);
    ::XCloseDisplay (display);
    return found;
}

void setInputFocus (void* windowHandle)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // A null handle selects the root window; RevertToParent decides where focus goes if this
    // window becomes unviewable.
    const auto window = windowHandle != nullptr ? (Window) (std::uintptr_t) windowHandle : DefaultRootWindow (display);
    ::XSetInputFocus (display, window, RevertToParent, CurrentTime);
    ::XCloseDisplay (display);   // flushes
}

void* transientFor (void* windowHandle)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    Window owner = None;
    // XGetTransientForHint returns 0 when the hint is absent; owner is reset to None so the caller
    // gets null.
    if (::XGetTransientForHint (display, (Window) (std::uintptr_t) windowHandle, &owner) == 0)
        owner = None;
    ::XCloseDisplay (display);
    return (void*) (std::uintptr_t) owner;
}

bool hasAtom (void* windowHandle, const std::string& property, const std::string& value)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const Atom wanted = ::XInternAtom (display, value.c_str(), False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Asks for up to 64 items of type XA_ATOM. A missing or wrongly typed property leaves data
    // null or format not 32, so the result is false.
    if (::XGetWindowProperty (display, (Window) (std::uintptr_t) windowHandle,
                              ::XInternAtom (display, property.c_str(), False), 0, 64, False, XA_ATOM,
                              &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32)
    {
        // Xlib hands back format-32 data as an array of longs, hence the unsigned long reads.
        for (unsigned long i = 0; i < count; ++i)
            found = found || reinterpret_cast<unsigned long*> (data)[i] == wanted;
    }
    if (data != nullptr)
        ::XFree (data);
    ::XCloseDisplay (display);
    return found;
}

std::string netWmName (void* windowHandle)
{
    std::string name = "<none>";
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return name;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (::XGetWindowProperty (display, (Window) reinterpret_cast<std::uintptr_t> (windowHandle),
                              ::XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType,
                              &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 8 && type == ::XInternAtom (display, "UTF8_STRING", False))
        name.assign (reinterpret_cast<const char*> (data), count);
    if (data != nullptr)
        ::XFree (data);
    ::XCloseDisplay (display);
    return name;
}

} // namespace formtest
