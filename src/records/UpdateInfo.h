#pragma once

#include <juce_core/juce_core.h>

/** What an update check learned from the update server. */
struct UpdateInfo
{
    int latestVersion = 0;
    int currentVersion = 0;
    bool updateAvailable = false;   // currentVersion < latestVersion
    juce::String url;               // the installer
    juce::String changelog;
    juce::int64 released = 0;       // ms since 1970 UTC; 0 unknown
    juce::int64 size = -1;          // the installer's size in bytes; -1 unknown
    juce::String sha256;            // its SHA-256, 64 lower-case hex digits; empty unknown
};
