#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Turns SIGTERM, SIGHUP and SIGINT into a call on the message thread, so a
    logout or a kill ends the program through its normal shutdown. The signal
    handler only writes to a pipe; a small thread reads it and posts the
    callback.

    At most one object at a time. Create and destroy on the message thread;
    destruction puts back the handlers that were there before. */
class QuitSignals
{
public:
    /** Installs the handlers. onQuitRequest runs on the message thread once
        per signal received; never after this object has gone. */
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    /** False when the pipe or a handler could not be set up (logged); the
        signals then keep their previous handling. */
    bool isInstalled() const noexcept     { return installed; }

private:
    class Reader;

    void quitRequested();

    std::function<void()> onQuitRequest;
    std::unique_ptr<Reader> reader;
    bool installed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuitSignals)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
