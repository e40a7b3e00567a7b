#pragma once

#include "forms/BaseFormValue.h"
#include "forms/DialogComponent.h"
#include "forms/QorTabs.h"


/** The base of the form dialogs: labelled rows in boxed sections on tabbed,
    scrolling pages, each row addressed by an integer id, and a bottom row of
    buttons with integer ids.

    The dialog owns its pages and buttons, a page its sections, a section its
    rows; the tabs only show the pages. Every by-id operation tolerates an
    unknown id. Message thread only.

    Keyboard: Return presses the default button (also from a focused check
    box or link); Space clicks the focused button, check box or link;
    Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch tabs. */
class BaseSettingsComponent  : public DialogComponent,
                               public juce::Button::Listener,
                               public FormValueListener
{
public:
    class SettingsButton  : public juce::TextButton
    {
    public:
        SettingsButton (const juce::String& caption, int id) : juce::TextButton (caption), buttonId (id) {}
        const int buttonId;
    };

    /** One boxed group of rows. */
    class BaseFormSection  : public juce::Component
    {
    public:
        /** Visible rows' heights, plus 5 after each visible row that is not
            the last row by position. */
        int getRowsHeight();
        void layoutRows();

        void paint (juce::Graphics&) override;
        void resized() override              { layoutRows(); }

        juce::OwnedArray<BaseFormValue> rows;
    };

    /** One page: sections stacked in a scrolling viewport. */
    class ChildTabbedComponent  : public juce::Component
    {
    public:
        ChildTabbedComponent();

        /** Appends the row to section n, creating the sections before it. */
        void addToSection (BaseFormValue* row, int n);
        int getContentHeight();
        /** Lays out content, sections and rows, also when the page's own
            size did not change (rows shown, hidden, added or grown). */
        void updateLayout();
        /** Scrolls so that the whole row holding this component shows. */
        void scrollToShow (juce::Component&);

        void paint (juce::Graphics&) override;
        void resized() override              { updateLayout(); }

        juce::OwnedArray<BaseFormSection> sections;
        juce::Viewport viewport;
        juce::Component content;
    };

    BaseSettingsComponent();
    ~BaseSettingsComponent() override;

    bool isResizable() override                 { return false; }
    /** A button was pressed, by a click or by Return. */
    virtual void buttonPressed (int /*buttonId*/) {}

    void addTab (const juce::String& name);
    /** Takes the row (its section owns it) and registers it under the id;
        a second row with the same id replaces the first in the map. */
    void addFormValue (int id, BaseFormValue* row);
    /** The same into a given tab and section, both as a dialog's row table
        names them: tabs from 0 in the order added, sections from 1. */
    void addFormValue (int id, BaseFormValue* row, int tab, int section);
    void addButton (const juce::String& text, int id, bool rightSide);

    bool isButtonEnabled (int id);
    /** Both the first left and the first right button with id 0. */
    void setSubmitButtonEnabled (bool enabled);

    juce::String getValue (int id);
    void setValue (int id, const juce::String& value);
    int getIntValue (int id);
    void setIntValue (int id, int value);
    bool getBoolValue (int id);
    void setBoolValue (int id, bool value);
    void setFieldEnabled (int id, bool enabled);
    /** Shows or hides the row and lays its page out again. */
    void setRowVisible (int id, bool visible);
    /** The row's message band (empty text: none). */
    void setRowMessage (int id, const juce::String& text);

    /** Sets a row by code with no report, so that the dialog does not take
        it for an edit. Used to put a refused row back without writing it
        again. */
    void setValueQuietly (int id, const juce::String& value);

    /** Says in an alert, without blocking, that a change was not saved (the
        text of this key). While it shows, another failure adds none. */
    void showNotSavedAlert (const char* messageKey = "Settings_NotSaved");
    bool isNotSavedAlertShowing() const noexcept   { return notSavedAlertShowing; }

    void formValueReturnKeyPressed (int id) override;
    void formValueEscapeKeyPressed (int id) override;

    /** The window's key listener: Return and the tab switches. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    QorTabs tabs;
    juce::OwnedArray<SettingsButton> leftButtons;
    juce::OwnedArray<SettingsButton> rightButtons;
    juce::OwnedArray<ChildTabbedComponent> pages;
    juce::HashMap<int, BaseFormValue*> rows;
    ChildTabbedComponent singlePage;
    int currentPage = 0;
    int currentSection = 0;
    int defaultButtonId = -1;
    bool useTabs = true;

private:
    /** Space and Return on the buttons inside the form. */
    class ButtonKeys  : public juce::KeyListener
    {
    public:
        explicit ButtonKeys (BaseSettingsComponent& o) : owner (o) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    private:
        BaseSettingsComponent& owner;
    };

    BaseFormValue* findRow (int id);
    SettingsButton* findButton (int id);
    bool pressDefaultButton();
    void switchTab (int delta);
    void watchButtons (juce::Component&);
    /** Scrolls the page so that the row with the keyboard focus shows. */
    void followFocus (juce::Component* focused);

    struct FocusFollower  : juce::FocusChangeListener
    {
        explicit FocusFollower (BaseSettingsComponent& o) : owner (o)  { juce::Desktop::getInstance().addFocusChangeListener (this); }
        ~FocusFollower() override                                    { juce::Desktop::getInstance().removeFocusChangeListener (this); }
        void globalFocusChanged (juce::Component* c) override         { owner.followFocus (c); }
        BaseSettingsComponent& owner;
    };

    ButtonKeys buttonKeys { *this };
    FocusFollower focusFollower { *this };
    bool notSavedAlertShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseSettingsComponent)
};
