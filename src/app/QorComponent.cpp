/*
 * Builds the main window's content and turns input into Manager calls. Toolbar clicks act on the
 * visible view or open dialogs; browser messages and dropped text become download records; a 250
 * ms timer updates the buttons and speed and watches the clipboard for links. Finished downloads
 * return through the Manager listener, and FinishedDownloadPolicy turns them into notifications,
 * removals, saved-login retries or the login dialog. UpdateAnswerPolicy turns update answers into
 * a modal prompt. The list and the table both exist, and currentView points at whichever is shown.
 * Search and queue filters go to both.
 */
#include "app/QorComponent.h"

#include "app/QORWindow.h"
#include "dialogs/AddDownloadComponent.h"
#include "dialogs/AppSettings.h"
#include "dialogs/AuthComponent.h"
#include "dialogs/LogViewer.h"
#include "engine/LinkRecord.h"
#include "engine/LinkText.h"
#include "engine/FinishedDownloadPolicy.h"
#include "engine/UpdateAnswerPolicy.h"
#include "engine/FileNaming.h"
#include "forms/DialogComponent.h"
#include "platform/ClipboardReader.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "records/TextHelpers.h"
#include "service/AddDownloadMessage.h"
#include "service/DownloadListener.h"


namespace
{
    // Heights in pixels. resized gives each part its height only while space is left, so in a very
    // small window the lower parts shrink to zero instead of overlapping.
    constexpr int toolbarHeight = 50;
    constexpr int searchGap = 10;
    constexpr int searchHeight = 32;
    constexpr int footerHeight = 32;

    // Takes the last path component without checking that the path is absolute. A destination that
    // does not exist yet still yields a name for notifications.
    juce::String fileNameOf (const juce::String& path)
    {
        return juce::File::createFileWithoutCheckingPath (path).getFileName();
    }
}

// Passes the process-wide objects. The null clipboard and the empty notify and messageBox make the
// other constructor fall back to the desktop reader, real notifications and
// DownloadUpdate::showMessageBox.
QorComponent::QorComponent (QORWindow* owner)
    : QorComponent (owner, Services { Manager::getInstance(), Storage::getInstance(), &DownloadListener::getInstance(), nullptr, {}, {} })
{
}

// ownClipboard is declared before clipboard, so it is built first and clipboard can bind to it
// when no reader was passed. A passed reader leaves ownClipboard null.
QorComponent::QorComponent (QORWindow* owner, Services services)
    : manager (services.manager),
      storage (services.storage),
      service (services.service),
      ownClipboard (services.clipboard == nullptr ? ClipboardReader::createForDesktop() : nullptr),
      clipboard (services.clipboard != nullptr ? *services.clipboard : *ownClipboard),
      notificationFactory (std::move (services.notify)),
      messageBox (services.messageBox ? std::move (services.messageBox) : DownloadUpdate::MessageBox (DownloadUpdate::showMessageBox)),
      viewDialogs (manager),
      footer (manager, viewDialogs.getOpeners()),
      listView (manager, viewDialogs.getOpeners()),
      table (manager, viewDialogs.getOpeners())
{
    // An empty factory is filled here, so notify can call it without checking.
    if (! notificationFactory)
        notificationFactory = [] (const juce::String& title, const juce::String& message, int icon)
        {
            return SystemNotification::show (title, message, icon);
        };

    currentView = &listView;

    // sized is still false, so any resized that setSize triggers returns at once; the first layout
    // comes from setGridMode below. jmax turns a stored width or height of zero or less into 1.
    setSize (juce::jmax (1, getSettingInt ("window_width")), juce::jmax (1, getSettingInt ("window_height")));
    sized = true;

    if (service != nullptr)
        service->addListener (this);

    window = owner;
    manager.addListener (this);

    addAndMakeVisible (toolbar);
    addAndMakeVisible (listView);
    addAndMakeVisible (footer);
    addAndMakeVisible (searchBox);
    addAndMakeVisible (table);
    // With true, mouseEnter and mouseExit also fire for every child, which keeps the tooltip
    // window alive while the pointer is anywhere over the content.
    addMouseListener (this, true);

    footer.addListener (this);
    searchBox.addListener (this);
    toolbar.addListener (this);
    listView.addListener (this);

    searchBox.setHint (qor::translate ("Search_Downloads"));

    // What the clipboard holds at start is never announced; the reader's
    // first answer may come after this, and counts as that text too.
    if (auto text = clipboard.latestText())
    {
        lastClipboardText = *text;
        clipboardSeen = true;
    }

    // The timer ticks on the message thread, the same thread as this constructor, so no tick can
    // run before the constructor returns.
    startTimer (250);
    // sized is now true, so this sets visibility, currentView and the first real layout.
    setGridMode (getSettingInt ("grid_mode") == 1);

    // The window is not on screen yet, so showing the view refreshed nothing:
    // without this its first paint would be empty until the view's first tick.
    currentView->refresh();

    // The setting is written only when it is still 1, so later starts write nothing.
    if (getSettingInt ("is_first_run") == 1)
        setSettingInt ("is_first_run", 0);
}

