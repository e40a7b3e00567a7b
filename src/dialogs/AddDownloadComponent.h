#pragma once

#include "forms/BaseSettingsComponent.h"
#include "records/TextHelpers.h"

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
        the clipboard fills the URL row. */
    AddDownloadComponent (Manager&, Storage&, ClipboardReader&);

    /** The dialog for a browser request: its first link's URL, referer and
        headers. */
    AddDownloadComponent (Manager&, Storage&, ClipboardReader&, const AddDownloadInfo&);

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

private:
    /** Add's enabled state and the row message under the first link that
        is not one. */
    void checkUrls();
    /** Adds the downloads; false, with the reason under Save To, when
        nothing could be added. */
    bool addDownloads();

    Manager& manager;
    Storage& storage;
    HeaderMap headers;
    bool multipleMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddDownloadComponent)
};
