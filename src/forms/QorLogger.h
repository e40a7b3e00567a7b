#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The program's only log: every line in memory for the life of the process,
    announced to listeners and copied to the debugger output (stderr).

    logMessage is called on any thread. Listeners run on the logging thread
    with the lock held (it is recursive, so they may read lines), and must
    never wait for the message thread. */
class QorLogger  : public juce::Logger
{
public:
    struct LogEntry
    {
        juce::int64 time;       // ms since 1970
        juce::String message;   // as logged
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void messageLogged (const juce::String& message) = 0;
    };

    QorLogger() = default;
    ~QorLogger() override;

    void logMessage (const juce::String& message) override;

    /** JUCE's current logger when it is a QorLogger, else nullptr. */
    static QorLogger* getInstance();

    void addListener (Listener*);
    void removeListener (Listener*);

    int getNumLines() const;
    /** "[H:MM:SS] message" in local time; "" for an index outside the lines. */
    juce::String getLine (int index) const;
    /** Every line joined with "\n", put on the system clipboard. */
    void copyToClipboard() const;
    void clear();

    /** The time of a line as the log shows it: local "H:MM:SS", 24-hour. */
    static juce::String formatTime (juce::int64 msSinceEpoch);

private:
    juce::CriticalSection lock;
    std::vector<LogEntry> entries;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorLogger)
};
