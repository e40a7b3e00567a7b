#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

/** The text of the desktop's clipboard (the CLIPBOARD selection only: text
    that is merely highlighted is not the user's copy). latestText may be
    called from any thread and never waits for the clipboard's owner. */
class ClipboardReader
{
public:
    virtual ~ClipboardReader() = default;

    /** The text of the last reading; nothing until the first reading is
        done. A clipboard that is empty, holds no text, is too large or
        cannot be read reads as empty text. */
    virtual std::optional<juce::String> latestText() = 0;

    /** Whether the clipboard holds text now, asked of its owner (no text is
        read): tells a text too large to read from an empty clipboard.
        Blocks up to answerTimeoutMs; message thread or any. */
    virtual bool offersText() = 0;

    /** Reads on a thread of its own, through an X connection of its own:
        once at start and then whenever the clipboard gets a new owner (every
        250 ms where the X server cannot tell). Without an X display the one
        reading is empty text. */
    static std::unique_ptr<ClipboardReader> createForDesktop();

    static constexpr int pollIntervalMs = 250;
    static constexpr int answerTimeoutMs = 200;
    static constexpr int maxTextBytes = 64 * 1024;
};

/** A clipboard set by hand, for tests. */
class SettableClipboardReader  : public ClipboardReader
{
public:
    void setText (const juce::String& text)
    {
        const std::lock_guard<std::mutex> sl (lock);
        current = text;
    }

    std::optional<juce::String> latestText() override
    {
        const std::lock_guard<std::mutex> sl (lock);
        return current;
    }

    /** Set by hand too: a clipboard whose text could not be read. */
    void setOffersText (bool offers)     { offering = offers; }
    bool offersText() override           { return offering; }

private:
    std::mutex lock;
    std::optional<juce::String> current;
    std::atomic<bool> offering { false };
};
