#pragma once

#include <juce_core/juce_core.h>

/** What a window manager reads from and does to the program's top-level
    windows, beyond what JUCE handles. Windows are X Windows, as peers'
    native handles. The calls use the program's shared display connection
    (SharedX11Connection); while it cannot be opened they answer as without
    a display. Any thread; the calls are serialised. */

/** Sets the window's _NET_WM_NAME (UTF-8), the name current task bars and
    window lists read: JUCE sets only WM_NAME. False when there is no display
    or no window. */
bool setWindowNameHint (void* window, const juce::String& name);

/** True while a window manager is taking the window in: the window sits in
    a frame of the manager's that is not mapped yet, and is not viewable
    itself. A position read then is the frame's first, provisional one
    (openbox makes its frames at 0,0 and moves them to the window's place
    just before mapping them), not where the window will show. */
bool isAwaitingWindowManager (void* window);
