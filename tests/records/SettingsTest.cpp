/*
 * Checks the settings functions, which read a key's value or fall back to its built-in default,
 * and write values through the store given to setSettingsStore. With no store set, they use an
 * in-memory map that clearMemorySettings empties. Integer reads parse like atoi, and the cipher
 * flags and each store's accept or refuse answer are passed straight through. The fixture clears
 * the map before each test and detaches any store after it, since both are shared state that would
 * leak into later tests.
 */
#include "records/Settings.h"

#include <gtest/gtest.h>

namespace
{
    class SettingsTest  : public ::testing::Test
    {
    protected:
        void SetUp() override     { clearMemorySettings(); }
        void TearDown() override  { setSettingsStore (nullptr); clearMemorySettings(); }
    };

    // Records how the setting functions call the store.
    struct RecordingStore  : public SettingsStore
    {
        // Records the last call's arguments and hands back stored whatever the key, so tests can
        // see exactly what the settings layer asked for.
        juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool decrypt) override
        {
            lastKey = key;
            lastDefault = defaultValue;
            lastDecrypt = decrypt;
            return stored;
        }

        // With refuse set, the value is not kept and false is returned, so tests can check that
        // the failure reaches the caller.
        bool setValue (const juce::String& key, const juce::String& value, bool encrypt) override
        {
            lastKey = key;
            lastEncrypt = encrypt;
            if (refuse)
                return false;
            stored = value;
            return true;
        }

        juce::String stored, lastKey, lastDefault;
        bool lastDecrypt = false, lastEncrypt = false, refuse = false;
    };
}

TEST_F (SettingsTest, Defaults)
{
    struct Case { const char* key; const char* value; };
    // Keys compare exactly: a differently cased key gets no default, and keys without one read as
    // empty.
    for (auto c : { Case { "max_concurrent_downloads", "3" },
                    Case { "max_connections_per_download", "10" },
                    Case { "window_width", "400" },
                    Case { "window_height", "600" },
                    Case { "max_download_rate", "-1" },
                    Case { "download_location", "Downloads/" },
                    Case { "default_queue", "1" },
                    Case { "remember_location", "0" },
                    Case { "add_downloads_using_defaults", "1" },
                    Case { "remember_auth", "1" },
                    Case { "proxy_enabled", "0" },
                    Case { "proxy_type", "1" },
                    Case { "hide_main_window_on_startup", "0" },
                    Case { "update_skip_version", "0" },
                    Case { "is_first_run", "1" },
                    Case { "monitor_clipboard_for_links", "1" },
                    Case { "show_alert_when_download_finishes", "1" },
                    Case { "data_timeout_seconds", "120" },
                    Case { "auto_clear_finished_downloads", "0" },
                    Case { "intercept_mode", "1" },
                    Case { "intercept_key", "4" },
                    Case { "update_server", "" },
                    // keys without a default
                    Case { "proxy_address", "" },
                    Case { "proxy_port", "" },
                    Case { "proxy_username", "" },
                    Case { "proxy_password", "" },
                    Case { "window_state", "" },
                    Case { "table_column_widths", "" },
                    Case { "grid_mode", "" },
                    Case { "download_order", "" },
                    Case { "default_schedule", "" },
                    Case { "no_such_key", "" },
                    Case { "Max_Concurrent_Downloads", "" } })
    {
        EXPECT_EQ (getDefaultSetting (c.key), juce::String (c.value)) << c.key;
        EXPECT_EQ (getSetting (c.key), juce::String (c.value)) << c.key;
    }

    EXPECT_EQ (getSettingInt ("intercept_key"), 4);
    EXPECT_EQ (getSettingInt ("max_download_rate"), -1);
    EXPECT_EQ (getSettingInt64 ("max_connections_per_download"), 10);
    // proxy_port has no default, so its empty text reads as 0.
    EXPECT_EQ (getSettingInt ("proxy_port"), 0);
}

