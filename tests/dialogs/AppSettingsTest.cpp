#include "dialogs/AlertWindows.h"
#include "dialogs/AppSettings.h"
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/TextFormValue.h"
#include "platform/RunAtLogin.h"
#include "records/Database.h"
#include "records/TextHelpers.h"
#include "views/ViewTestFixture.h"

#include <algorithm>
#include <map>

namespace
{
    using qortest::runMessagesFor;
    using qortest::runMessagesUntil;

    void deliver()   { runMessagesFor (5); }

    juce::Array<juce::AlertWindow*> alerts()   { return qortest::openAlerts(); }
    using qortest::dismissAlerts;

    /** A store that refuses the keys it is told to, counting the attempts. */
    struct RefusingStore  : SettingsStore
    {
        juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool) override
        {
            auto found = values.find (key);
            return found != values.end() ? found->second : defaultValue;
        }

        bool setValue (const juce::String& key, const juce::String& value, bool) override
        {
            ++attempts[key];
            if (refused.count (key) > 0)
                return false;
            values[key] = value;
            return true;
        }

        std::map<juce::String, juce::String> values;
        std::map<juce::String, int> attempts;
        std::set<juce::String> refused;
    };

    class AppSettingsTest  : public qortest::ViewTestFixture
    {
    protected:
        void SetUp() override
        {
            ViewTestFixture::SetUp();
            ASSERT_TRUE (storage->refreshCredentialKey (false).wasOk());
        }

        void TearDown() override
        {
            dismissAlerts();
            dialog.reset();
            runMessagesFor (5);
            setSettingsStore (nullptr);
            ViewTestFixture::TearDown();
        }

        AppSettings& open()
        {
            dialog = std::make_unique<AppSettings> (*manager);
            deliver();   // the text rows' first reports
            return *dialog;
        }

        auto& proxyAddressEditor()
        {
            return dynamic_cast<TextFormValue*> (dialog->rows[AppSettings::proxyAddressRow])->editor;
        }

        /** Settings shown on the proxy tab over a stored proxy 10.0.0.5:3128,
            the address row holding the keyboard focus; null when it does not. */
        juce::DialogWindow* showWithProxyAddressFocused()
        {
            setSettingInt ("proxy_enabled", 1);
            setSetting ("proxy_address", "10.0.0.5");
            setSetting ("proxy_port", "3128");

            open();
            auto* window = dialog->showDialog ("Settings");
            if (window == nullptr)
                return nullptr;
            dialog->tabs.setCurrentTabIndex (2);
            proxyAddressEditor().grabKeyboardFocus();
            return proxyAddressEditor().hasKeyboardFocus (false) ? window : nullptr;
        }

        /** What the row shows: a check box as "1" or "0", else its value. */
        juce::String shown (int id)
        {
            if (auto* box = dynamic_cast<CheckboxFormValue*> (dialog->rows[id]))
                return box->getBoolValue() ? "1" : "0";
            return dialog->getValue (id);
        }

        /** Changes the row as the user would, and lets its report arrive;
            a text row is then left, as the focus moving on would. */
        void change (int id, const juce::String& input)
        {
            auto* row = dialog->rows[id];
            if (auto* combo = dynamic_cast<ComboFormValue*> (row))
                combo->comboBox.setSelectedId (parseInt (input), juce::sendNotificationSync);
            else if (auto* box = dynamic_cast<CheckboxFormValue*> (row))
                box->toggle.setToggleState (input == "1", juce::sendNotification);
            else if (auto* text = dynamic_cast<TextFormValue*> (row))
            {
                text->editor.setText (input, true);
                deliver();
                text->editor.focusLost (juce::Component::focusChangedDirectly);
            }
            deliver();
        }

        /** The database file or journal whose bytes hold the text, or "". */
        juce::String databaseFileHolding (const juce::String& text)
        {
            for (auto suffix : { "", "-wal", "-journal" })
            {
                const juce::File file (storage->getDatabaseFile().getFullPathName() + suffix);
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                const auto* begin = static_cast<const char*> (bytes.getData());
                const auto* end = begin + bytes.getSize();
                const std::string wanted (text.toStdString());
                if (std::search (begin, end, wanted.begin(), wanted.end()) != end)
                    return file.getFileName();
            }
            return {};
        }

        juce::String message (int id)   { return dialog->rows[id]->getMessage(); }

        std::unique_ptr<AppSettings> dialog;
    };
}

