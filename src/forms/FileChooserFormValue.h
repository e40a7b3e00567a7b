#pragma once

#include "forms/TextFormValue.h"

/** A text row with a "..." button at its right; what the button does is the
    subclass's. Disabling the row disables the editor, never the button. */
class FileChooserFormValue  : public TextFormValue,
                              public juce::Button::Listener
{
public:
    FileChooserFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~FileChooserFormValue() override;

    juce::TextButton browseButton { "..." };

protected:
    void layoutRow (int w, int h) override;
    void buttonClicked (juce::Button*) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChooserFormValue)
};
