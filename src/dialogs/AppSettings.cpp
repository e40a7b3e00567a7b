#include "dialogs/AppSettings.h"

#include "engine/RequestOptions.h"
#include "forms/CheckboxFormValue.h"
#include "forms/DownloadSpeedLimitValue.h"
#include "forms/FolderChooserFormValue.h"
#include "forms/FormChoices.h"
#include "forms/PasswordFormValue.h"
#include "forms/ReadOnlyTextFormValue.h"
#include "forms/TextFormValue.h"
#include "platform/RunAtLogin.h"
#include "records/AppVersion.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/TextHelpers.h"

namespace
{
    // Tabs as added.
    constexpr int generalTab = 0;
    constexpr int downloadsTab = 1;
    constexpr int proxyTab = 2;
    constexpr int aboutTab = 3;

    enum class Kind { text, secret, number, flag, runAtLogin, port };

    struct RowSetting
    {
        int id;
        const char* key;
        Kind kind;
    };

    constexpr RowSetting rowSettings[] = {
        { AppSettings::downloadLocationRow, "download_location",                 Kind::text },
        { AppSettings::defaultQueueRow,     "default_queue",                     Kind::number },
        { AppSettings::runAtLoginRow,       nullptr,                             Kind::runAtLogin },
        { AppSettings::hideMainWindowRow,   "hide_main_window_on_startup",       Kind::flag },
        { AppSettings::clipboardAlertRow,   "monitor_clipboard_for_links",       Kind::flag },
        { AppSettings::finishedAlertRow,    "show_alert_when_download_finishes", Kind::flag },
        { AppSettings::autoRemoveRow,       "auto_clear_finished_downloads",     Kind::flag },
        { AppSettings::interceptModeRow,    "intercept_mode",                    Kind::number },
        { AppSettings::interceptKeyRow,     "intercept_key",                     Kind::number },
        { AppSettings::maxDownloadsRow,     "max_concurrent_downloads",          Kind::number },
        { AppSettings::maxConnectionsRow,   "max_connections_per_download",      Kind::number },
        { AppSettings::speedLimitRow,       "max_download_rate",                 Kind::number },
        { AppSettings::useProxyRow,         "proxy_enabled",                     Kind::flag },
        { AppSettings::proxyTypeRow,        "proxy_type",                        Kind::number },
        { AppSettings::proxyAddressRow,     "proxy_address",                     Kind::text },
        { AppSettings::proxyPortRow,        "proxy_port",                        Kind::port },
        { AppSettings::proxyUsernameRow,    "proxy_username",                    Kind::secret },
        { AppSettings::proxyPasswordRow,    "proxy_password",                    Kind::secret },
    };

    const RowSetting* findSetting (int id)
    {
        for (auto& s : rowSettings)
            if (s.id == id)
                return &s;
        return nullptr;
    }

    juce::Array<ComboFormValue::Item> makeItems (std::initializer_list<ComboFormValue::Item> items)
    {
        juce::Array<ComboFormValue::Item> result;
        for (auto& i : items)
            result.add (i);
        return result;
    }

    juce::String portRangeMessage()          { return qor::translate ("Settings_PortRange"); }
}

juce::Array<ComboFormValue::Item> getProxyTypeChoices()
{
    return makeItems ({ { "HTTP", 1 }, { "Socks4", 2 }, { "Socks5", 3 } });
}

juce::Array<ComboFormValue::Item> getInterceptModeChoices()
{
    return makeItems ({ { qor::translate ("Monitor_AlwaysIntercept"), 1 },
                        { qor::translate ("Monitor_NeverIntercept"), 2 } });
}

juce::Array<ComboFormValue::Item> getInterceptKeyChoices()
{
    return makeItems ({ { "Alt", 1 }, { "Ctrl", 2 }, { "Windows", 4 }, { "Shift", 3 } });
}

