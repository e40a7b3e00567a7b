#pragma once

#include <juce_core/juce_core.h>

/** Where setting values live. Storage provides the persistent one; until it
    is installed an in-memory store serves (tests, early start-up). */
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    /** The value as stored (deciphered when asked), or the default when the
        key has no value; the default is never deciphered. */
    virtual juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool decrypt) = 0;

    /** Stores the value (enciphered when asked); false when it was not
        stored and the old value stays. */
    virtual bool setValue (const juce::String& key, const juce::String& value, bool encrypt) = 0;
};

/** Installs the store every setting function uses; nullptr goes back to the
    in-memory one. The caller keeps ownership and uninstalls it before it goes. */
void setSettingsStore (SettingsStore*);

/** The default of a known key, or "" for any other key. */
juce::String getDefaultSetting (const juce::String& key);

juce::String getSetting (const juce::String& key, bool decrypt = false);
/** Both return whether the value was stored. */
bool setSetting (const juce::String& key, const juce::String& value, bool encrypt = false);
bool setSettingInt (const juce::String& key, juce::int64 value);
int getSettingInt (const juce::String& key);
juce::int64 getSettingInt64 (const juce::String& key);

/** Forgets every value of the in-memory store (tests). */
void clearMemorySettings();
