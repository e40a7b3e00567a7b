// qor_map_watch: prints a line for every map of a window that was made a
// child of the root window after it started (a top-level window, or the
// frame a window manager puts one in):
//   map 0x1a00007 120 80 qor
// with the window's place on the screen when the map was seen and its name
// (empty for none). "ready" comes first, once it watches; "barrier" each
// time the root's property QOR_MAP_BARRIER is set (every event before it
// has been printed by then). Runs until it is killed. Test-only.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    struct Seen
    {
        std::string name;
        int x = 0, y = 0;
        unsigned long lastMapSerial = 0;
    };

    std::string readName (Display* display, Window window)
    {
        const Atom netName = XInternAtom (display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty (display, window, netName, 0, 1024, False, utf8, &type, &format,
                                &count, &after, &data) == Success && data != nullptr && format == 8)
            name.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);

        // WM_NAME as it is stored, whatever its encoding: the names looked
        // for are plain ASCII.
        XTextProperty text {};
        if (name.empty() && XGetWMName (display, window, &text) && text.value != nullptr)
        {
            if (text.format == 8)
                name.assign (reinterpret_cast<const char*> (text.value), text.nitems);
            XFree (text.value);
        }
        return name;
    }
}

int main()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "qor_map_watch: no X display\n");
        return 1;
    }
    // Windows come and go under it: a read of one just destroyed is no error.
    XSetErrorHandler (ignoreXError);

    const Window root = DefaultRootWindow (display);
    const Atom barrier = XInternAtom (display, "QOR_MAP_BARRIER", False);
    XSelectInput (display, root, SubstructureNotifyMask | PropertyChangeMask);
    XSync (display, False);
    std::printf ("ready\n");
    std::fflush (stdout);

    // The name and place are kept as they change: a window destroyed right
    // after its map is gone when the map is read.
    std::map<Window, Seen> windows;
    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
        switch (event.type)
        {
            case CreateNotify:
            {
                const auto& created = event.xcreatewindow;
                if (created.parent != root)
                    break;
                XSelectInput (display, created.window, StructureNotifyMask | PropertyChangeMask);
                auto& seen = windows[created.window];
                seen = { readName (display, created.window), created.x, created.y, 0 };
                break;
            }

            case ConfigureNotify:
            {
                const auto& configured = event.xconfigure;
                auto found = windows.find (configured.window);
                if (found == windows.end())
                    break;
                int x = 0, y = 0;
                Window child = None;
                if (XTranslateCoordinates (display, configured.window, root, 0, 0, &x, &y, &child))
                    found->second.x = x, found->second.y = y;
                break;
            }

            case PropertyNotify:
            {
                if (event.xproperty.window == root)
                {
                    if (event.xproperty.atom == barrier && event.xproperty.state == PropertyNewValue)
                    {
                        std::printf ("barrier\n");
                        std::fflush (stdout);
                    }
                    break;
                }
                auto found = windows.find (event.xproperty.window);
                if (found != windows.end())
                {
                    const auto name = readName (display, event.xproperty.window);
                    if (! name.empty())
                        found->second.name = name;
                }
                break;
            }

            case MapNotify:
            {
                // Reported twice for a child of the root (to the root and to
                // the window itself): one map, one line.
                const auto& mapped = event.xmap;
                auto found = windows.find (mapped.window);
                if (found == windows.end() || found->second.lastMapSerial == mapped.serial)
                    break;
                auto& seen = found->second;
                seen.lastMapSerial = mapped.serial;
                int x = 0, y = 0;
                Window child = None;
                if (XTranslateCoordinates (display, mapped.window, root, 0, 0, &x, &y, &child))
                    seen.x = x, seen.y = y;
                const auto name = readName (display, mapped.window);
                if (! name.empty())
                    seen.name = name;
                std::printf ("map 0x%lx %d %d %s\n", mapped.window, seen.x, seen.y, seen.name.c_str());
                std::fflush (stdout);
                break;
            }

            case DestroyNotify:
                windows.erase (event.xdestroywindow.window);
                break;

            default:
                break;
        }
    }
}
