#include "dialogs/AddDownloadComponent.h"

#include "engine/LinkRecord.h"
#include "engine/LinkText.h"
#include "engine/Manager.h"
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/FolderChooserFormValue.h"
#include "forms/FormChoices.h"
#include "forms/MultiLineTextFormValue.h"
#include "forms/PasswordFormValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextFormValue.h"
#include "forms/TextLinkFormValue.h"
#include "platform/ClipboardReader.h"
#include "records/DownloadInfo.h"
#include "records/LanguageRegistry.h"
#include "records/Scheduler.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "service/AddDownloadInfo.h"

#include <set>


namespace
{
    constexpr int dialogWidth = 500;
    constexpr int singleHeight = 345;
    constexpr int multipleHeight = 450;

    // Tabs as added: General 0, Advanced 1, Schedule 2.
    constexpr int generalTab = 0;
    constexpr int advancedTab = 1;
    constexpr int scheduleTab = 2;
}

AddDownloadComponent::AddDownloadComponent (Manager& m, Storage& s, ClipboardReader& c)
    : manager (m), storage (s), clipboard (c)
{
    buildRows();

    // The row reports the new text after this constructor: Add and the saved
    // login follow then.
    const auto fill = linkFillFor (clipboard.latestText().value_or (juce::String()));

    if (fill.multiple)
    {
        enterMultipleMode();
        setValue (multipleUrlsRow, fill.text);
    }
    else if (fill.text.isNotEmpty())
    {
        setValue (urlRow, fill.text);
    }
}

AddDownloadComponent::AddDownloadComponent (Manager& m, Storage& s, ClipboardReader& c,
                                            const AddDownloadInfo& info)
    : manager (m), storage (s), clipboard (c)
{
    buildRows();

    const auto link = info.links.isEmpty() ? DownloadLink() : info.links.getReference (0);

    setValue (urlRow, link.url);

    if (link.referer.isNotEmpty())
        setValue (refererRow, link.referer);

    headers = link.headers;
}

void AddDownloadComponent::buildRows()
{
    setSize (dialogWidth, singleHeight);

    addTab (qor::translate ("Tabs_General"));
    addTab (qor::translate ("Tabs_Advanced"));
    addTab (qor::translate ("Tabs_Schedule"));

    addFormValue (urlRow, new TextFormValue (qor::translate ("Download_Url"), {}), generalTab, 1);
    addFormValue (multipleUrlsRow, new MultiLineTextFormValue (qor::translate ("Download_MultipleUrls"), {}, 7, false, true), generalTab, 1);
    addFormValue (multipleLinkRow, new TextLinkFormValue (qor::translate ("Download_Multiple")), generalTab, 1);
    addFormValue (saveToRow, new FolderChooserFormValue (qor::translate ("Download_SaveTo"), {}), generalTab, 2);
    addFormValue (rememberPathRow, new CheckboxFormValue (qor::translate ("Download_RememberPath"), {}), generalTab, 2);
    addFormValue (queueRow, new ComboFormValue (qor::translate ("Download_Queue"), {}, getQueueChoices (manager)), generalTab, 3);
    addFormValue (useAuthRow, new CheckboxFormValue (qor::translate ("EditLogin_UseAuth"), {}), advancedTab, 1);
    addFormValue (usernameRow, new TextFormValue (qor::translate ("EditLogin_Username"), {}), advancedTab, 1);
    addFormValue (passwordRow, new PasswordFormValue (qor::translate ("EditLogin_Password"), {}), advancedTab, 1);
    addFormValue (saveDetailsRow, new CheckboxFormValue (qor::translate ("EditLogin_SaveDetails"), {}), advancedTab, 1);
    addFormValue (refererRow, new TextFormValue (qor::translate ("Add_Referer"), {}), advancedTab, 2);
    addFormValue (scheduleRow, new ScheduleFormValue (qor::translate ("Misc_EnableSchedule"), {}), scheduleTab, 1);

    setValue (scheduleRow, getDefaultScheduleWithEnabled (false));
    setIntValue (queueRow, getSettingInt ("default_queue"));
    updateSaveLocation();
    setBoolValue (rememberPathRow, getSettingInt ("remember_location") == 1);
    setBoolValue (saveDetailsRow, getSettingInt ("remember_auth") == 1);

    setFieldEnabled (usernameRow, false);
    setFieldEnabled (passwordRow, false);
    setRowVisible (multipleUrlsRow, false);

    for (int id : { (int) urlRow, (int) multipleUrlsRow })
        if (auto* row = dynamic_cast<TextFormValue*> (rows[id]))
            row->editor.setPasteCheck ([this, id] (const juce::String& text) { return checkPaste (id, text); });

    addButton (qor::translate ("Button_Add"), addButtonId, false);
    addButton (qor::translate ("Button_Cancel"), cancelButtonId, false);
    setSubmitButtonEnabled (false);
    defaultButtonId = addButtonId;
}

