#include "platform/SharedX11Connection.h"

SharedX11Connection::SharedX11Connection (Opener openFn, Clock clock)
    : open (std::move (openFn)), now (std::move (clock))
{
}

SharedX11Connection& SharedX11Connection::forProgram()
{
    // Never destroyed: a thread may still ask while static destructors run
    // at exit, and the process closes the connection anyway.
    static auto* const shared = new SharedX11Connection ([] { return x11::openDisplay(); },
                                                         [] { return juce::Time::getMillisecondCounterHiRes(); });
    return *shared;
}

Display* SharedX11Connection::connect()
{
    if (kept != nullptr)
        return kept;

    const double t = now();
    if (failedTries > 0 && t - lastTry < retryIntervalMs)
        return nullptr;

    lastTry = t;
    kept = open();

    // One line when the trouble starts and one when it ends, not one per
    // try. Written under the lock: the logger only posts and writes stderr.
    if (kept == nullptr)
    {
        if (failedTries++ == 0)
            juce::Logger::writeToLog ("The program's own X display connection could not be opened"
                                      " (a server at its client limit?); trying again every few seconds");
    }
    else
    {
        ++opened;
        if (failedTries > 0)
            juce::Logger::writeToLog ("The program's own X display connection was opened after "
                                      + juce::String (failedTries) + " failed tries");
    }
    return kept;
}
