/*
 * Keeps every logged line under a lock while installed as the current juce logger, and passes each
 * line on to the assertion watch. The destructor puts back whichever logger was current at
 * construction.
 */
#include "support/CapturingLogger.h"
#include "support/AssertionWatch.h"

namespace qortest
{

CapturingLogger::CapturingLogger()
    : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

juce::StringArray CapturingLogger::getLines() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

bool CapturingLogger::contains (const juce::String& fragment) const
{
    const juce::ScopedLock sl (lock);
    for (auto& l : lines)
        if (l.contains (fragment))
            return true;
    return false;
}

void CapturingLogger::clear()
{
    const juce::ScopedLock sl (lock);
    lines.clear();
}

void CapturingLogger::logMessage (const juce::String& message)
{
    // Every line also goes to the assertion watch, so an assertion fails the run even while a test
    // captures the log.
    noteLoggedLine (message);

    const juce::ScopedLock sl (lock);
    lines.add (message);
}

} // namespace qortest