TEST_F (AppSettingsTest, EveryRowShowsItsSettingAndWritesItsChange)
{
    QueueInfo second;
    second.name = "Night";
    const auto secondQueue = manager->addQueue (second);
    ASSERT_GT (secondQueue, 1);

    // secret: stored enciphered, shown and compared deciphered.
    struct Case { int id; const char* key; const char* before; const char* shown; const char* input; const char* written; bool secret; };
    const Case cases[] = {
        { AppSettings::downloadLocationRow, "download_location", "Music/", "Music/", "Videos/", "Videos/", false },
        { AppSettings::defaultQueueRow, "default_queue", "1", "1", "2", "2", false },
        { AppSettings::hideMainWindowRow, "hide_main_window_on_startup", "1", "1", "0", "0", false },
        { AppSettings::clipboardAlertRow, "monitor_clipboard_for_links", "0", "0", "1", "1", false },
        { AppSettings::finishedAlertRow, "show_alert_when_download_finishes", "1", "1", "0", "0", false },
        { AppSettings::autoRemoveRow, "auto_clear_finished_downloads", "1", "1", "0", "0", false },
        { AppSettings::interceptModeRow, "intercept_mode", "2", "2", "1", "1", false },
        { AppSettings::interceptKeyRow, "intercept_key", "3", "3", "4", "4", false },
        { AppSettings::maxDownloadsRow, "max_concurrent_downloads", "5", "5", "20", "20", false },
        { AppSettings::maxConnectionsRow, "max_connections_per_download", "32", "32", "1", "1", false },
        { AppSettings::speedLimitRow, "max_download_rate", "131072", "131072", "-1", "-1", false },
        { AppSettings::useProxyRow, "proxy_enabled", "1", "1", "0", "0", false },
        { AppSettings::proxyTypeRow, "proxy_type", "2", "2", "3", "3", false },
        { AppSettings::proxyAddressRow, "proxy_address", "10.0.0.5", "10.0.0.5", "proxy.example", "proxy.example", false },
        { AppSettings::proxyPortRow, "proxy_port", "3128", "3128", "8080", "8080", false },
        { AppSettings::proxyUsernameRow, "proxy_username", "u1", "u1", "user 2", "user 2", true },
        { AppSettings::proxyPasswordRow, "proxy_password", "p1", "p1", "pw@2", "pw@2", true },
    };

    for (auto& c : cases)
        setSetting (c.key, c.before, c.secret);

    open();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 400, 450));
    EXPECT_EQ (dialog->tabs.getTabNames(), juce::StringArray ({ "General", "Downloads", "Proxy", "About" }));

    for (auto& c : cases)
    {
        EXPECT_EQ (shown (c.id), juce::String (c.shown)) << c.key;
        EXPECT_EQ (getSetting (c.key, c.secret), juce::String (c.before)) << c.key << " rewritten as read";
    }

    EXPECT_EQ (shown (AppSettings::runAtLoginRow), juce::String ("0"));
    EXPECT_EQ (shown (AppSettings::versionRow), juce::String ("46"));
    EXPECT_EQ (shown (AppSettings::buildDateRow), juce::Time::getCompilationDate().toString (true, false));
    EXPECT_TRUE (shown (AppSettings::buildDateRow).matchesWildcard ("* ??? 20??", false));
    EXPECT_EQ (dynamic_cast<ComboFormValue*> (dialog->rows[AppSettings::defaultQueueRow])->comboBox.getText(), juce::String ("Main Download Queue"));
    EXPECT_EQ (dynamic_cast<ComboFormValue*> (dialog->rows[AppSettings::interceptKeyRow])->comboBox.getText(), juce::String ("Shift"));

    // The change of each row in turn writes its own setting only.
    std::map<juce::String, juce::String> expected;
    for (auto& c : cases)
        expected[c.key] = c.before;

    for (auto& c : cases)
    {
        change (c.id, c.input);
        expected[c.key] = c.written;

        for (auto& [key, value] : expected)
        {
            const bool secret = juce::String (key) == "proxy_username" || juce::String (key) == "proxy_password";
            EXPECT_EQ (getSetting (key, secret), value) << key << " after changing " << c.key;
        }

        if (c.secret)
        {
            EXPECT_NE (getSetting (c.key), juce::String (c.written)) << c.key << " stored in the clear";
        }
    }

    // Run at login is the autostart entry, no setting.
    change (AppSettings::runAtLoginRow, "1");
    EXPECT_TRUE (isRunAtLogin());
    change (AppSettings::runAtLoginRow, "0");
    EXPECT_FALSE (isRunAtLogin());

    // The read-only rows and the checks and choices set on opening wrote nothing.
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("8080"));
}

