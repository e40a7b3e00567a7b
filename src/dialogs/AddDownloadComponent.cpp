#include "dialogs/AddDownloadComponent.h"

#include "engine/FileNaming.h"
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

AddDownloadComponent::AddDownloadComponent (Manager& m, Storage& s, ClipboardReader& clipboard)
    : manager (m), storage (s)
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

    // The row reports the new text after this constructor: Add and the saved
    // login follow then.
    const auto clipboardText = clipboard.latestText().value_or (juce::String());
    if (looksLikeUrl (clipboardText))
        setValue (urlRow, clipboardText);

    addButton (qor::translate ("Button_Add"), addButtonId, false);
    addButton (qor::translate ("Button_Cancel"), cancelButtonId, false);
    setSubmitButtonEnabled (false);
    defaultButtonId = addButtonId;
}

AddDownloadComponent::AddDownloadComponent (Manager& m, Storage& s, ClipboardReader& clipboard,
                                            const AddDownloadInfo& info)
    : AddDownloadComponent (m, s, clipboard)
{
    const auto link = info.links.isEmpty() ? DownloadLink() : info.links.getReference (0);

    setValue (urlRow, link.url);

    if (link.referer.isNotEmpty())
        setValue (refererRow, link.referer);

    headers = link.headers;
}

void AddDownloadComponent::formValueChanged (int id)
{
    switch (id)
    {
        case urlRow:
            fillSavedLogin();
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

    multipleMode = true;
    setRowMessage (urlRow, {});
    setRowVisible (multipleLinkRow, false);
    setRowVisible (urlRow, false);
    setRowVisible (multipleUrlsRow, true);
    setSize (dialogWidth, multipleHeight);
    resized();
    checkUrls();

    if (auto* row = rows[multipleUrlsRow])
        row->grabFocus();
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
    const auto text = getValue (multipleMode ? multipleUrlsRow : urlRow).trim();

    juce::StringArray urls;
    urls.addTokens (text, "\r\n", "\"");
    return urls;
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

    const int queueId = getIntValue (queueRow);
    const bool useAuth = getBoolValue (useAuthRow);
    const bool saveDetails = useAuth && getBoolValue (saveDetailsRow);
    const auto username = getValue (usernameRow);
    const auto password = getValue (passwordRow);

    for (auto& link : getUrls())
    {
        const auto name = suggestFileName (link, {});
        const auto path = uniqueFilePath (name, folder);

        auto record = DownloadInfo::createForUrl (link, path, queueId);
        record.referer = getValue (refererRow);
        record.headers = headers;
        record.schedule = getValue (scheduleRow);

        if (useAuth)
        {
            record.username = username;
            record.password = password;
        }

        manager.addDownload (record);

        if (saveDetails)
        {
            const auto domain = loginDomain (link);
            if (domain.isNotEmpty())
                storage.saveLogin (domain, username, password);
        }
    }

    if (getBoolValue (rememberPathRow))
    {
        auto dir = folderFile;
        if (! dir.isDirectory())
            dir = dir.getParentDirectory();

        setSetting ("download_location", toHomeRelativePath (dir.getFullPathName()));
    }

    return true;
}
