#pragma once

#include "forms/FormValueListener.h"
#include "forms/TextSpan.h"

/** One labelled input of a form: a label above (or as the caption of) its
    control, an optional description under it, and an optional message band
    at the bottom that tells the user what is wrong with the input.

    A dialog reads and writes any row through the virtual value operations,
    whatever its kind. Message thread only. */
class BaseFormValue  : public juce::Component
{
public:
    BaseFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~BaseFormValue() override;

    virtual juce::String getValue()                 { return {}; }
    virtual void setValue (const juce::String&)     {}
    /** Sets the value as code does, with no report at all: only text rows
        report a value set by code, so the others just set it. */
    virtual void setValueWithoutReport (const juce::String& v)  { setValue (v); }
    virtual int getIntValue()                       { return 0; }
    virtual bool getBoolValue()                     { return false; }
    virtual void setBoolValue (bool)                {}
    virtual void setIntValue (int)                  {}
    virtual void grabFocus()                        {}
    /** Alpha 1.0 or 0.8; label and description enabled or disabled. */
    virtual void setFieldEnabled (bool enabled);
    /** The height of the row's controls, as each kind answers it. */
    virtual int getPreferredHeight() = 0;

    /** Shows a message in light red under the controls; an empty text
        removes it. The row's page is laid out again. */
    void setMessage (const juce::String& text);
    juce::String getMessage() const                 { return message.text; }

    /** What a section gives the row: its preferred height, plus the message
        band while a message shows. */
    int getRowHeight();

    /** Calls formValueChanged (id) on every listener, in order. */
    void notifyChanged();

    void resized() override;

    static constexpr int messageHeight = 20;

    TextSpan label, description;
    int id = -1;
    /** Told of the row's events in the order they were added; not owned. */
    juce::Array<FormValueListener*> listeners;

protected:
    /** Lays out the controls in the row's area above the message band. */
    virtual void layoutRow (int w, int h) = 0;

    /** Lays the page holding this row out again (its height changed). */
    void relayoutPage();

    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        for (auto* l : juce::Array<FormValueListener*> (listeners))
            callback (*l);
    }

private:
    TextSpan message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseFormValue)
};
