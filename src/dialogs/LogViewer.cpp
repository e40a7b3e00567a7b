/*
 * Shows the logger's lines in a list and keeps the list following new ones while doing little work
 * on the message thread. A line logged on any thread sets an atomic flag, and only when the flag
 * was clear does it post one call to the message thread. That call updates the list at once, or,
 * if the last update ran less than minUpdateGapMs ago, starts a timer for the rest of the gap. The
 * flag is cleared only when the update runs, so every line in between shares it.
 */
#include "dialogs/LogViewer.h"
#include "records/LanguageRegistry.h"

LogViewer::LogViewer (QorLogger& l)
    : closeButton (qor::translate ("Button_Close")),
      clearButton (qor::translate ("LogWindow_Clear")),
      copyButton (qor::translate ("LogWindow_CopyClipboard")),
      logger (l),
      safeThis (this)
{
    setSize (600, 350);

    logger.addListener (this);
    list.setLogger (&logger);

    for (auto* c : std::initializer_list<juce::Component*> { &list, &clearButton, &copyButton, &closeButton })
        addAndMakeVisible (c);

    for (auto* b : { &closeButton, &clearButton, &copyButton })
        b->addListener (this);

    list.updateContent();
    list.scrollToEnsureRowIsOnscreen (logger.getNumLines());
}

LogViewer::~LogViewer()
{
    // Under the logger's lock: once this returns no logging thread is inside
    // messageLogged, and updates it posted find the SafePointer cleared.
    logger.removeListener (this);
}

void LogViewer::messageLogged (const juce::String&)
{
    // exchange returns the old value, so true means an update is already posted or waiting on the
    // timer.
    if (updatePending.exchange (true))
        return;

    juce::MessageManager::callAsync ([safe = safeThis]
    {
        if (auto* viewer = safe.getComponent())
            viewer->updateSoon();
    });
}

void LogViewer::updateSoon()
{
    // lastUpdateMs starts at -minUpdateGapMs, so the first update runs at once. If the last one
    // ran at 1000 and now is 1020, wait is 30 and the timer fires in 30 ms.
    const double wait = lastUpdateMs + minUpdateGapMs - juce::Time::getMillisecondCounterHiRes();

    if (wait <= 0)
        followLog();
    else
        startTimer (juce::jmax (1, (int) wait));
}

void LogViewer::timerCallback()
{
    // Stopped first so that the timer fires once per gap; the next burst starts it again.
    stopTimer();
    followLog();
}

void LogViewer::followLog()
{
    // Cleared before the count is read: a line logged after the read posts
    // the next update.
    updatePending = false;
    ++updatesRun;
    lastUpdateMs = juce::Time::getMillisecondCounterHiRes();

    list.updateContent();
    list.scrollToEnsureRowIsOnscreen (logger.getNumLines());
    list.repaint();
}

void LogViewer::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
    {
        logger.clear();
        list.updateContent();
        list.repaint();
    }
    else if (button == &copyButton)
    {
        logger.copyToClipboard();
    }
    else if (button == &closeButton)
    {
        // Only hidden: the viewer keeps following the log until replaced.
        if (auto* dialogWindow = getWindow())
            dialogWindow->setVisible (false);
    }
}

void LogViewer::resized()
{
    const int w = getWidth(), h = getHeight();
    const int b = juce::jmin (h, 30);
    const int y = h - b;

    const int c = juce::jmin (w, 100);
    closeButton.setBounds (0, y, c, b);

    const int d = juce::jmin (w - c, 100);
    clearButton.setBounds (w - d, y, d, b);

    const int room = w - c - d - juce::jmin (w - c - d, 5);
    const int copyWidth = juce::jmin (room, 150);
    copyButton.setBounds (c + room - copyWidth, y, copyWidth, b);

    list.setBounds (0, 0, w, y - juce::jmin (y, 5));
}
