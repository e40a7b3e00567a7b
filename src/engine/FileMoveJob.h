#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Moves one file on a thread of its own ("QOR_Move: " + name), never
    replacing a file; to another file system that is a copy of seconds to
    minutes, which no lock and no caller should wait for. On failure or stop
    the source stays whole and no part of the target is left (FileMove).

    The outcome is reported once, on the job's thread, through done; the
    thread ends right after. Owned by whoever started it; the destructor
    stops the copy and waits for the thread. */
class FileMoveJob  : private juce::Thread
{
public:
    using LogFunction = std::function<void (const juce::String&)>;
    using Done = std::function<void (bool moved)>;

    /** copyHook (may be empty) is called on the job's thread before each
        copied block; a test hook. */
    FileMoveJob (const juce::String& name, const juce::File& from, const juce::File& to,
                 LogFunction log, std::function<void()> copyHook, Done done);
    ~FileMoveJob() override;

    /** False when no thread could be started (done is never called then). */
    bool start();
    /** Asks the copy to end at its next block; returns at once. */
    void stop();
    /** True when the thread has ended within timeoutMs (-1: no limit). */
    bool waitUntilEnded (int timeoutMs);

    const juce::File& getTarget() const noexcept   { return to; }

private:
    void run() override;

    const juce::File from, to;
    const LogFunction log;
    const std::function<void()> copyHook;
    const Done done;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMoveJob)
};
