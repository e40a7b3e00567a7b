/*
 * Opens a folder chooser from the row's "..." button without blocking and writes the choice back
 * into the row. Every row shares one launcher, which tests may replace; when it is empty, the
 * system's juce::FileChooser is used. The answer captures a SafePointer to the row, so a reply
 * after the row is deleted only returns the focus. The row holds the chooser in its chooser
 * member, which keeps it alive while it is open.
 */
#include "forms/FolderChooserFormValue.h"
#include "forms/DialogComponent.h"
#include "records/TextHelpers.h"

namespace
{
    std::unique_ptr<juce::FileChooser> launchSystemChooser (const juce::String& title, const juce::File& start,
                                                            FolderChooserFormValue::Answer answer)
    {
        // The returned chooser must be kept alive while it is open, because launchAsync needs the
        // FileChooser object to outlive its dialog.
        auto chooser = std::make_unique<juce::FileChooser> (title, start, "*");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [answer] (const juce::FileChooser& c) { answer (c.getResult()); });
        return chooser;
    }

    FolderChooserFormValue::Launcher& launcher()
    {
        // This is a function-local static, so it is created on first use and shared by every
        // folder row.
        static FolderChooserFormValue::Launcher l;
        return l;
    }
}

FolderChooserFormValue::FolderChooserFormValue (const juce::String& labelText, const juce::String& descriptionText)
    : FileChooserFormValue (labelText, descriptionText)
{
}

FolderChooserFormValue::~FolderChooserFormValue() = default;

void FolderChooserFormValue::setLauncher (Launcher l)
{
    launcher() = std::move (l);
}

void FolderChooserFormValue::buttonClicked (juce::Button*)
{
    const auto start = resolveHomePath (editor.getText());
    juce::Component::SafePointer<FolderChooserFormValue> safe (this);
    // The focus holder is taken before the chooser opens, while it is still the control the user
    // left.
    const auto focusHolder = DialogComponent::currentFocusHolder();
    Answer answer = [safe, focusHolder] (const juce::File& chosen)
    {
        // The chooser's window has gone, chosen or cancelled.
        DialogComponent::returnFocusLater (focusHolder);
        if (safe != nullptr)   // the row, or its dialog, may have gone meanwhile
            safe->applyAnswer (chosen);
    };

    // The title is the one the program has always shown; it has no
    // translation key.
    const juce::String title ("Choose a folder to save...");
    // The assignment deletes any chooser still held from an earlier click.
    chooser = launcher() ? launcher() (title, start, std::move (answer))
                         : launchSystemChooser (title, start, std::move (answer));
}

void FolderChooserFormValue::applyAnswer (const juce::File& chosen)
{
    // A default File means the chooser was cancelled, so the row keeps its value.
    if (chosen == juce::File())
        return;

    setValue (toHomeRelativePath (chosen.getFullPathName()));
}
