/*
 * Builds the login prompt for one download from its record. On Add, it copies the typed user name
 * and password onto its own copy of that record, hands the copy to the Manager to update and
 * restart, and saves the login for the host only when Save Details is ticked and the host is
 * known. The Save Details box writes the "remember_auth" setting the moment it changes, so its
 * state carries to the next prompt whether or not Add is pressed. Add and Cancel both close the
 * dialog.
 */
#include "dialogs/AuthComponent.h"

#include "engine/Manager.h"
#include "forms/CheckboxFormValue.h"
#include "forms/PasswordFormValue.h"
#include "forms/ReadOnlyTextFormValue.h"
#include "forms/TextFormValue.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "records/TextHelpers.h"

AuthComponent::AuthComponent (Manager& m, Storage& s, const DownloadInfo& record)
    : manager (m), storage (s), info (record),
      // The host the transfer reaches, so a login is never shown or saved
      // under a name written in front of an "@".
      domain (loginDomain (record.source))
{
    addTab (qor::translate ("Tabs_General"));

    addFormValue (domainRow, new ReadOnlyTextFormValue (qor::translate ("EditLogin_Domain"), {}));
    addFormValue (usernameRow, new TextFormValue (qor::translate ("EditLogin_Username"), {}));
    addFormValue (passwordRow, new PasswordFormValue (qor::translate ("EditLogin_Password"), {}));
    addFormValue (saveDetailsRow, new CheckboxFormValue (qor::translate ("EditLogin_SaveDetails"), {}));

    addButton (qor::translate ("Button_Add"), addButtonId, false);
    addButton (qor::translate ("Button_Cancel"), cancelButtonId, false);

    setValue (domainRow, domain);
    setValue (usernameRow, info.username);
    setValue (passwordRow, info.password);
    // The box starts ticked only when the stored setting is exactly 1; any other value leaves it
    // clear.
    setBoolValue (saveDetailsRow, getSettingInt ("remember_auth") == 1);

    setSize (425, 280);
}

void AuthComponent::formValueChanged (int id)
{
    if (id == saveDetailsRow)
        setSettingInt ("remember_auth", getBoolValue (saveDetailsRow) ? 1 : 0);
}

void AuthComponent::buttonPressed (int buttonId)
{
    if (buttonId == addButtonId)
        applyLogin();

    // Runs after applyLogin for Add, and on its own for Cancel or any other id.
    closeDialog();
}

void AuthComponent::applyLogin()
{
    const auto username = getValue (usernameRow);
    const auto password = getValue (passwordRow);

    info.username = username;
    info.password = password;
    info.needsInfo = true;
    manager.updateDownloadSettings (info);
    manager.restartDownload (info.id);

    // An empty domain is never saved under, even with the box ticked.
    if (getBoolValue (saveDetailsRow) && domain.isNotEmpty())
        storage.saveLogin (domain, username, password);
}
