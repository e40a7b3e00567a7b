#include "app/StrandedEventWake.h"
#include "forms/CheckboxFormValue.h"
#include "forms/DialogComponent.h"
#include "forms/ModalFocusKeeper.h"
#include "forms/TextFormValue.h"
#include "forms/TextSpan.h"
#include "FormTestSupport.h"
#include "support/MessageLoop.h"

#include "StackTestSupport.h"
#include "platform/WindowStacking.h"

#include <gtest/gtest.h>

namespace
{
    class ProbeDialog  : public DialogComponent
    {
    public:
        ProbeDialog()
        {
            addAndMakeVisible (inner);
            inner.onClick = [this] { ++clicks; closeDialog(); };
            setSize (300, 200);
        }

        void resized() override                 { inner.setBounds (10, 10, 100, 30); }
        juce::String getDialogTitle() override  { return "Fallback"; }
        int getTitleBarButtons() override       { return titleBarButtons; }
        bool isAlwaysOnTop() override           { return onTop; }

        juce::TextButton inner { "close" };
        int titleBarButtons = juce::DocumentWindow::closeButton;
        bool onTop = false;
        int clicks = 0;
    };

    /** A left click at a point of the window, as the peer delivers it. */
    void clickAt (juce::ComponentPeer& peer, juce::Point<int> pos)
    {
        const auto p = pos.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer.handleMouseEvent (mouse, p, {}, 0.0f, 0.0f, now);
        peer.handleMouseEvent (mouse, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now + 1);
        peer.handleMouseEvent (mouse, p, {}, 0.0f, 0.0f, now + 2);
    }
}

TEST (DialogComponent, EmptyTitleTakesTheDialogsOwn)
{
    struct Case { const char* given; const char* shown; };
    for (auto c : { Case { "", "Fallback" }, Case { "Given", "Given" } })
    {
        ProbeDialog dialog;
        auto* window = dialog.showDialog (c.given);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), juce::String (c.shown));
        EXPECT_EQ (dialog.getWindow(), window);
    }
}

TEST (DialogComponent, ShowDialogReturnsAtOnceModalAndFocused)
{
    ProbeDialog dialog;
    auto* window = dialog.showDialog ("t");

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isResizable());
    EXPECT_FALSE (window->isOpaque());
    EXPECT_EQ (window->getContentComponent(), &dialog);
    EXPECT_TRUE (dialog.inner.hasKeyboardFocus (false));
}

TEST (DialogComponent, TheShownWindowHasTheSystemFocus)
{
    // Without it, keys reach the dialog only while the mouse is over one of
    // the program's windows (no window manager hands the focus over).
    for (bool onTop : { false, true })
    {
        ProbeDialog dialog;
        dialog.onTop = onTop;
        auto* window = dialog.showDialog ("t");
        ASSERT_NE (window->getPeer(), nullptr);
        EXPECT_EQ (window->isAlwaysOnTop(), onTop);
        EXPECT_TRUE (window->getPeer()->isFocused()) << "always on top: " << onTop;
        dialog.closeDialog();

        ProbeDialog other;
        other.onTop = onTop;
        auto* nonModal = other.showNonModal ("n");
        EXPECT_TRUE (nonModal->getPeer()->isFocused()) << "non-modal, always on top: " << onTop;
    }

    // Closed windows go after the event; none may outlive the test program.
    EXPECT_TRUE (qortest::runMessagesUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}

TEST (DialogComponent, EscapeAndCloseButtonOnlyHide)
{
    for (bool useEscape : { true, false })
    {
        ProbeDialog dialog;
        auto* window = dialog.showDialog ("t");

        if (useEscape)
            window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            window->getCloseButton()->triggerClick();

        qortest::runMessagesFor (20);
        EXPECT_FALSE (window->isVisible()) << useEscape;
        EXPECT_FALSE (window->isCurrentlyModal()) << useEscape;
        EXPECT_EQ (dialog.getWindow(), window) << useEscape;   // kept until the opener replaces the dialog
    }
}

TEST (DialogComponent, ADialogWithNothingFocusableStillCloses)
{
    // Every row disabled: nothing in the window can take the focus. The
    // window must still count as active, or its close button is dead and
    // Escape is swallowed, and a modal dialog can never be closed.
    enum class Way { escape, closeButton };
    for (auto way : { Way::escape, Way::closeButton })
    {
        const auto name = way == Way::escape ? "escape" : "close button";

        ProbeDialog below;
        below.showDialog ("below");
        ASSERT_TRUE (below.inner.hasKeyboardFocus (false));

        formtest::TestForm form;
        form.addTab ("A");
        form.addFormValue (1, new TextFormValue ("Text", {}));
        form.addFormValue (2, new CheckboxFormValue ("Box", {}));
        for (int id : { 1, 2 })
            form.setFieldEnabled (id, false);
        form.setSize (300, 200);

        auto* window = form.showDialog ("t");
        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return window->isActiveWindow(); }, 2000)) << name;
        auto* close = window->getCloseButton();
        ASSERT_NE (close, nullptr);
        EXPECT_TRUE (close->isEnabled()) << name;

        auto* peer = window->getPeer();
        if (way == Way::escape)
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            clickAt (*peer, close->getScreenBounds().getCentre() - peer->getBounds().getPosition());

        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return ! window->isVisible(); }, 2000)) << name;
        EXPECT_FALSE (window->isCurrentlyModal()) << name;

        // The dialog below has the focus again: its keys work without a click.
        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return below.inner.hasKeyboardFocus (false); }, 2000)) << name;
        EXPECT_TRUE (below.getWindow()->getPeer()->isFocused()) << name;
        below.getWindow()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (qortest::runMessagesUntil ([&] { return ! below.getWindow()->isVisible(); }, 2000)) << name;
    }
}

