#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of every dialog: a component that creates and owns the dialog
    window showing it. The window never owns the component.

    Showing never runs a nested modal loop: showDialog enters the modal state
    and returns at once. Message thread only. */
class DialogComponent  : public juce::Component,
                         public juce::KeyListener
{
public:
    DialogComponent();
    ~DialogComponent() override;

    /** Creates the window, centred, and makes it modal; returns at once.
        An empty title takes getDialogTitle(). */
    juce::DialogWindow* showDialog (const juce::String& title);

    /** Creates the window and shows it without a modal state; Escape does
        not close it. */
    juce::DialogWindow* showNonModal (const juce::String& title);

    /** Takes ownership of the window, deleting the one held before. */
    void setWindow (juce::DialogWindow*);

    juce::DialogWindow* getWindow() const noexcept      { return window.get(); }

    /** Ends the modal state and hides the window at once; the window itself
        is deleted after the current event, so a click or key that closes the
        dialog never returns into a deleted window. */
    void closeDialog();

    /** juce::DocumentWindow title-bar button flags; 0 hides the close button
        and leaves a 5-pixel title bar. */
    virtual int getTitleBarButtons()                    { return juce::DocumentWindow::closeButton; }
    virtual bool isAlwaysOnTop()                        { return false; }
    /** The title used when the opener passes an empty one. */
    virtual juce::String getDialogTitle()               { return {}; }
    virtual bool isResizable()                          { return true; }

    /** Puts the modal windows back on top, in their modal order, after the
        current event, when they are not in that order: JUCE's own
        bring-to-front after a click or focus on a window they block stacks
        each lower one over the one above it, so a dialog opened from a
        dialog ends up hidden behind its opener, which looks live but takes
        no input. Calls within one event look once; a right order is left
        alone, so the reports of the program's own restack end there. */
    static void keepModalWindowsInFront();

    /** Marks a window that is about to be shown modally but is no dialog of
        this kind (an alert box) as the dialogs are: for the window manager,
        a modal dialog over the window it will block, so tiling managers
        float it and others keep it above; its UTF-8 title for task bars, and
        its place kept while a window manager takes it in (WindowManagerSync).
        owner: the window it is opened over when no modal window is up (null:
        the one holding the focus, else the active one). Call once, before
        the window shows. */
    static void markAsModalDialog (juce::Component& window, juce::Component* owner = nullptr);

    /** What holds the keyboard focus now, or else the active window. */
    static juce::Component::SafePointer<juce::Component> currentFocusHolder();

    /** Gives the focus back to target after the current event, unless it has
        gone, is hidden or a modal window blocks it: a window that closes
        hands the system focus to no one when no window manager runs, and
        the window below would ignore keys until clicked. */
    static void returnFocusLater (juce::Component::SafePointer<juce::Component> target);

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override     { return false; }

protected:
    /** Gives the keyboard focus to the first control in Tab order; with no
        control that can take it, the window keeps the focus itself. */
    void focusFirstControl();

private:
    /** Hands the focus back, once the window is hidden, to what held it when
        the dialog was shown (the dialog below, typically); keeps the modal
        windows in order whenever the window is brought to the front. */
    struct FocusReturn  : public juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component&) override;
        void componentBroughtToFront (juce::Component&) override;

        juce::Component::SafePointer<juce::Component> previous;
    };

    juce::DialogWindow* createWindow (const juce::String& title, bool escapeCloses);
    /** The window a dialog shown now blocks and is transient for (X Window
        handle), or null when none shows. */
    static void* windowBlockedBy (juce::Component::SafePointer<juce::Component> below);
    void watch (juce::DialogWindow*, juce::Component::SafePointer<juce::Component> below);
    void unwatch();

    std::unique_ptr<juce::DialogWindow> window;
    FocusReturn focusReturn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogComponent)
};