QorComponent::~QorComponent()
{
    // The timer and the listeners go first, so no tick or callback reaches this component while
    // its members are being released. The dialogs are then dropped in this order while the views
    // and references are still whole.
    stopTimer();
    manager.removeListener (this);

    if (service != nullptr)
        service->removeListener (this);

    updatePrompt.reset();
    logViewer.reset();
    updateDownloader.reset();
    authDialog.reset();
    settingsDialog.reset();
    addDownloadDialog.reset();
}

void QorComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// The window is created on the first entry only. 700 is the delay in milliseconds before a tip
// shows. It becomes a child of this component.
void QorComponent::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow != nullptr)
        return;

    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    tooltipWindow->setName ("tooltip");
    addAndMakeVisible (*tooltipWindow);
    tooltipWindow->setOpaque (false);
}

// e is relative to whichever child reported the exit, so it is converted into this component's
// coordinates before the bounds test.
void QorComponent::mouseExit (const juce::MouseEvent& e)
{
    // Leaving one child for another is still inside.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        tooltipWindow.reset();
}

// Lays out top to bottom, taking each part out of rest. At height 200 in list mode: toolbar 50,
// gap 10, search 32 and gap 10 put the view at y 102; the footer takes 32 from the bottom, so the
// view gets 200 − 102 − 32 = 66. Grid mode skips the search rows.
void QorComponent::resized()
{
    // Calls made before the constructor has applied the stored size are skipped.
    if (! sized)
        return;

    // The size is written by the window once a drag has settled.
    const int w = getWidth(), h = getHeight();

    int y = 0;
    int rest = h;

    const int barHeight = juce::jmin (rest, toolbarHeight);
    toolbar.setBounds (0, 0, w, barHeight);
    y += barHeight;
    rest -= barHeight;

    if (! gridMode)
    {
        const int gapAbove = juce::jmin (rest, searchGap);
        y += gapAbove;
        rest -= gapAbove;

        const int boxHeight = juce::jmin (rest, searchHeight);
        // Leaves a 5 px margin on each side. A window 10 px wide or less gives the box zero width
        // rather than a negative one.
        searchBox.setBounds (5, y, w > 10 ? w - 10 : 0, boxHeight);
        y += boxHeight;
        rest -= boxHeight;

        const int gapBelow = juce::jmin (rest, searchGap);
        y += gapBelow;
        rest -= gapBelow;
    }

    // The footer is anchored to the bottom edge, so whatever rest remains after it goes to the
    // view.
    const int bottom = juce::jmin (rest, footerHeight);
    footer.setBounds (0, h - bottom, w, bottom);
    rest -= bottom;

    // The casts give both branches one type, so the conditional can pick the visible view.
    auto& view = gridMode ? static_cast<juce::Component&> (table) : static_cast<juce::Component&> (listView);
    view.setBounds (0, y, w, rest);
}

void QorComponent::setGridMode (bool grid)
{
    // Also called at every start with the stored mode: only a change goes.
    if (getSettingInt ("grid_mode") != (grid ? 1 : 0))
        setSettingInt ("grid_mode", grid ? 1 : 0);
    // Visibility and currentView change together, so toolbar commands and the selection summary
    // act on the view that is shown.
    gridMode = grid;
    table.setVisible (grid);
    listView.setVisible (! grid);
    currentView = grid ? static_cast<BaseDownloadList*> (&table) : static_cast<BaseDownloadList*> (&listView);
    // Lays out the newly shown view, since only that one is placed.
    resized();
}

