#pragma once

// For the platform layer's own .cpp files only: the X headers' macros clash
// with JUCE names everywhere else.
#include <X11/Xlib.h>

#include <vector>

namespace x11
{

/** The 32-bit values of the window's property (ids, atoms, cardinals), at
    most maxCount of them; empty when it is missing or the window is gone. */
std::vector<unsigned long> longsProperty (Display*, Window, const char* name, long maxCount);

/** A property of the window holding one window id (or another 32-bit id,
    such as a visual's); None when it is missing or the window is gone. */
Window windowProperty (Display*, Window, const char* name);

/** The window manager's check window while a manager that names itself
    (_NET_SUPPORTING_WM_CHECK, on the root and on the check window) runs;
    None otherwise: a manager that ended may leave the root's property. */
Window windowManagerCheck (Display*);

/** Whether the window's list property (say "_NET_CLIENT_LIST" or
    "_NET_WM_STATE") holds the id or atom wanted. */
bool listHolds (Display*, Window, const char* name, unsigned long wanted);

/** The window's parent; None when it lies on the root or is gone. */
Window parentOf (Display*, Window);

/** The child of the root that holds the window (a manager's frame, or the
    window itself); None when the window is gone. */
Window topLevelOf (Display*, Window);

} // namespace x11
