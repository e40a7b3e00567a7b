#pragma once

#include "forms/BaseSettingsComponent.h"
#include "records/DownloadState.h"

class Manager;

/** The properties of one download: its queue, speed limit, login, referer
    and schedule. OK sets exactly these on the download's live record through
    the Manager; the copy held here is never written back, because the
    download may have been probed or have progressed since it was taken.
    Modal, not resizable. Message thread only. */
class DownloadSettings  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        scheduleRow = 1,
        speedLimitRow = 2,
        queueRow = 3,
        useAuthRow = 4,
        usernameRow = 5,
        passwordRow = 6,
        refererRow = 7,
        urlRow = 8,
        saveAsRow = 9
    };

    enum ButtonId
    {
        okButtonId = 1,
        cancelButtonId = 2
    };

    DownloadSettings (Manager&, const DownloadState&);

    /** The user name and password rows follow the Use Authentication box. */
    void setAuthFieldsEnabled();

    void formValueChanged (int id) override;
    void buttonPressed (int buttonId) override;

private:
    void apply();

    Manager& manager;
    const DownloadState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadSettings)
};