TEST_F (SettingsTest, IntegersReadAtoiStyle)
{
    struct Case { const char* text; int value; juce::int64 value64; };
    // Reads skip leading spaces, accept a sign and stop at the first non-digit. 5000000000
    // saturates to 2147483647 in the int reader but stays exact in the 64-bit one.
    for (auto c : { Case { "-1", -1, -1 },
                    Case { "abc", 0, 0 },
                    Case { "", 0, 0 },
                    Case { "+7", 7, 7 },
                    Case { "  42x", 42, 42 },
                    Case { "5000000000", 2147483647, 5000000000LL } })
    {
        setSetting ("some_number", c.text);
        EXPECT_EQ (getSettingInt ("some_number"), c.value) << c.text;
        EXPECT_EQ (getSettingInt64 ("some_number"), c.value64) << c.text;
    }
}

TEST_F (SettingsTest, WritesReplaceDefaultsUntilCleared)
{
    setSettingInt ("grid_mode", 1);
    EXPECT_EQ (getSetting ("grid_mode"), juce::String ("1"));

    // The 64-bit write keeps 5000000000 whole in its text, with no truncation to int.
    setSettingInt ("update_skip_version", 5000000000LL);
    EXPECT_EQ (getSetting ("update_skip_version"), juce::String ("5000000000"));

    setSettingInt ("max_download_rate", -1);
    EXPECT_EQ (getSetting ("max_download_rate"), juce::String ("-1"));

    setSetting ("max_concurrent_downloads", "7");
    EXPECT_EQ (getSettingInt ("max_concurrent_downloads"), 7);

    setSetting ("download_location", "");     // an empty value is a value
    EXPECT_EQ (getSetting ("download_location"), juce::String());

    // Clearing the map brings defaults back and drops keys that have no default.
    clearMemorySettings();
    EXPECT_EQ (getSetting ("max_concurrent_downloads"), juce::String ("3"));
    EXPECT_EQ (getSetting ("grid_mode"), juce::String());
}

TEST_F (SettingsTest, PassesDefaultAndCipherFlagsToTheStore)
{
    RecordingStore store;
    setSettingsStore (&store);

    store.stored = "x";
    // A value from the store wins over the default, but the default is still passed along for the
    // store to use.
    EXPECT_EQ (getSetting ("max_download_rate"), juce::String ("x"));
    EXPECT_EQ (store.lastDefault, juce::String ("-1"));
    EXPECT_FALSE (store.lastDecrypt);

    getSetting ("proxy_password", true);
    EXPECT_EQ (store.lastKey, juce::String ("proxy_password"));
    EXPECT_EQ (store.lastDefault, juce::String());
    EXPECT_TRUE (store.lastDecrypt);

    store.stored = "12";
    // Integer reads always ask for a plain, not decrypted, value.
    EXPECT_EQ (getSettingInt ("proxy_port"), 12);
    EXPECT_FALSE (store.lastDecrypt);

    setSetting ("proxy_username", "u", true);
    EXPECT_TRUE (store.lastEncrypt);

    setSettingInt ("proxy_port", 3128);
    EXPECT_EQ (store.stored, juce::String ("3128"));
    EXPECT_FALSE (store.lastEncrypt);

    // Whether the store kept the value reaches the caller.
    EXPECT_TRUE (setSetting ("proxy_address", "a"));
    store.refuse = true;
    EXPECT_FALSE (setSetting ("proxy_address", "b"));
    EXPECT_FALSE (setSettingInt ("proxy_port", 1));
    // The refused writes of "b" and 1 leave the last accepted value in place.
    EXPECT_EQ (store.stored, juce::String ("a"));

    setSettingsStore (nullptr);
    // With the store detached, writes go to the in-memory map and succeed, until
    // clearMemorySettings empties it.
    EXPECT_TRUE (setSetting ("proxy_port", "1"));
    clearMemorySettings();
    EXPECT_EQ (getSetting ("proxy_port"), juce::String());     // back to the in-memory store
}
