#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor of the text rows. A paste (Ctrl+V, Shift+Insert or the
    menu's Paste) can be checked before it lands: with a paste check set, it
    sees the clipboard's text and tells whether to insert it. */
class FormTextEditor  : public juce::TextEditor
{
public:
    /** The clipboard's text; true inserts it as a paste would. */
    using PasteCheck = std::function<bool (const juce::String& clipboardText)>;

    void setPasteCheck (PasteCheck check)       { pasteCheck = std::move (check); }

    /** The paste as the keys and the menu do it, through the check. */
    void pasteChecked();

    /** Adds text at the end, as one undo step, without re-setting what the
        editor holds; the caret and the selection stay where they were. */
    void appendText (const juce::String&);

    bool keyPressed (const juce::KeyPress&) override;
    void performPopupMenuAction (int menuItemId) override;

private:
    PasteCheck pasteCheck;
};
