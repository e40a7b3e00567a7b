#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Whether a notification-area (tray) host runs on the X display named by
    $DISPLAY: some client owns the _NET_SYSTEM_TRAY_S<screen> selection.
    Without one, a tray icon would be a stray 1x1 window. False when there
    is no display. Opens and closes its own connection; any thread. */
bool isSystemTrayAvailable();

/** True while the icon window windowHandle (an X Window, as a peer's native
    handle) sits inside a window of another client, as a tray's socket holds
    it; false when it is a window of its own, on the root or held by a
    window manager in a frame of the manager's, when there is no display or
    no window. The calls below down to readTrayBackground use the program's
    shared connection (SharedX11Connection), and answer as without a
    display while it cannot be opened; any thread. */
bool isTrayIconDocked (void* windowHandle);

/** True while a window manager holds the icon window as a window of its
    own (it took it up from the root before a tray could). */
bool isTrayIconHeldByWindowManager (void* windowHandle);

/** True while the icon window sits in a socket of the tray whose manager
    window is tray (from getTrayManager): inside a window of that tray's
    client, not held by a window manager. A panel that hides itself keeps
    its icons so, out of sight; a tray that died has left them. */
bool isTrayIconHeldByTray (void* windowHandle, juce::uint64 tray);

/** Maps the icon window when it sits in a tray unmapped: a window manager
    that let it go to the tray may unmap it after the tray mapped it, and a
    tray that mapped it once (tint2) does not map it again, so the icon
    would stay invisible in its slot. True when it was mapped. */
bool mapDockedTrayIcon (void* windowHandle);

/** True while the icon window is shown where it is: viewable, larger than
    1 x 1, and at least partly on the screen. A tray can hold an icon it
    gives no room: xfce4-panel moves it to (-9999,-9999). */
bool isTrayIconShown (void* windowHandle);

/** The window through which a tray owns _NET_SYSTEM_TRAY_S<screen> now, or
    0 when no tray runs or there is no display. A tray that starts anew
    owns it through another window. */
juce::uint64 getTrayManager();

/** The depth of the visual the running tray offers its icons
    (_NET_SYSTEM_TRAY_VISUAL), or 0 when it names none or no tray runs. */
int getTrayVisualDepth();

/** Reads what the tray draws behind the icon window (its parent's
    background) as width x height 0xRRGGBB pixels, row by row. False when
    the window is not shown inside a window of its own depth. */
bool readTrayBackground (void* windowHandle, int width, int height, std::vector<juce::uint32>& rgb);

/** Asks the XEmbed tray that holds, or is about to take, the icon window
    for a side x side square: sets the window's minimum-size hint, which
    such a tray sizes its icons by, and tells the tray that the icon wants
    to be mapped (_XEMBED_INFO), which an embedder does for it. Written on
    display (a Display*: the connection that made the window, JUCE's), so
    the writes land after that connection's own: JUCE rewrites the hints
    without the minimum size whenever it sets the window's bounds. False
    when there is no display or no window. Flushes display; call from the
    thread that uses display. */
bool requestTrayIconSize (void* display, void* windowHandle, int side);

/** Asks the tray whose manager window is tray (from getTrayManager) to
    embed the icon window (SYSTEM_TRAY_REQUEST_DOCK). Sent on display, as
    requestTrayIconSize, so the tray sees the window and its properties
    before the request. False when there is no display, window or tray. */
bool requestTrayDock (void* display, void* windowHandle, juce::uint64 tray);

/** How many display connections these functions opened so far, the
    shared one included once it is open. */
int getTrayConnectionCount();
