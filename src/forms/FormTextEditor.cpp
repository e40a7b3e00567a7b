/*
 * Routes pastes from the command-V key, Shift+Insert and the popup menu's Paste through
 * pasteChecked whenever a check is set. Without a check, these fall through to juce::TextEditor
 * unchanged. appendText adds text at the end and restores the caret or selection afterwards.
 */
#include "forms/FormTextEditor.h"

namespace
{
    bool isPasteKey (const juce::KeyPress& key)
    {
        return key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)
            || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);
    }
}

void FormTextEditor::pasteChecked()
{
    // A read-only editor takes no paste, and it leaves before the clipboard is read or the check
    // is run.
    if (isReadOnly())
        return;

    const auto text = juce::SystemClipboard::getTextFromClipboard();

    if (pasteCheck && ! pasteCheck (text))
        return;

    // An empty clipboard inserts nothing, even when the check accepts it.
    if (text.isNotEmpty())
    {
        newTransaction();   // one undo step, as a plain paste is
        insertTextAtCaret (text);
    }
}

void FormTextEditor::appendText (const juce::String& text)
{
    // The selection and caret are saved first, because moving the caret to the end and inserting
    // there changes both.
    const auto highlighted = getHighlightedRegion();
    const int caretBefore = getCaretPosition();

    newTransaction();
    setCaretPosition (getTotalNumChars());
    insertTextAtCaret (text);

    if (highlighted.isEmpty())
        setCaretPosition (caretBefore);
    else
        setHighlightedRegion (highlighted);
}

bool FormTextEditor::keyPressed (const juce::KeyPress& key)
{
    // The key is taken over only when a check is set, so editors without a check paste as
    // juce::TextEditor does.
    if (pasteCheck && isPasteKey (key))
    {
        pasteChecked();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void FormTextEditor::performPopupMenuAction (int menuItemId)
{
    if (pasteCheck && menuItemId == juce::StandardApplicationCommandIDs::paste)
        pasteChecked();
    else
        juce::TextEditor::performPopupMenuAction (menuItemId);
}
