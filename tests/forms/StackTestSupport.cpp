#include "StackTestSupport.h"

#include <cstdint>

#include <X11/Xlib.h>

namespace formtest
{

int stackPosition (void* windowHandle)
{
    Display* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;

    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    ::XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

    const auto wanted = (Window) (std::uintptr_t) windowHandle;
    int found = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == wanted)
            found = (int) i;

    if (children != nullptr)
        ::XFree (children);
    ::XCloseDisplay (display);
    return found;
}

} // namespace formtest