//==============================================================================
void QorComponent::timerCallback()
{
    updateToolbarButtons();
    footer.setSpeedText (manager.totalSpeed());

    // With monitoring off, the clipboard is not read and lastClipboardText keeps its value. A link
    // copied meanwhile is compared against it once monitoring is back on.
    if (getSettingInt ("monitor_clipboard_for_links") == 0)
        return;

    const auto text = clipboard.latestText();
    // An empty optional leaves everything as it was.
    if (! text.has_value())
        return;

    // The first text after start becomes the baseline and is never announced, matching the
    // constructor's rule.
    if (! clipboardSeen)
    {
        clipboardSeen = true;
        lastClipboardText = *text;
        return;
    }

    // Only changed text that looks like a URL is announced, and only then does lastClipboardText
    // move. With link A stored, copying "hello" keeps A, so copying A again announces nothing.
    if (*text != lastClipboardText && looksLikeUrl (*text))
    {
        lastClipboardText = *text;
        // The notification is kept so notificationClicked can tell a click on it from other
        // clicks.
        clipboardNotification = notify ("Alerts_NewDownload", qor::translate ("Alerts_UrlDetected"), SystemNotification::checkIcon);
    }
}

// getButton may return null for an id the toolbar lacks; the enable helper then passes over that
// id.
void QorComponent::updateToolbarButtons()
{
    const auto summary = currentView->getSelectionSummary();

    auto enable = [this] (int id, bool enabled)
    {
        if (auto* button = toolbar.getButton (id))
            button->setEnabled (enabled);
    };

    enable (QorToolbar::pauseDownloads, summary.anyNotPaused);
    enable (QorToolbar::resumeDownloads, summary.anyPaused);
    enable (QorToolbar::scheduleDownloads, summary.count > 0);
    enable (QorToolbar::moveUp, summary.count > 0);
    enable (QorToolbar::moveDown, summary.count > 0);
    // Of the two mode buttons, only the one for the mode not in use is enabled.
    enable (QorToolbar::gridMode, ! gridMode);
    enable (QorToolbar::listMode, gridMode);
}

void QorComponent::toolbarButtonClicked (int commandId)
{
    switch (commandId)
    {
        case QorToolbar::addDownload:        showAddDownloadDialog(); break;
        case QorToolbar::resumeDownloads:    currentView->resumeSelected(); break;
        case QorToolbar::pauseDownloads:     currentView->pauseSelected(); break;
        case QorToolbar::settings:           showSettings(); break;
        case QorToolbar::scheduleDownloads:  currentView->scheduleSelected(); break;
        case QorToolbar::showLog:            showLogViewer(); break;
        case QorToolbar::moveUp:             currentView->moveSelectionUp(); break;
        case QorToolbar::moveDown:           currentView->moveSelectionDown(); break;
        case QorToolbar::gridMode:           setGridMode (true); break;
        case QorToolbar::listMode:           setGridMode (false); break;
        default: break;
    }

    // Runs after every id, unknown ones included, so a pause or a mode switch shows at once
    // instead of at the next tick.
    currentView->refresh();
    updateToolbarButtons();
}

void QorComponent::textEditorTextChanged (juce::TextEditor&)
{
    // Both views get the text, so switching mode keeps the same filter.
    listView.setSearchText (searchBox.getText());
    table.setSearchText (searchBox.getText());
}

void QorComponent::downloadListSelectionChanged (DownloadList*)
{
    updateToolbarButtons();
}

void QorComponent::queueSelected (int queueId)
{
    // As with the search text, both views are filtered so a mode switch shows the same queue.
    listView.setQueueFilter (queueId);
    table.setQueueFilter (queueId);
}