//==============================================================================
AppSettings::AppSettings (Manager& m)
    : manager (m)
{
    addTab (qor::translate ("Tabs_General"));
    addTab (qor::translate ("Tabs_Downloads"));
    addTab (qor::translate ("Tabs_Proxy"));
    addTab (qor::translate ("Tabs_About"));

    auto tr = [] (const char* key) { return qor::translate (key); };

    addFormValue (downloadLocationRow, new FolderChooserFormValue (tr ("Settings_DownloadLocation"), {}), generalTab, 1);
    addFormValue (defaultQueueRow, new ComboFormValue (tr ("Settings_DefaultQueue"), {}, getQueueChoices (manager)), generalTab, 1);
    addFormValue (runAtLoginRow, new CheckboxFormValue (tr ("Settings_StartWithOS"), {}), generalTab, 2);
    addFormValue (hideMainWindowRow, new CheckboxFormValue (tr ("Settings_HideMainWindow"), {}), generalTab, 2);
    addFormValue (clipboardAlertRow, new CheckboxFormValue (tr ("Monitor_ShowCBAlert"), {}), generalTab, 2);
    addFormValue (finishedAlertRow, new CheckboxFormValue (tr ("Settings_DownloadFinishedAlert"), {}), generalTab, 2);
    addFormValue (autoRemoveRow, new CheckboxFormValue (tr ("Settings_AutoRemoveCompleted"), {}), generalTab, 2);
    addFormValue (interceptModeRow, new ComboFormValue (tr ("Monitor_InterceptMode"), {}, getInterceptModeChoices()), downloadsTab, 1);
    addFormValue (interceptKeyRow, new ComboFormValue (tr ("Monitor_InterceptKey"), {}, getInterceptKeyChoices()), downloadsTab, 1);
    addFormValue (maxDownloadsRow, new ComboFormValue (tr ("Network_MaxDownloads"), {}, getNumberChoices (20)), downloadsTab, 2);
    addFormValue (maxConnectionsRow, new ComboFormValue (tr ("Network_MaxConnections"), {}, getNumberChoices (32)), downloadsTab, 2);
    addFormValue (speedLimitRow, new DownloadSpeedLimitValue (tr ("Misc_LimitDesc"), {}), downloadsTab, 3);
    addFormValue (useProxyRow, new CheckboxFormValue (tr ("Proxy_UseProxy"), {}), proxyTab, 1);
    addFormValue (proxyTypeRow, new ComboFormValue (tr ("Proxy_Type"), {}, getProxyTypeChoices()), proxyTab, 1);
    addFormValue (proxyAddressRow, new TextFormValue (tr ("Proxy_Address"), {}), proxyTab, 1);
    addFormValue (proxyPortRow, new TextFormValue (tr ("Proxy_Port"), {}), proxyTab, 1);
    addFormValue (proxyUsernameRow, new TextFormValue (tr ("Proxy_Username"), {}), proxyTab, 2);
    addFormValue (proxyPasswordRow, new PasswordFormValue (tr ("Proxy_Password"), {}), proxyTab, 2);
    addFormValue (versionRow, new ReadOnlyTextFormValue (tr ("Settings_Version"), {}), aboutTab, 1);
    addFormValue (buildDateRow, new ReadOnlyTextFormValue (tr ("Settings_BuildDate"), {}), aboutTab, 1);
    currentPage = 0;
    currentSection = 0;

    for (auto id : { defaultQueueRow, speedLimitRow, maxDownloadsRow, maxConnectionsRow, interceptModeRow, interceptKeyRow })
        setIntValue (id, getSettingInt (findSetting (id)->key));

    setValue (versionRow, juce::String (qor::applicationVersion));
    setValue (buildDateRow, juce::Time::getCompilationDate().toString (true, false));

    // Text rows report these values after the constructor; the port rules
    // and the writes run then. An empty text is no change to the row, so its
    // report is posted here. A port never set shows the type's default. The
    // stored address counts as entered, so a port it names is taken over.
    juce::Array<int> unchanged;
    for (auto id : { downloadLocationRow, proxyAddressRow, proxyPortRow, proxyUsernameRow, proxyPasswordRow })
    {
        auto* s = findSetting (id);
        auto text = getSetting (s->key, s->kind == Kind::secret);
        if (id == proxyPortRow && text.isEmpty())
            text = juce::String (getDefaultProxyPort (getSettingInt ("proxy_type")));
        if (text == getValue (id))
            unchanged.add (id);
        setValue (id, text);
    }

    juce::Component::SafePointer<AppSettings> safe (this);
    juce::MessageManager::callAsync ([safe, unchanged]
    {
        for (auto id : unchanged)
            if (safe != nullptr)
                safe->formValueChanged (id);

        if (safe != nullptr)
            safe->commitAddress();
    });

    setBoolValue (useProxyRow, getSettingInt ("proxy_enabled") == 1);
    setIntValue (proxyTypeRow, getSettingInt ("proxy_type"));

    setSize (400, 450);

    setBoolValue (runAtLoginRow, isRunAtLogin());
    for (auto id : { hideMainWindowRow, clipboardAlertRow, finishedAlertRow, autoRemoveRow })
        setBoolValue (id, getSettingInt (findSetting (id)->key) == 1);

    setProxyFieldsEnabled (getBoolValue (useProxyRow));

    addButton (tr ("Button_OK"), okButtonId, false);
    addButton (tr ("Button_BrowserSetup"), browserSetupButtonId, true);
    defaultButtonId = okButtonId;
}

