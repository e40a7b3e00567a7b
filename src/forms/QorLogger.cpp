/*
 * Keeps every logged message in memory with its time, tells the listeners, and writes the message
 * to debug output. One lock guards the entries and the listener list, so lines can be read while
 * messages are logged. getInstance finds the logger only while it is JUCE's current logger. A line
 * is formatted as "[time] message" only when it is read.
 */
#include "forms/QorLogger.h"
#include "platform/DebugOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

QorLogger::~QorLogger()
{
    // Unsets itself first, so that juce::Logger is never left pointing at a deleted logger.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

void QorLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    // The time is kept as milliseconds since the epoch and is formatted only in getLine.
    entries.push_back ({ juce::Time::currentTimeMillis(), message });

    // A copy: a listener may remove itself from within its callback.
    const auto toTell = listeners;
    // Listeners run with the lock held; because juce::CriticalSection is re-entrant, a listener
    // may call back into the logger on the same thread.
    for (auto* l : toTell)
        l->messageLogged (message);

    writeDebugOutput (message);
}

QorLogger* QorLogger::getInstance()
{
    // Returns null when no logger is current or the current one is of another type.
    return dynamic_cast<QorLogger*> (juce::Logger::getCurrentLogger());
}

void QorLogger::addListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.push_back (l);
}

void QorLogger::removeListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    // Removes only the first match, and a listener that was never added is ignored.
    if (auto found = std::find (listeners.begin(), listeners.end(), l); found != listeners.end())
        listeners.erase (found);
}

int QorLogger::getNumLines() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

juce::String QorLogger::formatTime (juce::int64 msSinceEpoch)
{
    // The arguments give the time without the date, with seconds, on a 24-hour clock.
    return juce::Time (msSinceEpoch).toString (false, true, true, true);
}

juce::String QorLogger::getLine (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index out of range gives an empty string.
    if (index < 0 || index >= (int) entries.size())
        return {};

    const auto& e = entries[(size_t) index];
    return "[" + formatTime (e.time) + "] " + e.message;
}

void QorLogger::copyToClipboard() const
{
    juce::StringArray lines;
    // Each getLine takes the lock on its own and the count is read again on every pass, so lines
    // logged during the copy can be included.
    for (int i = 0; i < getNumLines(); ++i)
        lines.add (getLine (i));

    juce::SystemClipboard::copyTextToClipboard (lines.joinIntoString ("\n"));
}

void QorLogger::clear()
{
    const juce::ScopedLock sl (lock);
    // Only the entries are cleared; the listeners stay registered.
    entries.clear();
}
