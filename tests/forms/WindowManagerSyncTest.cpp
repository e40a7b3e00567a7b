#include "forms/DialogComponent.h"
#include "forms/WindowManagerSync.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace
{
    /** The window's _NET_WM_NAME as raw bytes, read on a connection of the
        test's own; "<none>" when it is missing or not UTF8_STRING. */
    std::string netWmName (void* handle)
    {
        std::string name = "<none>";
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return name;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, (Window) (juce::pointer_sized_uint) handle,
                                XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType,
                                &type, &format, &count, &after, &data) == Success
            && data != nullptr && format == 8 && type == XInternAtom (display, "UTF8_STRING", False))
            name.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);
        XCloseDisplay (display);
        return name;
    }

    class NamedDialog  : public DialogComponent
    {
    public:
        NamedDialog()   { setSize (200, 100); }
    };
}

TEST (WindowManagerSync, TheTitleIsTheUtf8NameTaskBarsRead)
{
    const auto title = juce::String::fromUTF8 ("Warteschlange \xc3\xbc \xe2\x9c\x93");
    NamedDialog dialog;
    auto* window = dialog.showDialog (title);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (netWmName (window->getPeer()->getNativeHandle()), title.toStdString());

    // A new system window (always-on-top makes one) and a new title.
    window->setAlwaysOnTop (! window->isAlwaysOnTop());
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (netWmName (window->getPeer()->getNativeHandle()), title.toStdString());
    window->setName ("Other");
    EXPECT_EQ (netWmName (window->getPeer()->getNativeHandle()), "Other");

    dialog.closeDialog();
    EXPECT_TRUE (qortest::runMessagesUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}

TEST (WindowManagerSync, NoWindowManagerNoPutBack)
{
    // Bare X: nothing frames a window, so a move is always the window's own.
    NamedDialog dialog;
    auto* window = dialog.showDialog ("t");
    const auto before = WindowManagerSync::getPutBackCount();
    window->setTopLeftPosition (40, 50);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 50));
    EXPECT_EQ (WindowManagerSync::getPutBackCount(), before);
    dialog.closeDialog();
    EXPECT_TRUE (qortest::runMessagesUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}
