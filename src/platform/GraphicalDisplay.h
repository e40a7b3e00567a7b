#pragma once

#include <juce_core/juce_core.h>

/** Whether the X display named by $DISPLAY accepts a connection. The window,
    the tray icon and every dialog need one; without it JUCE fails deep inside
    the first window. On false, reason says why in words for the user.
    Opens and closes its own connection; any thread. */
bool canConnectToDisplay (juce::String& reason);

/** canConnectToDisplay's reason for a display named but not answering: also
    for the toolkit's own connection, which may fail after ours succeeded. */
juce::String describeUnansweringDisplay();

/** The line the program ends with, on stderr, when it has no display. */
juce::String getNoDisplayMessage (const juce::String& reason);