TEST (DialogComponent, NonModalIgnoresEscape)
{
    ProbeDialog dialog;
    auto* window = dialog.showNonModal ("t");

    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isCurrentlyModal());

    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    qortest::runMessagesFor (20);
    EXPECT_TRUE (window->isVisible());
}

TEST (DialogComponent, ClosingFromAClickDeletesTheWindowAfterTheEvent)
{
    ProbeDialog dialog;
    auto* window = dialog.showDialog ("t");
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // The click runs through the window's peer; closing inside it must not
    // pull the peer out from under the event (ASan would see it).
    clickAt (*peer, dialog.inner.getScreenBounds().getCentre() - peer->getBounds().getPosition());

    ASSERT_EQ (dialog.clicks, 1);
    EXPECT_EQ (dialog.getWindow(), nullptr);
    EXPECT_TRUE (juce::ComponentPeer::isValidPeer (peer));
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    qortest::runMessagesFor (20);
    EXPECT_FALSE (juce::ComponentPeer::isValidPeer (peer));
    EXPECT_EQ (dialog.getParentComponent(), nullptr);

    // Showing the same dialog again works.
    ASSERT_NE (dialog.showDialog ("again"), nullptr);
    EXPECT_TRUE (dialog.getWindow()->isVisible());
}

// A click on a window that two dialogs block (the main window, the tray
// icon) leaves the dialog opened last above the one it was opened from, and
// with the focus.
TEST (DialogComponent, AClickOnABlockedWindowKeepsTheModalOrder)
{
    juce::DocumentWindow blocked ("blocked", juce::Colours::black, 0);
    blocked.setBounds (0, 0, 200, 200);
    blocked.setVisible (true);

    ProbeDialog below, above;
    below.showDialog ("below");
    above.showDialog ("above");
    auto* top = above.getWindow();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return top->getPeer()->isFocused(); }, 2000));
    ASSERT_GT (formtest::stackPosition (top->getWindowHandle()), formtest::stackPosition (below.getWindow()->getWindowHandle()));

    // As the peer takes a button press: to the front, then the press.
    auto* peer = blocked.getPeer();
    peer->toFront (true);
    clickAt (*peer, { 10, 10 });

    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return formtest::stackPosition (top->getWindowHandle()) > formtest::stackPosition (below.getWindow()->getWindowHandle()); }, 2000));
    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return top->getPeer()->isFocused(); }, 2000));
    EXPECT_TRUE (top->isCurrentlyModal());
}