bool AddDownloadComponent::isOpen() const
{
    auto* w = getWindow();
    return w != nullptr && w->isVisible();
}

void AddDownloadComponent::addLink (const DownloadLink& link)
{
    if (! multipleMode)
        enterMultipleMode();

    appendLines (link.url);
    joinedLinks[link.url] = link;
}

void AddDownloadComponent::appendLines (const juce::String& lines)
{
    auto text = getValue (multipleUrlsRow);

    if (text.trim().isEmpty())
        text = {};
    else if (! text.endsWithChar ('\n') && ! text.endsWithChar ('\r'))
        text << "\n";

    setValue (multipleUrlsRow, text + lines);
}

bool AddDownloadComponent::checkPaste (int rowId, const juce::String& clipboardText)
{
    const auto verdict = checkPastedText (clipboardText, clipboardText.isEmpty() && clipboard.offersText());

    if (verdict != PasteVerdict::whole)
    {
        // Adding what arrived would add a fragment of a link, or silently
        // leave out all the links after it.
        setRowMessage (rowId, qor::translate ("AddDownload_PasteTooLarge"));
        return false;
    }

    // The URL row is one line: several links pasted there would run together.
    if (rowId == urlRow && ! multipleMode && splitLinkLines (clipboardText).size() > 1)
    {
        const auto fill = linkFillFor (clipboardText);
        enterMultipleMode();
        appendLines (fill.multiple ? fill.text : clipboardText.trim());
        return false;
    }

    return true;
}

void AddDownloadComponent::formValueChanged (int id)
{
    switch (id)
    {
        case urlRow:
            fillSavedLogin();

            // Once in multiple mode the multiple row holds the user's links;
            // a late report of the hidden URL row must not replace them.
            if (! multipleMode)
                setValue (multipleUrlsRow, getValue (urlRow));

            checkUrls();
            break;

        case multipleUrlsRow:
            checkUrls();
            break;

        case queueRow:
            updateSaveLocation();
            break;

        case useAuthRow:
            setFieldEnabled (usernameRow, getBoolValue (useAuthRow));
            setFieldEnabled (passwordRow, getBoolValue (useAuthRow));
            break;

        case rememberPathRow:
            setSettingInt ("remember_location", getBoolValue (rememberPathRow) ? 1 : 0);
            break;

        case saveDetailsRow:
            setSettingInt ("remember_auth", getBoolValue (saveDetailsRow) ? 1 : 0);
            break;

        default:
            break;
    }
}

void AddDownloadComponent::formValueLinkClicked (int id)
{
    if (id != multipleLinkRow || multipleMode)
        return;

    enterMultipleMode();

    if (auto* row = rows[multipleUrlsRow]; row != nullptr && isShowing())
        row->grabFocus();
}

void AddDownloadComponent::enterMultipleMode()
{
    if (multipleMode)
        return;

    multipleMode = true;
    setValue (multipleUrlsRow, getValue (urlRow).trim());
    setRowMessage (urlRow, {});
    setRowVisible (multipleLinkRow, false);
    setRowVisible (urlRow, false);
    setRowVisible (multipleUrlsRow, true);
    setSize (dialogWidth, multipleHeight);
    resized();
    checkUrls();
}

