#pragma once

#include "dialogs/BrowserInfo.h"
#include "forms/DialogComponent.h"
#include "forms/TextSpan.h"

/** The browser add-ons dialog: one panel per browser whose extension hands
    links to the program, each opening the store page that its setting
    ("addon_store_chrome", "addon_store_firefox", "addon_store_opera") names.
    No buttons of its own; the title bar's close button and Escape hide it.
    With no address set, a line above the panels says there is nothing to
    install. Message thread only. */
class ExtensionDetails  : public DialogComponent
{
public:
    ExtensionDetails();

    juce::String getDialogTitle() override;
    bool isResizable() override                 { return false; }
    void resized() override;

    BrowserInfo chrome, firefox, opera;

    /** The line shown when no store address is set; hidden otherwise. */
    const TextSpan& getNotice() const noexcept  { return notice; }

private:
    TextSpan notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtensionDetails)
};