// Each restack is reported back as a bring-to-front of the raised window;
// answered with another restack (and another X connection), two stacked
// dialogs kept the program and the X server busy for as long as they were
// up. A report while the order is right changes nothing.
TEST (DialogComponent, TwoStackedDialogsSettleWithoutRestacking)
{
    juce::DocumentWindow blocked ("blocked", juce::Colours::black, 0);
    blocked.setBounds (0, 0, 400, 400);
    blocked.setVisible (true);

    ProbeDialog below, above;
    below.showDialog ("below");
    above.showDialog ("above");
    auto* top = above.getWindow();
    auto inOrder = [&]
    {
        return formtest::stackPosition (top->getWindowHandle()) > formtest::stackPosition (below.getWindow()->getWindowHandle());
    };
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return top->getPeer()->isFocused() && inOrder(); }, 2000));
    qortest::runMessagesFor (300);
    const int restacks = getRestackCount();
    const int connections = getStackingConnectionCount();

    // As JUCE reports a raise of the top dialog, the program's own included.
    for (int i = 0; i < 5; ++i)
    {
        top->getPeer()->handleBroughtToFront();
        qortest::runMessagesFor (100);
    }
    qortest::runMessagesFor (1500);

    EXPECT_EQ (getRestackCount(), restacks);
    EXPECT_EQ (getStackingConnectionCount(), connections);
    EXPECT_LE (connections, 1) << "one kept connection";
    EXPECT_TRUE (inOrder());
    EXPECT_TRUE (top->getPeer()->isFocused());
}

// A window manager activates a window two dialogs block (a click on its
// task-bar button, the pointer entering it), and JUCE hands the focus to the
// control that last held it there: keys and Escape were lost until the
// dialog was clicked. The focus goes back to the top dialog; a manager that
// keeps giving it to the blocked window is answered a few times only, and
// once that burst is over, a focus left there goes back. The bounds are
// generous: each return is a round trip through a busy X server.
TEST (DialogComponent, TheFocusLandingOnABlockedWindowGoesBackToTheTopDialog)
{
    juce::DocumentWindow blocked ("blocked", juce::Colours::black, 0);
    juce::TextEditor field;
    field.setSize (200, 30);
    blocked.setContentNonOwned (&field, true);
    blocked.setTopLeftPosition (0, 0);
    blocked.setVisible (true);
    // The focus checks read X events into Xlib's queue; as in the program,
    // they are handled without waiting for more input.
    StrandedEventWake eventWake (blocked);

    ProbeDialog below, above;
    below.showDialog ("below");
    above.showDialog ("above");
    auto* top = above.getWindow();
    auto backOnTop = [&] { return top->getPeer()->isFocused() && above.inner.hasKeyboardFocus (false); };
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return top->getPeer()->isFocused(); }, 10000));

    // As JUCE does when the system focus enters the window: the control
    // that held the focus there takes it again, window and all.
    for (auto* landing : { (juce::Component*) &field, (juce::Component*) &below.inner })
    {
        landing->grabKeyboardFocus();
        EXPECT_TRUE (qortest::runMessagesUntil (backOnTop, 10000))
            << (landing == &field ? "blocked main window" : "blocked dialog");
        qortest::runMessagesFor (300);
        EXPECT_TRUE (top->getPeer()->isFocused());
    }

    // A manager that hands the focus straight back, again and again, the
    // last time after the program stopped answering.
    qortest::runMessagesFor ((int) ModalFocusKeeper::returnWindowMs);
    const int before = ModalFocusKeeper::getReturnCount();
    const auto burstStart = juce::Time::getMillisecondCounter();
    for (int i = 0; i < 12; ++i)
    {
        field.grabKeyboardFocus();
        qortest::runMessagesFor (60);
    }
    // Only a burst within the window shows the bound (a loaded machine can
    // stretch it past).
    if (juce::Time::getMillisecondCounter() - burstStart < ModalFocusKeeper::returnWindowMs)
    {
        EXPECT_EQ (ModalFocusKeeper::getReturnCount() - before, ModalFocusKeeper::maxReturns);
    }

    // The burst over, the focus left on the blocked window goes back with
    // no landing after it, once.
    EXPECT_TRUE (qortest::runMessagesUntil (backOnTop, 10000)) << "the focus stayed on the blocked window";
    const int afterBurst = ModalFocusKeeper::getReturnCount();
    qortest::runMessagesFor ((int) ModalFocusKeeper::returnWindowMs);
    EXPECT_EQ (ModalFocusKeeper::getReturnCount(), afterBurst);

    // The next landing is answered again, and Escape, typed where the focus
    // is, closes the top dialog.
    below.inner.grabKeyboardFocus();
    ASSERT_TRUE (qortest::runMessagesUntil (backOnTop, 10000));
    top->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return ! top->isVisible(); }, 10000));
    blocked.clearContentComponent();
}

