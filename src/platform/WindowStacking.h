#pragma once

#include <vector>

/** Stacking of the program's modal dialogs. Windows are X Windows, as
    peers' native handles. Every call uses the program's shared display
    connection (SharedX11Connection), kept open: the calls follow events
    that can come in bursts. While it cannot be opened the calls answer as
    without a display. Any thread; the calls are serialised. */

/** Tells the window manager, as X11 programs do, that dialog is a modal
    dialog over owner: WM_TRANSIENT_FOR owner (none when owner is null), the
    dialog window type and the modal state. A window manager reads the type
    and the state when the window is first mapped: call before that. False
    when there is no display or no dialog. */
bool markModalDialog (void* dialog, void* owner);

/** True when the top-level windows that hold the given ones lie in the
    order given, each above the one before (other windows may lie between).
    Null entries and windows that are gone are passed over. */
bool isStackedInOrder (const std::vector<void*>& bottomFirst);

/** Brings the windows forward so the last ends on top and each lies above
    the one before. Where a window manager runs it is asked, one window
    after the other (_NET_ACTIVE_WINDOW), so the restack is its own and
    keeps the dialogs over the windows they are transient for; frames it
    made override-redirect, which JUCE restacks without asking, are raised
    directly too. With none the windows are raised directly. False when
    there is no display. */
bool bringWindowsToFront (const std::vector<void*>& bottomFirst);

/** Gives the window the keyboard focus. Where a window manager runs it is
    asked (_NET_ACTIVE_WINDOW), so its own idea of the active window follows
    and it does not hand the focus back; with none the focus is set
    directly. False when there is no display or no window. */
bool focusWindow (void* window);

/** How many display connections these functions opened so far (the
    shared one, once it is open). */
int getStackingConnectionCount();

/** How many times bringWindowsToFront restacked or asked for a restack. */
int getRestackCount();