TEST_F (AppSettingsTest, PortRules)
{
    // input on row 7 or 8 after opening; nullptr: the setting unset, or no input.
    struct Case { const char* type; const char* address; const char* port; int row; const char* input;
                  const char* portShown; const char* portStored; const char* addressStored; bool portMessage, addressMessage; };
    const Case cases[] = {
        { "1", "10.0.0.5", nullptr, 0, nullptr, "8888", "8888", "10.0.0.5", false, false },
        { "2", "10.0.0.5", nullptr, 0, nullptr, "1080", "1080", "10.0.0.5", false, false },
        { "3", "10.0.0.5", nullptr, 0, nullptr, "1080", "1080", "10.0.0.5", false, false },
        { "7", "10.0.0.5", nullptr, 0, nullptr, "80", "80", "10.0.0.5", false, false },
        { "1", "http://10.0.0.5:3128", nullptr, 0, nullptr, "3128", "3128", "http://10.0.0.5:3128", false, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "http://proxy.example:8080",
          "8080", "8080", "http://proxy.example:8080", false, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, " 65535", " 65535", "65535", "10.0.0.5", false, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, "1", "1", "1", "10.0.0.5", false, false },
        // Refused: kept in the row as typed, with the valid range under it.
        // An emptied row stays empty: no default fills it while typing.
        { "2", "10.0.0.5", "3128", AppSettings::proxyPortRow, "", "", "3128", "10.0.0.5", true, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, "x12", "x12", "3128", "10.0.0.5", true, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, "70000", "70000", "3128", "10.0.0.5", true, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, "-5", "-5", "3128", "10.0.0.5", true, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyPortRow, "65536", "65536", "3128", "10.0.0.5", true, false },
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "10.0.0.6:99999", "3128", "3128", "10.0.0.5", false, true },
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "10.0.0.6:0x1", "3128", "3128", "10.0.0.5", false, true },
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "http://10.0.0.6/", "3128", "3128", "10.0.0.5", false, true },
        // A login in the address is refused; the port behind it counts.
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "socks5://u:p@127.0.0.1:99999", "3128", "3128", "10.0.0.5", false, true },
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "socks5://u:p@127.0.0.1:1081", "3128", "3128", "10.0.0.5", false, true },
        // A stored port out of range is not written back.
        { "1", "10.0.0.5", "70000", 0, nullptr, "70000", "70000", "10.0.0.5", true, false },
        // With the proxy on, an empty address says so; it is stored all the same.
        { "1", "10.0.0.5", "3128", AppSettings::proxyAddressRow, "", "3128", "3128", "", false, true },
    };

    for (auto& c : cases)
    {
        const auto what = juce::String (c.address) + " / " + (c.port != nullptr ? c.port : "-") + " <- "
                        + (c.input != nullptr ? c.input : "(open)");
        setSettingInt ("proxy_enabled", 1);
        setSetting ("proxy_type", c.type);
        setSetting ("proxy_address", c.address);
        setSetting ("proxy_port", c.port != nullptr ? c.port : "");

        open();
        if (c.input != nullptr)
            change (c.row, c.input);

        EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String (c.portShown)) << what;
        EXPECT_EQ (getSetting ("proxy_port"), juce::String (c.portStored)) << what;
        EXPECT_EQ (getSetting ("proxy_address"), juce::String (c.addressStored)) << what;
        EXPECT_EQ (message (AppSettings::proxyPortRow), juce::String (c.portMessage ? "Enter a port from 1 to 65535" : "")) << what;
        EXPECT_EQ (message (AppSettings::proxyAddressRow).isNotEmpty(), c.addressMessage) << what;
        EXPECT_FALSE (dialog->isNotSavedAlertShowing()) << what;
    }

    EXPECT_EQ (message (AppSettings::proxyAddressRow), juce::String ("Enter the proxy server's address"));
    change (AppSettings::useProxyRow, "0");
    EXPECT_EQ (message (AppSettings::proxyAddressRow), juce::String());
}