// A window manager keeps a dialog over the window it blocks only when told:
// some ignore a program's own raise.
TEST (DialogComponent, AModalDialogTellsTheWindowManagerWhatItBlocks)
{
    juce::DocumentWindow blocked ("blocked", juce::Colours::black, 0);
    blocked.setBounds (0, 0, 200, 200);
    blocked.setVisible (true);
    blocked.grabKeyboardFocus();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return blocked.getPeer()->isFocused(); }, 2000));

    ProbeDialog below, above;
    below.showDialog ("below");
    above.showDialog ("above");

    EXPECT_EQ (formtest::transientFor (below.getWindow()->getWindowHandle()), blocked.getWindowHandle());
    EXPECT_EQ (formtest::transientFor (above.getWindow()->getWindowHandle()), below.getWindow()->getWindowHandle());
    for (auto* dialog : { &below, &above })
    {
        auto* handle = dialog->getWindow()->getWindowHandle();
        EXPECT_TRUE (formtest::hasAtom (handle, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
        EXPECT_TRUE (formtest::hasAtom (handle, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    }

    // The log viewer's kind of window blocks nothing.
    ProbeDialog free;
    above.closeDialog();
    below.closeDialog();
    free.showNonModal ("free");
    EXPECT_FALSE (formtest::hasAtom (free.getWindow()->getWindowHandle(), "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    free.closeDialog();
    qortest::runMessagesFor (100);   // the closed windows go after the event
}

TEST (DialogComponent, NoTitleBarButtonsLeavesAThinTitleBar)
{
    ProbeDialog dialog;
    dialog.titleBarButtons = 0;
    auto* window = dialog.showDialog ("t");

    EXPECT_EQ (window->getTitleBarHeight(), 5);
    ASSERT_NE (window->getCloseButton(), nullptr);
    EXPECT_FALSE (window->getCloseButton()->isVisible());
}

TEST (DialogComponent, NotAlwaysOnTopBecauseAnotherWindowIs)
{
    juce::DocumentWindow other ("other", juce::Colours::black, 0);
    other.setAlwaysOnTop (true);
    other.setVisible (true);

    ProbeDialog dialog;
    EXPECT_FALSE (dialog.showDialog ("t")->isAlwaysOnTop());
}

TEST (DialogComponent, ReplacingTheWindowDeletesTheOldOne)
{
    ProbeDialog dialog;
    dialog.showDialog ("first");
    auto* firstPeer = dialog.getWindow()->getPeer();
    dialog.showDialog ("second");

    EXPECT_FALSE (juce::ComponentPeer::isValidPeer (firstPeer));
    EXPECT_EQ (dialog.getWindow()->getName(), juce::String ("second"));
}

//==============================================================================
TEST (TextSpan, DrawsAtHalfAlphaInADisabledParent)
{
    juce::Component parent;
    parent.setSize (200, 60);
    TextSpan span ("WWWW");
    span.font = juce::Font (40.0f, juce::Font::bold);
    span.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (span);

    auto strongestAlpha = [&]
    {
        const auto image = parent.createComponentSnapshot (parent.getLocalBounds());
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };

    EXPECT_GE (strongestAlpha(), 250);
    parent.setEnabled (false);
    EXPECT_NEAR (strongestAlpha(), 0x7f, 2);
    parent.setEnabled (true);
    span.setEnabled (false);
    EXPECT_NEAR (strongestAlpha(), 0x7f, 2);
}

TEST (TextSpan, ClicksReachTheComponentUnderneath)
{
    juce::Component parent;
    parent.setSize (100, 40);
    parent.setVisible (true);
    TextSpan span ("label");
    span.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (span);

    EXPECT_EQ (parent.getComponentAt (50, 20), &parent);
    EXPECT_EQ (span.justification, juce::Justification::left);
    EXPECT_EQ (span.colour.getARGB(), 0xffffffffu);
}
