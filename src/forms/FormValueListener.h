#pragma once

/** Told what the user does to a form row; every callback gets the row's id
    (-1 until the row is added to a dialog). Message thread only. */
class FormValueListener
{
public:
    virtual ~FormValueListener() = default;

    virtual void formValueChanged (int /*id*/) {}
    virtual void formValueLinkClicked (int /*id*/) {}
    /** The row's control lost the keyboard focus: the user has left the
        row, so what it holds counts as entered. Reported after the event. */
    virtual void formValueFocusLost (int /*id*/) {}
    virtual void formValueReturnKeyPressed (int id) = 0;
    virtual void formValueEscapeKeyPressed (int id) = 0;
};