TEST_F (AppSettingsTest, TypingOverThePortKeepsWhatIsTyped)
{
    setSettingInt ("proxy_enabled", 1);
    setSetting ("proxy_type", "1");
    setSetting ("proxy_address", "10.0.0.5");
    setSetting ("proxy_port", "8888");
    open();
    auto& editor = dynamic_cast<TextFormValue*> (dialog->rows[AppSettings::proxyPortRow])->editor;

    // Select all, Backspace, then "123", each keystroke reported on its own.
    editor.selectAll();
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    deliver();
    EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String());
    EXPECT_EQ (message (AppSettings::proxyPortRow), juce::String ("Enter a port from 1 to 65535"));
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("8888"));

    for (auto typed : { "1", "12", "123" })
    {
        editor.insertTextAtCaret (juce::String (typed).getLastCharacters (1));
        deliver();
        EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String (typed));
        EXPECT_EQ (getSetting ("proxy_port"), juce::String (typed));
        EXPECT_EQ (message (AppSettings::proxyPortRow), juce::String());
    }
}

TEST_F (AppSettingsTest, ALoginInTheProxyAddressPointsToItsRows)
{
    setSettingInt ("proxy_enabled", 1);
    setSetting ("proxy_address", "10.0.0.5");
    setSetting ("proxy_port", "3128");
    open();

    change (AppSettings::proxyAddressRow, "http://alice:s3cret@10.0.0.6:8080");
    EXPECT_EQ (message (AppSettings::proxyAddressRow),
               juce::String ("Enter the user name and password in their own rows below, not in the address"));
    EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.5"));
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("3128"));

    change (AppSettings::proxyAddressRow, "http://10.0.0.6:8080");
    EXPECT_EQ (message (AppSettings::proxyAddressRow), juce::String());
    EXPECT_EQ (getSetting ("proxy_address"), juce::String ("http://10.0.0.6:8080"));
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("8080"));
}

// The focus going to another program mid-login (to read the password from
// it) does not leave the row: "carol:40713" is a complete host and port. The
// login is then finished in the row, or the program quits (the dialog is
// deleted) while the other program has the focus.
TEST_F (AppSettingsTest, AnotherProgramTakingTheFocusStoresNoHalfTypedLogin)
{
    for (bool quitMeanwhile : { false, true })
    {
        SCOPED_TRACE (quitMeanwhile ? "quit while away" : "came back");
        auto* window = showWithProxyAddressFocused();
        ASSERT_NE (window, nullptr);
        auto& editor = proxyAddressEditor();

        auto type = [window] (const char* text)
        {
            for (auto p = juce::CharPointer_ASCII (text); ! p.isEmpty(); ++p)
                window->getPeer()->handleKeyPress (juce::KeyPress ((int) *p, {}, *p));
            deliver();
        };

        editor.selectAll();
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
        type ("carol:40713");
        window->getPeer()->handleFocusLoss();
        deliver();
        EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.5"));
        EXPECT_EQ (getSetting ("proxy_port"), juce::String ("3128"));

        if (! quitMeanwhile)
        {
            window->getPeer()->handleFocusGain();
            deliver();
            ASSERT_TRUE (editor.hasKeyboardFocus (false)) << "the focus comes back to the row";
            type ("@10.0.0.5:3128");
            dialog->closeDialog();
        }

        dialog.reset();
        deliver();
        EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.5"));
        EXPECT_EQ (getSetting ("proxy_port"), juce::String ("3128"));
        EXPECT_EQ (databaseFileHolding ("40713"), juce::String());
    }
}

