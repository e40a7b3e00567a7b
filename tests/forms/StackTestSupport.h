#pragma once

#include <string>

namespace formtest
{

/** Where the X window lies among the root window's children, bottom first;
    -1 when it is none of them or there is no display. Kept out of the tests'
    own files: the X headers' macros clash with JUCE names. */
int stackPosition (void* windowHandle);

/** Sets the X input focus to the window, as a window manager does; null
    puts it on the root window, as when another program takes it. */
void setInputFocus (void* windowHandle);

/** The window's WM_TRANSIENT_FOR, as a handle; null when it has none. */
void* transientFor (void* windowHandle);

/** Whether the window's atom-list property (say "_NET_WM_STATE") holds the
    atom named value. */
bool hasAtom (void* windowHandle, const std::string& property, const std::string& value);

/** The window's _NET_WM_NAME as raw bytes; "<none>" when it is missing or
    not UTF8_STRING. */
std::string netWmName (void* windowHandle);

} // namespace formtest
