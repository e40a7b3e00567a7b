/*
 * Routes every setting read and write to one SettingsStore: the one installed with
 * setSettingsStore, or a process-wide in-memory map until then. getSetting supplies the built-in
 * default for the key, and the store returns it whenever the key has no value. The integer getters
 * parse the resulting text.
 */
#include "records/Settings.h"
#include "records/TextHelpers.h"

#include <atomic>
#include <unordered_map>

namespace
{
    class MemorySettingsStore  : public SettingsStore
    {
    public:
        // The decrypt and encrypt flags are ignored here, so values stay exactly as given.
        juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool) override
        {
            const juce::ScopedLock sl (lock);
            auto found = values.find (key);
            return found != values.end() ? found->second : defaultValue;
        }

        bool setValue (const juce::String& key, const juce::String& value, bool) override
        {
            const juce::ScopedLock sl (lock);
            values[key] = value;
            return true;
        }

        void clear()
        {
            const juce::ScopedLock sl (lock);
            values.clear();
        }

    private:
        juce::CriticalSection lock;
        std::unordered_map<juce::String, juce::String> values;
    };

    MemorySettingsStore& memoryStore()
    {
        static MemorySettingsStore store;
        return store;
    }

    // Atomic so a store can be installed on one thread while others read settings; it points to
    // the store but does not own it.
    std::atomic<SettingsStore*> installedStore { nullptr };

    SettingsStore& store()
    {
        // Loaded once per call, so a single lookup uses one store even if another thread swaps it
        // meanwhile.
        auto* s = installedStore.load();
        return s != nullptr ? *s : memoryStore();
    }

    const std::unordered_map<juce::String, juce::String>& defaults()
    {
        // Built once, on first use; keys absent from it default to "".
        static const std::unordered_map<juce::String, juce::String> table {
            { "max_concurrent_downloads",          "3" },
            { "max_connections_per_download",      "10" },
            { "window_width",                      "400" },
            { "window_height",                     "600" },
            { "max_download_rate",                 "-1" },
            { "download_location",                 "Downloads/" },
            { "default_queue",                     "1" },
            { "remember_location",                 "0" },
            { "add_downloads_using_defaults",      "1" },
            { "remember_auth",                     "1" },
            { "proxy_enabled",                     "0" },
            { "proxy_type",                        "1" },
            { "hide_main_window_on_startup",       "0" },
            { "update_skip_version",               "0" },
            { "is_first_run",                      "1" },
            { "monitor_clipboard_for_links",       "1" },
            { "show_alert_when_download_finishes", "1" },
            { "data_timeout_seconds",              "120" },
            { "auto_clear_finished_downloads",     "0" },
            { "intercept_mode",                    "1" },
            { "intercept_key",                     "4" },
            { "update_server",                     "" },
        };
        return table;
    }
}

void setSettingsStore (SettingsStore* s)
{
    installedStore = s;
}

juce::String getDefaultSetting (const juce::String& key)
{
    auto found = defaults().find (key);
    return found != defaults().end() ? found->second : juce::String();
}

juce::String getSetting (const juce::String& key, bool decrypt)
{
    return store().getValue (key, getDefaultSetting (key), decrypt);
}

bool setSetting (const juce::String& key, const juce::String& value, bool encrypt)
{
    return store().setValue (key, value, encrypt);
}

bool setSettingInt (const juce::String& key, juce::int64 value)
{
    // Stored as plain decimal text and read back through getSettingInt or getSettingInt64.
    return store().setValue (key, juce::String (value), false);
}

int getSettingInt (const juce::String& key)
{
    return parseInt (getSetting (key));
}

juce::int64 getSettingInt64 (const juce::String& key)
{
    return parseInt64 (getSetting (key));
}

void clearMemorySettings()
{
    // Clears only the in-memory map; an installed store keeps its values.
    memoryStore().clear();
}
