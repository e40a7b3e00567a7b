#pragma once

#include "dialogs/ExtensionDetails.h"
#include "forms/BaseSettingsComponent.h"
#include "forms/ComboFormValue.h"

class Manager;

/** The proxy types of the settings dialog: HTTP 1, Socks4 2, Socks5 3. */
juce::Array<ComboFormValue::Item> getProxyTypeChoices();

/** Always intercept 1, never intercept 2 (translated). */
juce::Array<ComboFormValue::Item> getInterceptModeChoices();

/** Alt 1, Ctrl 2, Windows 4, Shift 3, in this order. */
juce::Array<ComboFormValue::Item> getInterceptKeyChoices();

/** The settings dialog: every user setting on four tabs, each written the
    moment its row changes (there is nothing to apply or cancel), except the
    proxy address: typing it passes through texts that look complete but
    are part of a login ("carol:40713" on the way to "carol:40713@host"),
    so it is stored, with the port it names, only when the row is left
    (focus, Return) or the dialog ends (OK, its window hidden, deleted).
    A proxy port row that does not hold a port from 1 to 65535 (empty
    included) is not stored and says so; neither is an address with a port
    outside that range or with "user:password@" in it. A write the store refuses puts the row back
    to the value in effect and shows one alert at a time.
    Message thread only. */
class AppSettings  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        speedLimitRow = 0,
        maxDownloadsRow = 1,
        maxConnectionsRow = 2,
        downloadLocationRow = 3,
        defaultQueueRow = 4,
        useProxyRow = 5,
        proxyTypeRow = 6,
        proxyAddressRow = 7,
        proxyPortRow = 8,
        proxyUsernameRow = 9,
        proxyPasswordRow = 10,
        runAtLoginRow = 11,
        hideMainWindowRow = 12,
        versionRow = 16,
        buildDateRow = 17,
        clipboardAlertRow = 18,
        autoRemoveRow = 19,
        finishedAlertRow = 20,
        interceptModeRow = 21,
        interceptKeyRow = 22
    };

    enum ButtonId
    {
        okButtonId = 1,
        browserSetupButtonId = 4
    };

    explicit AppSettings (Manager&);
    ~AppSettings() override;

    void buttonPressed (int buttonId) override;
    void formValueChanged (int id) override;
    void formValueFocusLost (int id) override;
    void formValueReturnKeyPressed (int id) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    /** Enables or disables the proxy type, address, port and login rows. */
    void setProxyFieldsEnabled (bool enabled);

    /** The add-ons dialog that Browser Setup opened last, or null. */
    ExtensionDetails* getExtensionDetails() const noexcept   { return extensionDetails.get(); }

private:
    /** Writes the row's setting; false after putting the row back. */
    bool writeRow (int id);
    void changePort();
    void changeAddress();
    /** Stores the address row, and the port it names, when its text changed
        since it was last stored and is a complete address; else only says
        what is wrong with it. */
    void commitAddress();
    void changeType();
    /** The row back to the value in effect, reporting nothing. */
    void revertRow (int id);
    void updateAddressMessage();

    Manager& manager;
    std::unique_ptr<ExtensionDetails> extensionDetails;
    /** The address row changed since it was last stored (or put back). */
    bool addressEdited = false;
    /** The address row was last left for another program, and neither
        edited since nor the dialog focused again: what it holds may be a
        login on its way to the "@". */
    bool addressLeftForAnotherProgram = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSettings)
};
