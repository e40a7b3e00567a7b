#pragma once

#include "forms/QorLogger.h"
#include "dialogs/LogViewerList.h"
#include "forms/DialogComponent.h"

#include <atomic>

/** The non-modal log window: the lines of the log, following new ones,
    with Close (hides), Clear and Copy. Registered with the logger from
    construction to destruction, hidden or not. Built and used on the
    message thread; told of new lines on whatever thread logs them. */
class LogViewer  : public DialogComponent,
                   private QorLogger::Listener,
                   private juce::Button::Listener,
                   private juce::Timer
{
public:
    explicit LogViewer (QorLogger&);
    ~LogViewer() override;

    void resized() override;

    /** How many posted list updates have run (a burst of lines shares one). */
    int getNumUpdates() const noexcept          { return updatesRun; }

    LogViewerList list;
    juce::TextButton closeButton, clearButton, copyButton;

private:
    /** On the logging thread, under the logger's lock: posts at most one
        list update at a time and touches nothing else. */
    void messageLogged (const juce::String&) override;
    void buttonClicked (juce::Button*) override;
    /** The posted update: runs now, or when minUpdateGapMs have passed
        since the last one; the flag stays set until it runs. */
    void updateSoon();
    void timerCallback() override;
    /** Shows the lines there are now and scrolls past the last one. */
    void followLog();

    // Bounds the message thread's work while download threads log fast.
    static constexpr double minUpdateGapMs = 50.0;

    QorLogger& logger;
    // Made here on the message thread; the logging threads only copy it.
    const juce::Component::SafePointer<LogViewer> safeThis;
    std::atomic<bool> updatePending { false };
    int updatesRun = 0;
    double lastUpdateMs = -minUpdateGapMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogViewer)
};