//==============================================================================
void QorComponent::handleMessage (const juce::Message& message)
{
    // Anything other than an add-download QorMessage is dropped.
    auto* qorMessage = dynamic_cast<const QorMessage*> (&message);
    if (qorMessage == nullptr || qorMessage->type != QorMessage::addDownload)
        return;

    // The service leaves such a request to the browser; none should come.
    auto* addMessage = dynamic_cast<const AddDownloadMessage*> (qorMessage);
    if (addMessage == nullptr || addMessage->info.links.size() > 1)
        return;

    // With add_downloads_using_defaults set, the link becomes a record at once, with no dialog.
    if (getSettingInt ("add_downloads_using_defaults") != 0)
    {
        addDownloadsFromLinks (addMessage->info);
        return;
    }

    // Replacing an open dialog would lose its link and whatever the user
    // typed: the new link joins it instead.
    if (auto* open = openAddDownloadDialog())
    {
        // A message with no links only raises the open dialog.
        if (! addMessage->info.links.isEmpty())
            open->addLink (addMessage->info.links.getReference (0));

        open->getWindow()->toFront (true);
        return;
    }

    showAddDownloadDialog (addMessage->info);
}

void QorComponent::addDownloadsFromLinks (const AddDownloadInfo& info)
{
    // Only the first link is used. An empty list yields a default DownloadLink, so the check below
    // always has a link to test.
    const auto link = info.links.isEmpty() ? DownloadLink() : info.links.getReference (0);

    // A record without a usable link could never be fetched.
    if (! looksLikeUrl (link.url))
    {
        juce::Logger::writeToLog ("Ignored a browser request without a usable link");
        return;
    }

    LinkRecordRequest request;
    request.url = link.url;
    request.proposedName = link.filename;
    request.folder = getSetting ("download_location");
    request.queueId = getSettingInt ("default_queue");
    request.referer = link.referer;
    request.headers = link.headers;

    // destination is read before the record is moved into the Manager, which takes the record by
    // move.
    auto record = makeLinkRecord (request, savedLoginFor (link.url));
    const auto destination = record.destination;
    manager.addDownload (std::move (record));
    notify ("Download_Added", fileNameOf (destination), SystemNotification::checkIcon);
}

void QorComponent::textDropped (const juce::String& text, int, int)
{
    // One request is filled with queue and folder once and reused for every line; only url changes
    // per line.
    LinkRecordRequest request;
    request.queueId = getSettingInt ("default_queue");
    request.folder = getSetting ("download_location");

    // One lookup per domain and one write for the lot: a drop of thousands
    // of links must not hold the window for seconds.
    std::map<juce::String, std::optional<LoginInfo>> logins;
    std::vector<DownloadInfo> records;

    for (auto& line : splitLinkLines (text))
    {
        // Empty lines (a CRLF pair) and text that is no link add nothing.
        if (! looksLikeUrl (line))
            continue;

        const auto domain = loginDomain (line);
        auto found = logins.find (domain);
        // Each domain is looked up once. A domain with no login is cached as nullopt too, so it is
        // not asked again.
        if (found == logins.end())
            found = logins.emplace (domain, savedLoginFor (line)).first;

        request.url = line;
        records.push_back (makeLinkRecord (request, found->second));
    }

    // All records go to the Manager in one call. A drop with no links passes an empty vector.
    manager.addDownloads (std::move (records));
}

std::optional<LoginInfo> QorComponent::savedLoginFor (const juce::String& url)
{
    const auto domain = loginDomain (url);

    // An empty domain returns nullopt without asking Storage.
    if (domain.isEmpty())
        return std::nullopt;

    return storage.findLogin (domain);
}

//==============================================================================
void QorComponent::downloadFinished (DownloadState state)
{
    using namespace FinishedDownloadPolicy;

    // The policy decides from the state, the error, the HTTP code and the alert and auto-clear
    // settings; this method only carries out its verdict.
    const auto verdict = judge ({ state.state, state.info.error, state.info.httpErrorCode,
                                  getSettingInt ("show_alert_when_download_finishes") != 0,
                                  getSettingInt ("auto_clear_finished_downloads") != 0 });
    const auto name = fileNameOf (state.info.destination);

    switch (verdict)
    {
        case Verdict::nothing:
            break;

        case Verdict::notifyComplete:
        case Verdict::notifyCompleteAndClear:
            notify ("Download_Complete", name, SystemNotification::checkIcon);
            // The notification goes out first, with the name taken from the state, so nothing is
            // needed from the record once it is removed.
            if (verdict == Verdict::notifyCompleteAndClear)
                manager.removeDownload (state.info.id);
            break;

        case Verdict::notifyFailed:
            notify ("Download_Failed", name, SystemNotification::crossIcon);
            break;

        case Verdict::loginRefused:
        {
            // The info is copied so the new credentials can go back through updateDownload.
            auto copy = state.info;
            const auto domain = loginDomain (copy.source);
            const auto login = domain.isNotEmpty() ? storage.findLogin (domain) : std::nullopt;

            // On retryWithSavedLogin, the saved username and password go on the record with
            // needsInfo set, and the download restarts. Any other verdict opens the login dialog.
            if (judgeLogin (copy, login) == LoginVerdict::retryWithSavedLogin)
            {
                copy.username = login->username;
                copy.password = login->password;
                copy.needsInfo = true;
                manager.updateDownload (copy);
                manager.restartDownload (copy.id);
            }
            else
            {
                showAuthDialog (copy);
            }
            break;
        }
    }
}

