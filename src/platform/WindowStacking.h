#pragma once

#include <vector>

/** Raises the windows (X Windows, as peers' native handles) in the order
    given, so the last ends on top and each one lies above the one before.
    With a window manager the raise goes to it as a request. False when
    there is no display. Opens and closes its own connection; any thread. */
bool raiseWindowsInOrder (const std::vector<void*>& bottomFirst);
