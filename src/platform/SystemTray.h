#pragma once

#include <juce_core/juce_core.h>

/** Whether a notification-area (tray) host runs on the X display named by
    $DISPLAY: some client owns the _NET_SYSTEM_TRAY_S<screen> selection.
    Without one, a tray icon would be a stray 1x1 window. False when there
    is no display. Opens and closes its own connection; any thread. */
bool isSystemTrayAvailable();