void QorComponent::updateCheckFinished (const UpdateInfo& info, bool userInitiated)
{
    using UpdateAnswerPolicy::Verdict;

    // The policy weighs availability, versions, who asked, the skipped version, and whether a
    // prompt or an update download is already running.
    const auto verdict = UpdateAnswerPolicy::judge ({ info.updateAvailable, info.latestVersion, userInitiated,
                                                      getSettingInt ("update_skip_version"), updatePromptOpen,
                                                      updateDownloader != nullptr && updateDownloader->isActive() });
    switch (verdict)
    {
        case Verdict::ignoreWhilePromptOpen:
            juce::Logger::writeToLog ("An update answer came while the last one is still open; ignored");
            return;

        case Verdict::ignoreWhileDownloading:
            juce::Logger::writeToLog ("An update answer came while the update is being downloaded; ignored");
            return;

        case Verdict::latestQuietly:
        case Verdict::latestTellUser:
            juce::Logger::writeToLog ("Already using the latest version (" + juce::String (info.currentVersion) + ")");
            if (verdict == Verdict::latestTellUser)
                messageBox (juce::MessageBoxIconType::NoIcon, qor::translate ("Update_ConfirmTitle"),
                            qor::translate ("Update_RunningLatest"));
            return;

        case Verdict::skipped:
            juce::Logger::writeToLog ("A new version is available (" + juce::String (info.latestVersion) + ")");
            juce::Logger::writeToLog ("User requested to skip this version");
            return;

        case Verdict::prompt:
            juce::Logger::writeToLog ("A new version is available (" + juce::String (info.latestVersion) + ")");
            break;
    }

    // The main window owns it while no dialog is up: an answer that comes
    // early at start finds no window active or focused yet, and a prompt
    // with no owner was centred on the screen and was no dialog of ours for
    // the window manager. Over a dialog it goes as before, over that dialog.
    juce::Component* owner = nullptr;
    auto* active = juce::TopLevelWindow::getActiveTopLevelWindow();
    if (window != nullptr && window->isShowing() && (active == nullptr || active == window)
         && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        owner = window;

    // Results are 1 update now, 3 remind later and 2 skip. The callback acts only on 1 and 2; any
    // other result just clears the open flag.
    updatePrompt = std::make_unique<juce::AlertWindow> (qor::translate ("Update_Available"), qor::translate ("Update_Ask"),
                                                        juce::MessageBoxIconType::NoIcon, owner);
    updatePrompt->addButton (qor::translate ("Update_UpdateNow"), 1);
    updatePrompt->addButton (qor::translate ("Update_RemindMeLater"), 3);
    updatePrompt->addButton (qor::translate ("Update_SkipVersion"), 2);
    // The policy reads this flag, so a second answer that arrives while the prompt shows is
    // ignored.
    updatePromptOpen = true;
    DialogComponent::markAsModalDialog (*updatePrompt, owner);

    // The callback holds a weak reference and its own copy of info, because the prompt can outlive
    // both this component and the caller's info.
    juce::WeakReference<QorComponent> self (this);
    const UpdateInfo copy = info;

    // The final false keeps the prompt from deleting itself, so updatePrompt stays its only owner.
    updatePrompt->enterModalState (true, juce::ModalCallbackFunction::create ([self, copy] (int result)
    {
        auto* component = self.get();
        if (component == nullptr)
            return;

        component->updatePromptOpen = false;

        if (result == 1)
            component->startUpdateDownload (copy);
        else if (result == 2)
            setSettingInt ("update_skip_version", copy.latestVersion);

        // Not deleted here: this call runs inside the prompt's own code.
        juce::MessageManager::callAsync ([self]
        {
            // The reset happens only while no newer prompt is open, because updatePrompt would by
            // then hold that newer prompt.
            if (auto* c = self.get())
                if (! c->updatePromptOpen)
                    c->updatePrompt.reset();
        });
    }), false);
}

void QorComponent::updateCheckFailed (bool userInitiated)
{
    // The start-up check fails quietly (there may be no server at all); a
    // check the user asked for gets an answer. No server set is how the
    // program ships, not a failure.
    if (! userInitiated)
        return;

    if (getSetting ("update_server").isEmpty())
        messageBox (juce::MessageBoxIconType::InfoIcon, qor::translate ("Update_ConfirmTitle"),
                    qor::translate ("Update_NoServer"));
    else
        messageBox (juce::MessageBoxIconType::WarningIcon, qor::translate ("Update_ConfirmTitle"),
                    qor::translate ("Update_CheckFailed"));
}

void QorComponent::startUpdateDownload (const UpdateInfo& info)
{
    // A running update download is never replaced; a finished one is.
    if (updateDownloader != nullptr && updateDownloader->isActive())
        return;

    updateDownloader = std::make_unique<DownloadUpdate> (info, messageBox);
    updateDownloader->start();
}

void QorComponent::notificationClicked (SystemNotification* notification)
{
    // A click on the clipboard notification opens Add Download. Any other click raises the main
    // window, as does one on the clipboard notification once it is gone and its SafePointer reads
    // null.
    if (notification != nullptr && notification == clipboardNotification.getComponent())
    {
        showAddDownloadDialog();
        return;
    }

    if (window != nullptr)
        window->showAndRaise();
}

SystemNotification* QorComponent::notify (const juce::String& titleKey, const juce::String& message, int iconType)
{
    // Only the title is a translation key; the message is shown as given. A null from the factory
    // is returned as is, and no listener is added to it.
    auto* notification = notificationFactory (qor::translate (titleKey), message, iconType);

    if (notification != nullptr)
        notification->addListener (this);

    return notification;
}

//==============================================================================
void QorComponent::showDialog (std::unique_ptr<DialogComponent>& slot, std::unique_ptr<DialogComponent> dialog,
                               const juce::String& titleKey)
{
    // Assigning the slot destroys any dialog it held before the new one shows.
    slot = std::move (dialog);
    slot->showDialog (qor::translate (titleKey));
}

AddDownloadComponent* QorComponent::openAddDownloadDialog()
{
    // dynamic_cast also yields null when the slot is empty.
    auto* dialog = dynamic_cast<AddDownloadComponent*> (addDownloadDialog.get());
    return dialog != nullptr && dialog->isOpen() ? dialog : nullptr;
}

void QorComponent::showAddDownloadDialog()
{
    // The open dialog may hold links and typing of the user's: it stays.
    if (auto* open = openAddDownloadDialog())
    {
        open->getWindow()->toFront (true);
        return;
    }

    showDialog (addDownloadDialog, std::make_unique<AddDownloadComponent> (manager, storage, clipboard), "Header_AddDownload");
}

void QorComponent::showAddDownloadDialog (const AddDownloadInfo& info)
{
    showDialog (addDownloadDialog, std::make_unique<AddDownloadComponent> (manager, storage, clipboard, info), "Header_AddDownload");
}

void QorComponent::showSettings()
{
    showDialog (settingsDialog, std::make_unique<AppSettings> (manager), "Header_Settings");
}

void QorComponent::showLogViewer()
{
    // Without a logger instance, no viewer opens.
    auto* logger = QorLogger::getInstance();
    if (logger == nullptr)
        return;

    // A new viewer replaces the old one, which unregisters as it goes.
    logViewer.reset();
    logViewer = std::make_unique<LogViewer> (*logger);
    logViewer->showNonModal (qor::translate ("Header_LogViewer"));
}

void QorComponent::showAuthDialog (const DownloadInfo& info)
{
    // The slot holds one login dialog, so a second login refusal replaces any dialog already
    // showing.
    showDialog (authDialog, std::make_unique<AuthComponent> (manager, storage, info), "Header_AuthRequired");
}