// An address finished before another program took the focus, the user
// back in the dialog since, on that row or on another (a click there brings
// the window back; then away once more): the program quitting keeps it, as
// it keeps any row being entered.
TEST_F (AppSettingsTest, AnAddressKeptWhenTheProgramQuitsAfterTheUserCameBack)
{
    for (bool toAnotherRow : { false, true })
    {
        auto* window = showWithProxyAddressFocused();
        ASSERT_NE (window, nullptr);
        proxyAddressEditor().setText ("10.0.0.9:8080");
        deliver();
        window->getPeer()->handleFocusLoss();
        deliver();
        if (toAnotherRow)
        {
            // The toolkit moves its focus only once the window has the X
            // focus again, which a loaded machine may take a while to give.
            auto& portEditor = dynamic_cast<TextFormValue*> (dialog->rows[AppSettings::proxyPortRow])->editor;
            ASSERT_TRUE (qortest::runMessagesUntil ([&portEditor]
            {
                if (! portEditor.hasKeyboardFocus (false))
                    portEditor.grabKeyboardFocus();
                return portEditor.hasKeyboardFocus (false);
            }, 10000));
            window->getPeer()->handleFocusLoss();
        }
        else
        {
            window->getPeer()->handleFocusGain();
            deliver();
            ASSERT_TRUE (proxyAddressEditor().hasKeyboardFocus (false));
        }
        deliver();

        dialog.reset();
        deliver();
        const char* row = toAnotherRow ? "back to another row" : "back to the address row";
        EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.9:8080")) << row;
        EXPECT_EQ (getSetting ("proxy_port"), juce::String ("8080")) << row;
    }
}

