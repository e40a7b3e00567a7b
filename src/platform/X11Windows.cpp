#include "platform/X11Windows.h"

namespace x11
{

Window windowProperty (Display* display, Window window, const char* name)
{
    const Atom property = ::XInternAtom (display, name, True);
    if (property == None)
        return None;   // an atom nobody made is set on no window

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = None;
    if (::XGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType,
                              &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        result = (Window) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        ::XFree (data);
    return result;
}

Window windowManagerCheck (Display* display)
{
    const Window check = windowProperty (display, DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");
    return check != None && windowProperty (display, check, "_NET_SUPPORTING_WM_CHECK") == check ? check : None;
}

bool listsWindow (Display* display, Window window, const char* name, Window wanted)
{
    const Atom property = ::XInternAtom (display, name, True);
    if (property == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (::XGetWindowProperty (display, window, property, 0, 65536, False, AnyPropertyType,
                              &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32)
    {
        const auto* windows = reinterpret_cast<unsigned long*> (data);
        for (unsigned long i = 0; i < count && ! found; ++i)
            found = windows[i] == wanted;
    }
    if (data != nullptr)
        ::XFree (data);
    return found;
}

Window parentOf (Display* display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    const auto ok = ::XQueryTree (display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        ::XFree (children);
    return ok != 0 && parent != root ? parent : None;
}

Window topLevelOf (Display* display, Window window)
{
    for (int depth = 0; depth < 32; ++depth)
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        const auto ok = ::XQueryTree (display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            ::XFree (children);
        if (ok == 0 || parent == None)
            return None;
        if (parent == root)
            return window;
        window = parent;
    }
    return None;
}

} // namespace x11
