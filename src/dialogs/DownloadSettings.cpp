/*
 * Fills the download properties dialog from the snapshot it was given and keeps the login rows
 * following the Use Authentication box. On any button but Cancel, it builds a record from the
 * snapshot plus the edited rows and passes it to Manager::updateDownloadSettings before closing.
 * The URL and Save As rows are only shown and are never read back.
 */
#include "dialogs/DownloadSettings.h"

#include "engine/Manager.h"
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/DownloadSpeedLimitValue.h"
#include "forms/FormChoices.h"
#include "forms/PasswordFormValue.h"
#include "forms/ReadOnlyMultilineTextFormValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextFormValue.h"
#include "records/LanguageRegistry.h"

namespace
{
    // Tabs as added: General 0, Advanced 1, Schedule 2.
    constexpr int generalTab = 0;
    constexpr int advancedTab = 1;
    constexpr int scheduleTab = 2;
}

DownloadSettings::DownloadSettings (Manager& m, const DownloadState& s)
    : manager (m), state (s)
{
    addTab (qor::translate ("Tabs_General"));
    addTab (qor::translate ("Tabs_Advanced"));
    addTab (qor::translate ("Tabs_Schedule"));

    addFormValue (urlRow, new ReadOnlyMultilineTextFormValue (qor::translate ("Download_Url"), {}), generalTab, 1);
    addFormValue (saveAsRow, new ReadOnlyMultilineTextFormValue (qor::translate ("Download_SaveAs"), {}), generalTab, 1);
    addFormValue (queueRow, new ComboFormValue (qor::translate ("Download_Queue"), {}, getQueueChoices (manager)), generalTab, 2);
    addFormValue (speedLimitRow, new DownloadSpeedLimitValue (qor::translate ("Misc_LimitDesc"), {}), generalTab, 2);
    addFormValue (useAuthRow, new CheckboxFormValue (qor::translate ("EditLogin_UseAuth"), {}), advancedTab, 1);
    addFormValue (usernameRow, new TextFormValue (qor::translate ("EditLogin_Username"), {}), advancedTab, 1);
    addFormValue (passwordRow, new PasswordFormValue (qor::translate ("EditLogin_Password"), {}), advancedTab, 1);
    addFormValue (refererRow, new TextFormValue (qor::translate ("Download_Referer"), {}), advancedTab, 2);
    addFormValue (scheduleRow, new ScheduleFormValue (qor::translate ("Misc_EnableSchedule"), {}), scheduleTab, 1);

    addButton (qor::translate ("Button_OK"), okButtonId, false);
    addButton (qor::translate ("Button_Cancel"), cancelButtonId, false);

    const auto& info = state.info;
    setValue (urlRow, info.source);
    setValue (saveAsRow, info.destination);
    setIntValue (queueRow, info.queueId);
    setIntValue (speedLimitRow, info.maxDownloadRate);
    // The box starts ticked exactly when the download has a user name. A password with no user
    // name leaves the box clear and both login rows disabled.
    setBoolValue (useAuthRow, info.username.isNotEmpty());
    setValue (usernameRow, info.username);
    setValue (passwordRow, info.password);
    setValue (refererRow, info.referer);
    setValue (scheduleRow, info.schedule);

    // Must follow the setBoolValue above so that the login rows start in the state the box shows.
    // The downloading check below may then disable them again.
    setAuthFieldsEnabled();

    // A running transfer keeps the login and referer it was started with.
    if (state.state == stateDownloading)
        for (auto id : { useAuthRow, usernameRow, passwordRow, refererRow })
            setFieldEnabled (id, false);

    setSize (500, 350);
}

void DownloadSettings::setAuthFieldsEnabled()
{
    const bool useAuth = getBoolValue (useAuthRow);
    setFieldEnabled (usernameRow, useAuth);
    setFieldEnabled (passwordRow, useAuth);
}

void DownloadSettings::formValueChanged (int id)
{
    if (id == useAuthRow)
        setAuthFieldsEnabled();
}

void DownloadSettings::buttonPressed (int buttonId)
{
    // Any id other than Cancel applies, including OK and ids this dialog never adds; both paths
    // close.
    if (buttonId != cancelButtonId)
        apply();

    closeDialog();
}

void DownloadSettings::apply()
{
    auto record = state.info;
    const bool useAuth = getBoolValue (useAuthRow);

    // With the box cleared, the record's user name and password become empty rather than keeping
    // the old ones, so unticking removes a login. Disabled rows are still read here, but they
    // still hold the values loaded from the snapshot.
    record.username = useAuth ? getValue (usernameRow) : juce::String();
    record.password = useAuth ? getValue (passwordRow) : juce::String();
    record.schedule = getValue (scheduleRow);
    // Every edited field is written even if unchanged. A speed limit or queue unchanged in the
    // form therefore goes back as the snapshot held it.
    record.queueId = getIntValue (queueRow);
    record.referer = getValue (refererRow);
    record.maxDownloadRate = getIntValue (speedLimitRow);

    manager.updateDownloadSettings (record);
}
