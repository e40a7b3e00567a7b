#pragma once

#include "forms/BaseSettingsComponent.h"
#include "records/TextHelpers.h"
#include "service/DownloadLink.h"

#include <map>

class ClipboardReader;
class Manager;
class Storage;
struct AddDownloadInfo;

/** The dialog in which the user enters one link, or several one per line,
    with folder, queue, login, referer and schedule, and adds one download
    per link. Modal, always on top, not resizable. Message thread only. */
class AddDownloadComponent  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        urlRow = 0,
        multipleUrlsRow = 1,
        multipleLinkRow = 2,
        saveToRow = 3,
        queueRow = 4,
        usernameRow = 5,
        passwordRow = 6,
        useAuthRow = 7,
        rememberPathRow = 8,
        refererRow = 9,
        scheduleRow = 10,
        saveDetailsRow = 11
    };

    enum ButtonId
    {
        addButtonId = 0,
        cancelButtonId = 1
    };

    /** The dialog for the toolbar and the clipboard notification: a link in
        the clipboard fills the URL row; several lines open it in multiple
        mode, one link per line. */
    AddDownloadComponent (Manager&, Storage&, ClipboardReader&);

    /** The dialog for a browser request: its first link's URL, referer and
        headers (the clipboard is not read). */
    AddDownloadComponent (Manager&, Storage&, ClipboardReader&, const AddDownloadInfo&);

    /** A link that arrived while the dialog is open joins it: multiple mode,
        the link on a line of its own after what the rows hold. It keeps its
        own headers, and its referer unless it has none. */
    void addLink (const DownloadLink&);

    /** Whether the window shows (closeDialog drops it). */
    bool isOpen() const;

    bool isAlwaysOnTop() override           { return true; }

    void buttonPressed (int buttonId) override;
    void formValueChanged (int id) override;
    void formValueLinkClicked (int id) override;

    void fillSavedLogin();
    void updateSaveLocation();
    juce::StringArray getUrls();
    bool hasValidUrls();

    bool isMultipleMode() const noexcept    { return multipleMode; }
    const HeaderMap& getHeaders() const noexcept { return headers; }

    /** The check a paste into a link row passes: a text cut by the
        clipboard read, or none from a clipboard that holds text, is not
        pasted and is reported under the row; several lines pasted into the
        URL row go to the multiple row. True: paste it as it is. */
    bool checkPaste (int rowId, const juce::String& clipboardText);

private:
    /** Rows, buttons and their initial values, without any link. */
    void buildRows();
    void enterMultipleMode();
    /** Appends lines to the multiple row, after a line break when it holds
        text; the caret and the selection stay where they were. */
    void appendLines (const juce::String& lines);

    /** Add's enabled state and the row message under the first link that
        is not one. */
    void checkUrls();
    void showLinkCheck (bool anyText, bool anyBad);
    /** Adds the downloads; false, with the reason under Save To, when
        nothing could be added. */
    bool addDownloads();

    Manager& manager;
    Storage& storage;
    ClipboardReader& clipboard;
    HeaderMap headers;
    std::map<juce::String, DownloadLink> joinedLinks;   // by URL
    bool multipleMode = false;

    /** The last check of the links held: whether one is not a link, and
        whether a quote is held (it makes one token of several lines). */
    struct HeldLinks { bool anyBad = false, quote = false; };
    HeldLinks heldLinks;
    int joinReportsPending = 0;   // reports of joins already checked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddDownloadComponent)
};
