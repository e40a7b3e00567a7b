/*
 * Checks that a shown dialog's _NET_WM_NAME carries its title as UTF-8, also after the peer is
 * recreated and after a rename. Also checks that, with no window manager, a move made by code
 * leaves WindowManagerSync's put-back count unchanged. Each test closes its dialog and runs
 * messages until the desktop holds no components, so the next test starts with no windows.
 */
#include "forms/DialogComponent.h"
#include "forms/WindowManagerSync.h"
#include "forms/StackTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>


#include <string>

namespace
{
    class NamedDialog  : public DialogComponent
    {
    public:
        NamedDialog()   { setSize (200, 100); }
    };
}

TEST (WindowManagerSync, TheTitleIsTheUtf8NameTaskBarsRead)
{
    // Multi-byte UTF-8 characters make the comparison a check that the bytes pass through
    // unchanged.
    const auto title = juce::String::fromUTF8 ("Warteschlange \xc3\xbc \xe2\x9c\x93");
    NamedDialog dialog;
    auto* window = dialog.showDialog (title);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (formtest::netWmName (window->getPeer()->getNativeHandle()), title.toStdString());

    // A new system window (always-on-top makes one) and a new title.
    window->setAlwaysOnTop (! window->isAlwaysOnTop());
    // Checked again because toggling always-on-top gives the window a new peer.
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (formtest::netWmName (window->getPeer()->getNativeHandle()), title.toStdString());
    window->setName ("Other");
    EXPECT_EQ (formtest::netWmName (window->getPeer()->getNativeHandle()), "Other");

    dialog.closeDialog();
    EXPECT_TRUE (qortest::runMessagesUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}

TEST (WindowManagerSync, NoWindowManagerNoPutBack)
{
    // Bare X: nothing frames a window, so a move is always the window's own.
    NamedDialog dialog;
    auto* window = dialog.showDialog ("t");
    // Read after showing, so only the move below can change the count.
    const auto before = WindowManagerSync::getPutBackCount();
    window->setTopLeftPosition (40, 50);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 50));
    EXPECT_EQ (WindowManagerSync::getPutBackCount(), before);
    dialog.closeDialog();
    EXPECT_TRUE (qortest::runMessagesUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}