// Typed key by key into the shown dialog, then the row or the dialog left in
// each way. "carol:40713" and "socks5://u:4711", on the way to a login, are
// complete host:port texts: the password's digits must not be stored.
TEST_F (AppSettingsTest, TypingAnAddressWithALoginNeverStoresThePassword)
{
    enum Ending { leaveRow, returnKey, escapeKey, closeButton, okButton, deleted };
    // secret: the password in a typed login, never stored; the address
    // holding it is refused, and a dialog still there keeps it and says why.
    struct Case { const char* typed; Ending ending; const char* address; const char* port; const char* secret; };
    const Case cases[] = {
        { "socks5://u:secretpw@127.0.0.1:1080", returnKey,   "10.0.0.5", "3128", "secretpw" },
        { "carol:hunter2@10.0.0.5:3128",        leaveRow,    "10.0.0.5", "3128", "hunter2" },
        { "carol:40713@10.0.0.5:3128",          leaveRow,    "10.0.0.5", "3128", "40713" },
        { "carol:40713@10.0.0.5:3128",          returnKey,   "10.0.0.5", "3128", "40713" },
        { "carol:40713@10.0.0.5:3128",          deleted,     "10.0.0.5", "3128", "40713" },
        { "socks5://u:4711@10.0.0.5",           escapeKey,   "10.0.0.5", "3128", "4711" },
        { "socks5://u:4711@10.0.0.5",           okButton,    "10.0.0.5", "3128", "4711" },
        { "socks5://u:4711@10.0.0.5",           closeButton, "10.0.0.5", "3128", "4711" },
        // A complete address is stored with its port, however it is left.
        { "http://proxy.example:8080",          leaveRow,    "http://proxy.example:8080", "8080", nullptr },
        { "proxy.example:8081",                 returnKey,   "proxy.example:8081", "8081", nullptr },
        { "proxy.example:8082",                 escapeKey,   "proxy.example:8082", "8082", nullptr },
        { "proxy.example:8083",                 closeButton, "proxy.example:8083", "8083", nullptr },
        { "proxy.example:8084",                 okButton,    "proxy.example:8084", "8084", nullptr },
        { "proxy.example:8085",                 deleted,     "proxy.example:8085", "8085", nullptr },
        { "proxy.example",                      leaveRow,    "proxy.example", "3128", nullptr },
    };

    for (auto& c : cases)
    {
        const auto what = juce::String (c.typed) + " / ending " + juce::String ((int) c.ending);
        auto* window = showWithProxyAddressFocused();
        ASSERT_NE (window, nullptr) << what;
        auto& editor = proxyAddressEditor();

        auto key = [window] (const juce::KeyPress& k)
        {
            window->getPeer()->handleKeyPress (k);
            deliver();
        };

        editor.selectAll();
        key (juce::KeyPress (juce::KeyPress::backspaceKey));
        for (auto p = juce::CharPointer_ASCII (c.typed); ! p.isEmpty(); ++p)
        {
            key (juce::KeyPress ((int) *p, {}, *p));
            EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.5")) << what << ": stored while typing";
            EXPECT_EQ (getSetting ("proxy_port"), juce::String ("3128")) << what << ": stored while typing";
        }
        ASSERT_EQ (shown (AppSettings::proxyAddressRow), juce::String (c.typed)) << what;

        switch (c.ending)
        {
            case leaveRow:
                dynamic_cast<TextFormValue*> (dialog->rows[AppSettings::proxyPortRow])->editor.grabKeyboardFocus();
                deliver();
                break;
            case returnKey:   key (juce::KeyPress (juce::KeyPress::returnKey)); break;
            case escapeKey:   key (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case closeButton: window->getCloseButton()->triggerClick(); deliver(); break;
            case okButton:    dialog->buttonPressed (AppSettings::okButtonId); deliver(); break;
            case deleted:     dialog.reset(); deliver(); break;
        }

        if (dialog != nullptr)
        {
            EXPECT_EQ (dialog->getWindow() == nullptr || ! dialog->getWindow()->isVisible(), c.ending != leaveRow) << what;
            EXPECT_EQ (shown (AppSettings::proxyAddressRow), juce::String (c.typed)) << what;
            EXPECT_EQ (message (AppSettings::proxyAddressRow),
                       juce::String (c.secret != nullptr ? "Enter the user name and password in their own rows below, not in the address" : ""))
                << what;
            EXPECT_FALSE (dialog->isNotSavedAlertShowing()) << what;
        }

        EXPECT_EQ (getSetting ("proxy_address"), juce::String (c.address)) << what;
        EXPECT_EQ (getSetting ("proxy_port"), juce::String (c.port)) << what;

        if (dialog != nullptr)
            dialog->closeDialog();
        dialog.reset();
        deliver();
        EXPECT_EQ (getSetting ("proxy_address"), juce::String (c.address)) << what << " after closing";
        EXPECT_EQ (getSetting ("proxy_port"), juce::String (c.port)) << what << " after closing";
        if (c.secret != nullptr)
        {
            EXPECT_EQ (databaseFileHolding (c.secret), juce::String()) << what;
        }
    }
}

TEST_F (AppSettingsTest, TypeChangeLeavesAPresentPortAlone)
{
    struct Case { const char* address; const char* port; const char* portShown; };
    for (auto c : { Case { "10.0.0.5", "3128", "3128" },
                    Case { "10.0.0.5:8080", "", "8080" },        // the address's port, taken over on opening
                    Case { "10.0.0.5", "70000", "70000" } })     // refused, but a number all the same
    {
        setSetting ("proxy_type", "1");
        setSettingInt ("proxy_enabled", 1);
        setSetting ("proxy_address", c.address);
        setSetting ("proxy_port", c.port);
        open();

        change (AppSettings::proxyTypeRow, "3");
        EXPECT_EQ (getSettingInt ("proxy_type"), 3) << c.address;
        EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String (c.portShown)) << c.address;
    }

    // Without either, the type's default replaces the port.
    setSetting ("proxy_type", "1");
    setSetting ("proxy_address", "10.0.0.5");
    setSetting ("proxy_port", "");
    open();
    ASSERT_EQ (shown (AppSettings::proxyPortRow), juce::String ("8888"));
    dynamic_cast<TextFormValue*> (dialog->rows[AppSettings::proxyPortRow])->editor.setText ("0", false);
    change (AppSettings::proxyTypeRow, "2");
    EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String ("1080"));
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("1080"));
}

