/*
 * Runs one RunDestination::moveFile on its own thread, which stops copying when asked and reports
 * the outcome once through done.
 */
#include "engine/FileMoveJob.h"
#include "engine/RunDestination.h"

FileMoveJob::FileMoveJob (const juce::String& name, const juce::File& source, const juce::File& target,
                          LogFunction logFunction, std::function<void()> hook, Done whenDone)
    : juce::Thread ("QOR_Move: " + name),
      from (source), to (target),
      log (std::move (logFunction)),
      copyHook (std::move (hook)),
      done (std::move (whenDone))
{
}

FileMoveJob::~FileMoveJob()
{
    // Never killed: a thread cut off mid-copy would leave its temporary file.
    stop();
    // Waits with no limit, because the copy stops only at its next block.
    waitUntilEnded (-1);
}

bool FileMoveJob::start()                       { return startThread(); }
void FileMoveJob::stop()                        { signalThreadShouldExit(); }
bool FileMoveJob::waitUntilEnded (int timeoutMs) { return waitForThreadToExit (timeoutMs); }

void FileMoveJob::run()
{
    const auto moved = RunDestination::moveFile (from, to, [this]
    {
        if (copyHook)
            copyHook();
        // A true answer asks moveFile to stop before copying the next block.
        return threadShouldExit();
    }, log);

    // Called once, even after a stop, with the result moveFile gave.
    done (moved);
}
