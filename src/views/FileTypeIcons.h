#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process-wide file-type pictures, read once from the compiled-in zip
    and handed out as copies. Lookups are by exact extension (case-sensitive);
    anything else gets the default (unknown-file) picture. Thread-safe. */
class FileTypeIcons
{
public:
    static FileTypeIcons& getInstance();
    /** At shutdown, after Storage and before the languages. */
    static void deleteInstance();

    /** Never null; owned by the caller. */
    std::unique_ptr<juce::Drawable> getIcon (const juce::String& extension);
    std::unique_ptr<juce::Drawable> getIconForFile (const juce::String& path);

    /** The entries read from the archive, in archive order. */
    juce::StringArray getNames();

private:
    FileTypeIcons() = default;
    void load();

    juce::OwnedArray<juce::Drawable> icons;   // null where an entry did not parse
    juce::StringArray names;
    bool loaded = false;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTypeIcons)
};
