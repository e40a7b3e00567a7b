/*
 * Reads X window properties and walks the window tree on a display the caller supplies.
 * longsProperty is the one property reader; windowProperty, windowManagerCheck and listHolds take
 * their values from it. parentOf and topLevelOf ask XQueryTree and free its child list on every
 * call.
 */
#include "platform/X11Windows.h"

namespace x11
{

std::vector<unsigned long> longsProperty (Display* display, Window window, const char* name, long maxCount)
{
    std::vector<unsigned long> values;
    // Passing True only looks the atom up, so a lookup never creates a new atom on the server.
    const Atom property = ::XInternAtom (display, name, True);
    if (property == None)
        return values;   // an atom nobody made is set on no window

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // maxCount is counted in 32-bit units, and Xlib hands format-32 data back as an array of
    // longs, one value per long, which is why it is read as unsigned long.
    if (::XGetWindowProperty (display, window, property, 0, maxCount, False, AnyPropertyType,
                              &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32)
    {
        const auto* longs = reinterpret_cast<unsigned long*> (data);
        values.assign (longs, longs + count);
    }
    if (data != nullptr)
        ::XFree (data);
    return values;
}

Window windowProperty (Display* display, Window window, const char* name)
{
    const auto values = longsProperty (display, window, name, 1);
    return values.size() == 1 ? (Window) values[0] : None;
}

Window windowManagerCheck (Display* display)
{
    const Window check = windowProperty (display, DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");
    // A leftover root property can point at a window that no longer names itself, so both links
    // must agree.
    return check != None && windowProperty (display, check, "_NET_SUPPORTING_WM_CHECK") == check ? check : None;
}

bool listHolds (Display* display, Window window, const char* name, unsigned long wanted)
{
    // Up to 65536 entries are fetched; a longer list is searched only in its first part.
    for (auto value : longsProperty (display, window, name, 65536))
        if (value == wanted)
            return true;
    return false;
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
    // The walk gives up after 32 levels and answers None.
    for (int depth = 0; depth < 32; ++depth)
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        const auto ok = ::XQueryTree (display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            ::XFree (children);
        // The root itself has no parent, so topLevelOf of the root is None.
        if (ok == 0 || parent == None)
            return None;
        if (parent == root)
            return window;
        window = parent;
    }
    return None;
}

} // namespace x11