AppSettings::~AppSettings()
{
    // Deleted while an address is being entered (a new settings dialog in
    // its place, the program quitting): it is kept as if the row had been
    // left. No alert can outlive the dialog; the store logs a failure. Not
    // while the row is still left for another program (the program quitting
    // meanwhile): that ended no editing. Once the user is back in the
    // dialog, it holds the focus again.
    const bool stillAway = addressLeftForAnotherProgram
                           && ! isParentOf (juce::Component::getCurrentlyFocusedComponent());
    const auto address = getValue (proxyAddressRow);
    if (! addressEdited || stillAway
         || checkProxyAddress (address) != ProxyAddressProblem::none)
        return;

    const auto port = getUrlPort (address);
    if (setSetting ("proxy_address", address) && port != 0)
        setSetting ("proxy_port", juce::String (port));
}

void AppSettings::buttonPressed (int buttonId)
{
    if (buttonId == okButtonId)
    {
        commitAddress();
        closeDialog();
    }
    else if (buttonId == browserSetupButtonId)
    {
        extensionDetails = std::make_unique<ExtensionDetails>();
        extensionDetails->showDialog ({});
    }
}

void AppSettings::setProxyFieldsEnabled (bool enabled)
{
    for (auto id : { proxyTypeRow, proxyAddressRow, proxyPortRow, proxyUsernameRow, proxyPasswordRow })
        setFieldEnabled (id, enabled);
}

void AppSettings::formValueChanged (int id)
{
    switch (id)
    {
        case proxyTypeRow:    changeType(); break;
        case proxyAddressRow: changeAddress(); break;
        case proxyPortRow:    changePort(); break;

        case useProxyRow:
            writeRow (id);
            setProxyFieldsEnabled (getBoolValue (useProxyRow));
            updateAddressMessage();
            break;

        default:
            writeRow (id);
            break;
    }
}

void AppSettings::formValueFocusLost (int id)
{
    if (id != proxyAddressRow)
        return;

    // Another program took the focus (a password manager the rest of the
    // login is read from, say) while the window stays up: the row was not
    // left, and what it holds may be a login on its way to the "@".
    auto* w = getWindow();
    if (w != nullptr && w->isVisible() && juce::Component::getCurrentlyFocusedComponent() == nullptr)
    {
        addressLeftForAnotherProgram = addressEdited;
        return;
    }

    // Also how a hidden window ends the editing: hiding it takes the focus.
    commitAddress();
}

void AppSettings::focusOfChildComponentChanged (FocusChangeType)
{
    // Back in the dialog on any row: the address row is no longer waiting
    // for another program. Coming back to another row left it, so the
    // program quitting later keeps it, as it keeps any row being entered.
    if (hasKeyboardFocus (true))
        addressLeftForAnotherProgram = false;
}

void AppSettings::formValueReturnKeyPressed (int id)
{
    if (id == proxyAddressRow)
        commitAddress();

    BaseSettingsComponent::formValueReturnKeyPressed (id);
}

