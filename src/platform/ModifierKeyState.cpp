#include "platform/ModifierKeyState.h"

#include "platform/SharedX11Connection.h"

namespace
{
    class X11ModifierKeyState  : public ModifierKeyState
    {
    public:
        // Asked from the service thread: not the GUI's connection, which
        // belongs to the message thread, but the program's shared one.
        Keys getHeldKeys() override
        {
            return SharedX11Connection::forProgram().withDisplay (Keys(), [] (Display* display)
            {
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
            });
        }
    };
}

std::unique_ptr<ModifierKeyState> ModifierKeyState::createForDesktop()
{
    return std::make_unique<X11ModifierKeyState>();
}
