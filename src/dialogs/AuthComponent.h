#pragma once

#include "forms/BaseSettingsComponent.h"
#include "records/DownloadInfo.h"

class Manager;
class Storage;

/** Asks for the login of a download the server refused with 401. Add puts
    the login on the download, restarts it and, when asked to, saves the
    login for the host of the download's URL. Modal, not resizable. Message
    thread only. */
class AuthComponent  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        usernameRow = 1,
        passwordRow = 2,
        saveDetailsRow = 3,
        domainRow = 4
    };

    enum ButtonId
    {
        addButtonId = 1,
        cancelButtonId = 2
    };

    AuthComponent (Manager&, Storage&, const DownloadInfo&);

    /** The host the login is shown and saved under: never user-info or a
        port; empty when the URL has none. */
    const juce::String& getDomain() const noexcept     { return domain; }

    void formValueChanged (int id) override;
    void buttonPressed (int buttonId) override;

private:
    void applyLogin();

    Manager& manager;
    Storage& storage;
    DownloadInfo info;
    const juce::String domain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuthComponent)
};
