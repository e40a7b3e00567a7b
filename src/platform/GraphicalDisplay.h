#pragma once

#include <juce_core/juce_core.h>

/** Whether the X display named by $DISPLAY accepts a connection. The window,
    the tray icon and every dialog need one; without it JUCE fails deep inside
    the first window. On false, reason says why in words for the user.
    Opens and closes its own connection; any thread. */
bool canConnectToDisplay (juce::String& reason);
