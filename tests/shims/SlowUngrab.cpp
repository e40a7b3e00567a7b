// Preloaded into a window manager by the placement test: each ungrab of the
// server is followed by a pause, so the manager's work between ungrabbing
// and placing a new frame (openbox's frames sit at 0,0 then) takes long
// enough for the program to read the window's position in between, as it
// does now and then on a loaded machine.
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int XUngrabServer (Display* display)
{
    using Ungrab = int (*) (Display*);
    static const auto real = reinterpret_cast<Ungrab> (dlsym (RTLD_NEXT, "XUngrabServer"));
    const int result = real (display);
    XFlush (display);
    usleep (100 * 1000);
    return result;
}
