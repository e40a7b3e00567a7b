#pragma once

#include <memory>
#include <mutex>

/** Which of Ctrl, Shift and Alt are held on the desktop at this moment,
    whichever window has the focus. getHeldKeys may be called from any
    thread; calls are serialised. */
class ModifierKeyState
{
public:
    struct Keys
    {
        bool ctrl = false, shift = false, alt = false;
    };

    virtual ~ModifierKeyState() = default;

    virtual Keys getHeldKeys() = 0;

    /** Asks the X server directly through the program's shared connection
        (JUCE's own query only sees keys pressed in our windows). Without an
        X display (a Wayland-only session, a headless run, a server at its
        client limit) nothing is held. */
    static std::unique_ptr<ModifierKeyState> createForDesktop();
};

/** Keys set by hand, for tests. */
class SettableModifierKeyState  : public ModifierKeyState
{
public:
    void setHeldKeys (Keys k)
    {
        const std::lock_guard<std::mutex> sl (lock);
        keys = k;
    }

    Keys getHeldKeys() override
    {
        const std::lock_guard<std::mutex> sl (lock);
        return keys;
    }

private:
    std::mutex lock;
    Keys keys;
};
