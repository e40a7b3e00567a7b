#pragma once

#include "forms/FileChooserFormValue.h"

/** A folder row: "..." opens a folder chooser at the folder the text names
    and stores the choice relative to the home folder when it lies inside it.

    The chooser is asynchronous: the message loop is never re-entered from
    the click, and an answer that arrives after the row has gone is dropped.
    Cancelling changes nothing. Once the chooser has closed, the focus goes
    back to what held it when the chooser opened. */
class FolderChooserFormValue  : public FileChooserFormValue
{
public:
    /** Receives the chosen folder, or a default File when cancelled. */
    using Answer = std::function<void (const juce::File&)>;

    /** Opens a chooser with this title at this folder and answers later,
        never inside the call. The returned chooser (may be null) is kept by
        the row while it is open and deleted with the row. */
    using Launcher = std::function<std::unique_ptr<juce::FileChooser> (const juce::String& title,
                                                                       const juce::File& start,
                                                                       Answer)>;

    FolderChooserFormValue (const juce::String& labelText, const juce::String& descriptionText);
    ~FolderChooserFormValue() override;

    /** Replaces how every folder row opens its chooser (tests); an empty
        function restores the system's chooser. */
    static void setLauncher (Launcher);

protected:
    void buttonClicked (juce::Button*) override;

private:
    void applyAnswer (const juce::File&);

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderChooserFormValue)
};