TEST_F (AppSettingsTest, UntickingTheProxyKeepsItsRows)
{
    setSettingInt ("proxy_enabled", 1);
    setSetting ("proxy_address", "10.0.0.5");
    setSetting ("proxy_port", "3128");
    setSetting ("proxy_username", "u", true);
    open();

    const int proxyRows[] = { AppSettings::proxyTypeRow, AppSettings::proxyAddressRow, AppSettings::proxyPortRow,
                              AppSettings::proxyUsernameRow, AppSettings::proxyPasswordRow };
    for (auto id : proxyRows)
        EXPECT_TRUE (dialog->rows[id]->isEnabled() && dialog->rows[id]->getAlpha() == 1.0f) << id;

    change (AppSettings::useProxyRow, "0");
    EXPECT_EQ (getSettingInt ("proxy_enabled"), 0);
    for (auto id : proxyRows)
        EXPECT_LT (dialog->rows[id]->getAlpha(), 1.0f) << id;

    EXPECT_EQ (shown (AppSettings::proxyAddressRow), juce::String ("10.0.0.5"));
    EXPECT_EQ (shown (AppSettings::proxyPortRow), juce::String ("3128"));
    EXPECT_EQ (shown (AppSettings::proxyUsernameRow), juce::String ("u"));
    EXPECT_EQ (getSetting ("proxy_address"), juce::String ("10.0.0.5"));
    EXPECT_EQ (getSetting ("proxy_port"), juce::String ("3128"));
    EXPECT_EQ (getSetting ("proxy_username", true), juce::String ("u"));

    change (AppSettings::useProxyRow, "1");
    for (auto id : proxyRows)
        EXPECT_EQ (dialog->rows[id]->getAlpha(), 1.0f) << id;
}

TEST_F (AppSettingsTest, ARefusedWriteGoesBackAndAlertsOnce)
{
    // Every kind of row, the store refusing its key.
    struct Case { int id; const char* key; const char* before; const char* input; };
    const Case cases[] = {
        { AppSettings::downloadLocationRow, "download_location", "Music/", "Videos/" },
        { AppSettings::proxyUsernameRow, "proxy_username", "u1", "u2" },
        { AppSettings::maxDownloadsRow, "max_concurrent_downloads", "5", "7" },
        { AppSettings::hideMainWindowRow, "hide_main_window_on_startup", "0", "1" },
        { AppSettings::proxyTypeRow, "proxy_type", "1", "2" },
        { AppSettings::proxyAddressRow, "proxy_address", "10.0.0.5", "10.0.0.6" },
        { AppSettings::proxyPortRow, "proxy_port", "3128", "8080" },
        { AppSettings::useProxyRow, "proxy_enabled", "1", "0" },
    };

    for (auto& c : cases)
    {
        RefusingStore store;
        for (auto& all : cases)
            store.values[all.key] = all.before;
        setSettingsStore (&store);

        open();
        store.attempts.clear();
        store.refused = { c.key };

        change (c.id, c.input);
        runMessagesFor (50);   // a report of the row going back would arrive now

        EXPECT_EQ (shown (c.id), juce::String (c.before)) << c.key;
        EXPECT_EQ (store.values[c.key], juce::String (c.before)) << c.key;
        EXPECT_EQ (store.attempts[c.key], 1) << c.key << ": the row going back was taken as a change";
        EXPECT_TRUE (dialog->isNotSavedAlertShowing()) << c.key;
        ASSERT_EQ (alerts().size(), 1) << c.key;
        EXPECT_EQ (alerts()[0]->getName(), juce::String ("Error"));

        // A second failure while it shows adds no alert.
        change (c.id, c.input);
        EXPECT_EQ (alerts().size(), 1) << c.key;

        dismissAlerts();
        EXPECT_FALSE (dialog->isNotSavedAlertShowing()) << c.key;
        dialog.reset();
        setSettingsStore (nullptr);
    }

    // The proxy rows follow the tick that is in effect.
    RefusingStore store;
    store.values["proxy_enabled"] = "1";
    setSettingsStore (&store);
    open();
    store.refused = { "proxy_enabled" };
    change (AppSettings::useProxyRow, "0");
    EXPECT_TRUE (dialog->getBoolValue (AppSettings::useProxyRow));
    EXPECT_EQ (dialog->rows[AppSettings::proxyAddressRow]->getAlpha(), 1.0f);
}

