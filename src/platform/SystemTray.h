#pragma once

#include <juce_core/juce_core.h>

/** Whether a notification-area (tray) host runs on the X display named by
    $DISPLAY: some client owns the _NET_SYSTEM_TRAY_S<screen> selection.
    Without one, a tray icon would be a stray 1x1 window. False when there
    is no display. Opens and closes its own connection; any thread. */
bool isSystemTrayAvailable();

/** Asks the XEmbed tray that holds the icon window windowHandle (an X
    Window, as a peer's native handle) for a side x side square: sets the
    window's minimum-size hint, which such a tray sizes its icons by and
    JUCE drops whenever it sets the window's bounds, and tells the tray
    again that the icon is mapped. False when there is no display or no
    window. Opens and closes its own connection; any thread. */
bool requestTrayIconSize (void* windowHandle, int side);

/** True while the icon window windowHandle (an X Window) sits inside
    another window, as a tray's socket holds it; false when it is a window of
    its own, on the root or in a window manager's frame, when there is no
    display or no window. Opens a connection of its own at the first call
    and keeps it; any thread. */
bool isTrayIconDocked (void* windowHandle);

/** Asks the tray that owns _NET_SYSTEM_TRAY_S<screen> now to embed the
    window (SYSTEM_TRAY_REQUEST_DOCK). False when no tray runs or there is
    no display. Opens and closes its own connection; any thread. */
bool requestTrayDock (void* windowHandle);

/** How many display connections these functions opened so far. */
int getTrayConnectionCount();
