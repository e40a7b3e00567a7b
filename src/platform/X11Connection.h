#pragma once

// For the platform layer's own .cpp files only: the X headers' macros clash
// with JUCE names everywhere else.
#include <X11/Xlib.h>

namespace x11
{

/** XOpenDisplay (nullptr) for a connection of the program's own: its loss
    ends the process through DisplayLoss, never through Xlib's exit(1), even
    while another handler than DisplayLoss's is installed. Any thread. */
Display* openDisplay();

} // namespace x11
