#pragma once

#include "app/DownloadUpdate.h"
#include "app/QorViewDialogs.h"
#include "engine/Manager.h"
#include "records/LoginInfo.h"
#include "app/SystemNotification.h"
#include "views/DownloadList.h"
#include "views/DownloadTable.h"
#include "views/FooterComponent.h"
#include "views/QorTextEditor.h"
#include "views/QorToolbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class AddDownloadComponent;
class ClipboardReader;
class DialogComponent;
class DownloadListener;
class QORWindow;
class Storage;
struct AddDownloadInfo;

/** The content of the main window: toolbar, the table or the list of
    downloads with the search box, and the footer. It turns toolbar commands
    into Manager commands and dialogs, links from the browser service, the
    clipboard and drops into downloads, and finished downloads into
    notifications and retries. Message thread only. */
class QorComponent  : public juce::Component,
                      public juce::MessageListener,
                      public juce::TextDragAndDropTarget,
                      private juce::Timer,
                      private QorToolbarListener,
                      private juce::TextEditor::Listener,
                      private DownloadList::Listener,
                      private FooterComponent::QueueSelectorListener,
                      private Manager::Listener,
                      private SystemNotification::Listener
{
public:
    /** Opens a notification; null when none could be shown. */
    using NotificationFactory = std::function<SystemNotification* (const juce::String& title,
                                                                    const juce::String& message,
                                                                    int iconType)>;

    /** What the component works with; the process-wide objects in the
        program, a test's own in tests. */
    struct Services
    {
        Manager& manager;
        Storage& storage;
        DownloadListener* service = nullptr;     // links from the browser, when there is a service
        ClipboardReader* clipboard = nullptr;    // null: the desktop's, read by the component's own reader
        NotificationFactory notify;              // empty: real notifications
        DownloadUpdate::MessageBox messageBox {}; // the update boxes; empty: real ones
    };

    /** Over the process-wide Manager, Storage and service, the desktop's
        clipboard and real notifications. */
    explicit QorComponent (QORWindow* owner);
    QorComponent (QORWindow* owner, Services);
    ~QorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** For this component and every child: the tooltip window exists only
        while the pointer is over the window. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    void setGridMode (bool grid);
    bool isGridMode() const noexcept                { return gridMode; }

    void handleMessage (const juce::Message&) override;
    void addDownloadsFromLinks (const AddDownloadInfo&);

    bool isInterestedInTextDrag (const juce::String&) override    { return true; }
    void textDropped (const juce::String& text, int x, int y) override;

    void downloadFinished (DownloadState) override;
    void updateCheckFinished (const UpdateInfo&, bool userInitiated) override;
    void updateCheckFailed (bool userInitiated) override;
    void notificationClicked (SystemNotification*) override;

    /** The empty dialog; an open one is raised instead, keeping its rows. */
    void showAddDownloadDialog();
    /** The dialog for a browser link; a caller with a dialog open lets the
        link join it (handleMessage) instead. */
    void showAddDownloadDialog (const AddDownloadInfo&);
    void showSettings();
    void showLogViewer();
    void showAuthDialog (const DownloadInfo&);
    void startUpdateDownload (const UpdateInfo&);

    void updateToolbarButtons();
    void toolbarButtonClicked (int commandId) override;
    /** One tick of the 250 ms timer: buttons, speed, the clipboard watch. */
    void timerCallback() override;

    QorToolbar& getToolbar() noexcept               { return toolbar; }
    FooterComponent& getFooter() noexcept           { return footer; }
    QorViewDialogs& getViewDialogs() noexcept       { return viewDialogs; }
    DownloadList& getListView() noexcept            { return listView; }
    DownloadTable& getTable() noexcept              { return table; }
    QorTextEditor& getSearchBox() noexcept          { return searchBox; }
    BaseDownloadList* getCurrentView() noexcept     { return currentView; }
    DialogComponent* getAddDownloadDialog() noexcept { return addDownloadDialog.get(); }
    DialogComponent* getAuthDialog() noexcept       { return authDialog.get(); }
    bool isUpdatePromptOpen() const noexcept        { return updatePromptOpen; }
    DownloadUpdate* getUpdateDownloader() noexcept  { return updateDownloader.get(); }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void downloadListSelectionChanged (DownloadList*) override;
    void queueSelected (int queueId) override;

    /** The saved login of the link's domain, if any. */
    std::optional<LoginInfo> savedLoginFor (const juce::String& url);
    /** The Add Download dialog while its window shows, else null. */
    AddDownloadComponent* openAddDownloadDialog();
    SystemNotification* notify (const juce::String& titleKey, const juce::String& message, int iconType);
    void showDialog (std::unique_ptr<DialogComponent>& slot, std::unique_ptr<DialogComponent> dialog,
                     const juce::String& titleKey);

    Manager& manager;
    Storage& storage;
    DownloadListener* service;
    std::unique_ptr<ClipboardReader> ownClipboard;
    ClipboardReader& clipboard;
    NotificationFactory notificationFactory;
    DownloadUpdate::MessageBox messageBox;

    QorViewDialogs viewDialogs;   // before the views, which call into it
    QorToolbar toolbar;
    FooterComponent footer;
    DownloadList listView;
    DownloadTable table;
    QorTextEditor searchBox;
    QORWindow* window = nullptr;
    // Polls the pointer through X ten times a second while it exists.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    juce::String lastClipboardText;
    bool clipboardSeen = false;
    BaseDownloadList* currentView = nullptr;
    bool gridMode = false;
    bool sized = false;
    bool updatePromptOpen = false;
    juce::Component::SafePointer<SystemNotification> clipboardNotification;

    std::unique_ptr<DialogComponent> addDownloadDialog, settingsDialog, authDialog, logViewer;
    std::unique_ptr<juce::AlertWindow> updatePrompt;
    std::unique_ptr<DownloadUpdate> updateDownloader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QorComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorComponent)
};
