#include "platform/ModifierKeyState.h"

#include "platform/X11Connection.h"

namespace
{
    class X11ModifierKeyState  : public ModifierKeyState
    {
    public:
        // A display of our own: the GUI's connection belongs to the message
        // thread, and this one is asked from the service thread.
        X11ModifierKeyState() : display (x11::openDisplay()) {}

        ~X11ModifierKeyState() override
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        Keys getHeldKeys() override
        {
            const std::lock_guard<std::mutex> sl (lock);

            if (display == nullptr)
                return {};

            Window root = 0, child = 0;
            int rootX = 0, rootY = 0, winX = 0, winY = 0;
            unsigned int mask = 0;

            // The mask is filled in even when the pointer is on another screen.
            XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);

            Keys keys;
            keys.ctrl  = (mask & ControlMask) != 0;
            keys.shift = (mask & ShiftMask) != 0;
            keys.alt   = (mask & Mod1Mask) != 0;
            return keys;
        }

    private:
        std::mutex lock;
        Display* display;
    };
}

std::unique_ptr<ModifierKeyState> ModifierKeyState::createForDesktop()
{
    return std::make_unique<X11ModifierKeyState>();
}