TEST_F (AppSettingsTest, ALockedDatabaseKeepsTheStoredValue)
{
    setSetting ("download_location", "Music/");
    open();

    DatabaseConnection holder (storage->getDatabaseFile());
    holder.execute ("BEGIN EXCLUSIVE");
    change (AppSettings::downloadLocationRow, "Videos/");
    holder.execute ("COMMIT");
    runMessagesFor (50);

    EXPECT_EQ (getSetting ("download_location"), juce::String ("Music/"));
    EXPECT_EQ (shown (AppSettings::downloadLocationRow), juce::String ("Music/"));
    EXPECT_TRUE (dialog->isNotSavedAlertShowing());
    EXPECT_EQ (alerts().size(), 1);
}

TEST_F (AppSettingsTest, RunAtLoginThatCannotBeWrittenGoesBack)
{
    // A file where the autostart folder should be: the entry cannot be made.
    getRunAtLoginEntryFile().getParentDirectory().getParentDirectory().createDirectory();
    ASSERT_TRUE (getRunAtLoginEntryFile().getParentDirectory().replaceWithText ("x"));

    open();
    change (AppSettings::runAtLoginRow, "1");

    EXPECT_FALSE (isRunAtLogin());
    EXPECT_EQ (shown (AppSettings::runAtLoginRow), juce::String ("0"));
    EXPECT_TRUE (dialog->isNotSavedAlertShowing());
}

TEST_F (AppSettingsTest, ButtonsCloseAndOpenTheAddOns)
{
    open();
    dialog->showDialog ("Settings");
    auto* window = dialog->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (dialog->defaultButtonId, AppSettings::okButtonId);
    EXPECT_TRUE (dialog->isButtonEnabled (AppSettings::okButtonId));
    EXPECT_TRUE (dialog->isButtonEnabled (AppSettings::browserSetupButtonId));

    dialog->buttonPressed (AppSettings::browserSetupButtonId);
    juce::Component::SafePointer<ExtensionDetails> first (dialog->getExtensionDetails());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first->getWindow(), nullptr);
    EXPECT_EQ (first->getWindow()->getName(), juce::String ("Install Browser Addons"));
    juce::Component::SafePointer<juce::Component> firstWindow (first->getWindow());

    dialog->buttonPressed (AppSettings::browserSetupButtonId);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (firstWindow, nullptr);
    ASSERT_NE (dialog->getExtensionDetails(), nullptr);
    EXPECT_TRUE (dialog->getExtensionDetails()->getWindow()->isVisible());
    EXPECT_TRUE (window->isVisible());   // the settings stay beneath

    dialog->getExtensionDetails()->closeDialog();
    dialog->buttonPressed (AppSettings::okButtonId);
    runMessagesFor (20);
    EXPECT_EQ (dialog->getWindow(), nullptr);
}
