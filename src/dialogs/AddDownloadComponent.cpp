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
        enterMultipleMode();

    if (fill.text.isNotEmpty())
    {
        const int row = fill.multiple ? multipleUrlsRow : urlRow;
        setValue (row, fill.text);

        // A link typed next replaces the clipboard's instead of running on
        // from it into one link that looks valid.
        if (auto* text = dynamic_cast<TextFormValue*> (rows[row]))
            text->editor.selectAll();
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

// In place: setting the whole text again would measure every line it
// holds anew, so each joining link would cost more than the one before,
// and the user's selection would be lost.
void AddDownloadComponent::appendLines (const juce::String& lines)
{
    auto* row = dynamic_cast<TextFormValue*> (rows[multipleUrlsRow]);
    if (row == nullptr)
        return;

    auto& editor = row->editor;
    const int end = editor.getTotalNumChars();
    const auto last = end > 0 ? editor.getTextInRange ({ end - 1, end })[0] : (juce::juce_wchar) 0;

    // Only a text ending in white space can be all white space.
    if (end == 0 || (juce::CharacterFunctions::isWhitespace (last) && editor.getText().trim().isEmpty()))
    {
        setValue (multipleUrlsRow, lines);
        return;
    }

    editor.appendText ((last == '\n' || last == '\r' ? "" : "\n") + lines);

    // One link after a line that ends in it, with no quote (which joins
    // lines) on either side, is one more line of the whole text's check:
    // checked alone, a join costs the same however many links are held.
    const bool oneLine = lines.isNotEmpty() && lines == lines.trim() && ! lines.containsAnyOf ("\"\r\n");
    if (! oneLine || heldLinks.quote || juce::CharacterFunctions::isWhitespace (last))
        return;

    ++joinReportsPending;
    if (! heldLinks.anyBad && ! looksLikeUrl (lines))
    {
        heldLinks.anyBad = true;
        showLinkCheck (true, true);
    }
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
            // A joined link was checked as it joined. Any other change
            // reported meanwhile uses up a count first, so the last report
            // checks the whole text.
            if (joinReportsPending > 0)
                --joinReportsPending;
            else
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
    const int row = multipleMode ? multipleUrlsRow : urlRow;
    const auto text = getValue (row);
    bool anyBad = false;

    for (auto& url : splitLinkLines (text))
    {
        if (! looksLikeUrl (url))
        {
            anyBad = true;
            break;
        }
    }

    heldLinks = { anyBad, text.containsChar ('"') };
    showLinkCheck (text.trim().isNotEmpty(), anyBad);
}

void AddDownloadComponent::showLinkCheck (bool anyText, bool anyBad)
{
    setSubmitButtonEnabled (anyText && ! anyBad);
    setRowMessage (multipleMode ? multipleUrlsRow : urlRow,
                   anyText && anyBad ? qor::translate ("AddDownload_EnterUrl") : juce::String());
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