//==============================================================================
bool AppSettings::writeRow (int id)
{
    auto* s = findSetting (id);
    if (s == nullptr)
        return true;

    bool stored = false;
    switch (s->kind)
    {
        case Kind::text:       stored = setSetting (s->key, getValue (id)); break;
        case Kind::secret:     stored = setSetting (s->key, getValue (id), true); break;
        case Kind::number:     stored = setSettingInt (s->key, getIntValue (id)); break;
        case Kind::flag:       stored = setSettingInt (s->key, getBoolValue (id) ? 1 : 0); break;
        case Kind::runAtLogin: stored = setRunAtLogin (getBoolValue (id)); break;
        case Kind::port:       stored = setSetting (s->key, juce::String (parseProxyPort (getValue (id)))); break;
    }

    if (! stored)
    {
        revertRow (id);
        showNotSavedAlert();
    }

    return stored;
}

void AppSettings::changeType()
{
    if (! writeRow (proxyTypeRow))
        return;

    if (getUrlPort (getValue (proxyAddressRow)) != 0 || parseInt (getValue (proxyPortRow)) != 0)
        return;

    setValue (proxyPortRow, juce::String (getDefaultProxyPort (getIntValue (proxyTypeRow))));
    writeRow (proxyPortRow);
}

void AppSettings::changeAddress()
{
    // Nothing is stored while typing: "carol:40713", on the way to
    // "carol:40713@host", is a complete host and port, and would leave the
    // password's digits in the database and the download log.
    addressEdited = true;
    addressLeftForAnotherProgram = false;
    updateAddressMessage();
}

void AppSettings::commitAddress()
{
    updateAddressMessage();

    const auto address = getValue (proxyAddressRow);
    if (! addressEdited || checkProxyAddress (address) != ProxyAddressProblem::none)
        return;

    addressEdited = false;
    addressLeftForAnotherProgram = false;
    const auto port = getUrlPort (address);
    if (! writeRow (proxyAddressRow) || port == 0)
        return;

    setRowMessage (proxyPortRow, {});
    setValue (proxyPortRow, juce::String (port));
    writeRow (proxyPortRow);
}

void AppSettings::changePort()
{
    // The text stays as typed: rewriting it while the user types (an empty
    // row filled with a default) mixes the two. Nothing is stored until the
    // row holds a valid port.
    if (parseProxyPort (getValue (proxyPortRow)) == 0)
    {
        setRowMessage (proxyPortRow, portRangeMessage());
        return;
    }

    setRowMessage (proxyPortRow, {});
    writeRow (proxyPortRow);
}

void AppSettings::updateAddressMessage()
{
    const auto address = getValue (proxyAddressRow);
    const auto problem = checkProxyAddress (address);

    if (problem == ProxyAddressProblem::loginInAddress)
        setRowMessage (proxyAddressRow, qor::translate ("Settings_ProxyLoginInAddress"));
    else if (problem == ProxyAddressProblem::portOutOfRange)
        setRowMessage (proxyAddressRow, portRangeMessage());
    else if (getBoolValue (useProxyRow) && address.trim().isEmpty())
        setRowMessage (proxyAddressRow, qor::translate ("Settings_ProxyAddressMissing"));
    else if (problem == ProxyAddressProblem::notAnAddress)
        setRowMessage (proxyAddressRow, qor::translate ("Settings_ProxyAddressInvalid"));
    else
        setRowMessage (proxyAddressRow, {});
}

void AppSettings::revertRow (int id)
{
    auto* s = findSetting (id);
    if (s == nullptr)
        return;

    switch (s->kind)
    {
        case Kind::text:
        case Kind::port:
        case Kind::secret:     setValueQuietly (id, getSetting (s->key, s->kind == Kind::secret)); break;
        case Kind::number:     setIntValue (id, getSettingInt (s->key)); break;
        case Kind::flag:       setBoolValue (id, getSettingInt (s->key) == 1); break;
        case Kind::runAtLogin: setBoolValue (id, isRunAtLogin()); break;
    }

    if (id == useProxyRow)
        setProxyFieldsEnabled (getBoolValue (useProxyRow));
    if (id == proxyAddressRow || id == useProxyRow)
        updateAddressMessage();
    if (id == proxyPortRow)
        setRowMessage (proxyPortRow, {});
}