void AddDownloadComponent::fillSavedLogin()
{
    // The host the download will reach, never text in front of an "@".
    const auto domain = loginDomain (getValue (urlRow).trim());

    if (domain.isEmpty())
        return;

    if (auto login = storage.findLogin (domain))
    {
        setBoolValue (useAuthRow, true);
        setFieldEnabled (usernameRow, true);
        setFieldEnabled (passwordRow, true);
        setValue (usernameRow, login->username);
        setValue (passwordRow, login->password);
    }
}

void AddDownloadComponent::updateSaveLocation()
{
    const int queueId = getIntValue (queueRow);

    for (auto& queue : manager.getQueues())
    {
        if (queue.id == queueId && queue.overrideDownloadLocation && queue.downloadLocation.isNotEmpty())
        {
            setValue (saveToRow, resolveHomePath (queue.downloadLocation).getFullPathName());
            return;
        }
    }

    setValue (saveToRow, resolveHomePath (getSetting ("download_location")).getFullPathName());
}

juce::StringArray AddDownloadComponent::getUrls()
{
    return splitLinkLines (getValue (multipleMode ? multipleUrlsRow : urlRow));
}

bool AddDownloadComponent::hasValidUrls()
{
    const auto urls = getUrls();

    if (urls.isEmpty())
        return false;

    for (auto& url : urls)
        if (! looksLikeUrl (url))
            return false;

    return true;
}

void AddDownloadComponent::checkUrls()
{
    setSubmitButtonEnabled (hasValidUrls());

    const int row = multipleMode ? multipleUrlsRow : urlRow;
    juce::String message;

    if (getValue (row).trim().isNotEmpty())
    {
        for (auto& url : getUrls())
        {
            if (! looksLikeUrl (url))
            {
                message = qor::translate ("AddDownload_EnterUrl");
                break;
            }
        }
    }

    setRowMessage (row, message);
}

void AddDownloadComponent::buttonPressed (int buttonId)
{
    if (buttonId == addButtonId)
    {
        if (! hasValidUrls() || ! addDownloads())
            return;
    }

    closeDialog();
}

bool AddDownloadComponent::addDownloads()
{
    const auto folder = getValue (saveToRow);
    const auto folderFile = resolveHomePath (folder);

    // A file where the folder should be: nothing could be written there.
    if (folderFile.existsAsFile())
    {
        setRowMessage (saveToRow, qor::translate ("Download_DestInvalid"));
        return false;
    }

    setRowMessage (saveToRow, {});

    LinkRecordRequest request;
    request.folder = folder;
    request.queueId = getIntValue (queueRow);
    request.schedule = getValue (scheduleRow);

    const auto referer = getValue (refererRow);
    const bool useAuth = getBoolValue (useAuthRow);
    const bool saveDetails = useAuth && getBoolValue (saveDetailsRow);
    const auto username = getValue (usernameRow);
    const auto password = getValue (passwordRow);

    if (useAuth)
        request.givenLogin = LoginInfo { username, password, {} };

    std::vector<DownloadInfo> records;
    std::set<juce::String> savedDomains;

    for (auto& link : getUrls())
    {
        request.url = link;
        request.referer = referer;
        request.headers = headers;

        const auto joined = joinedLinks.find (link);
        if (joined != joinedLinks.end())
        {
            request.headers = joined->second.headers;
            if (joined->second.referer.isNotEmpty())
                request.referer = joined->second.referer;
        }

        // The rows show a saved login already; the user's choice there stands.
        records.push_back (makeLinkRecord (request, std::nullopt));

        if (saveDetails)
        {
            const auto domain = loginDomain (link);
            // One write per domain: the same login again changes nothing.
            if (domain.isNotEmpty() && savedDomains.insert (domain).second)
                storage.saveLogin (domain, username, password);
        }
    }

    manager.addDownloads (std::move (records));

    if (getBoolValue (rememberPathRow))
    {
        auto dir = folderFile;
        if (! dir.isDirectory())
            dir = dir.getParentDirectory();

        setSetting ("download_location", toHomeRelativePath (dir.getFullPathName()));
    }

    return true;
}
