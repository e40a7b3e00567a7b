/*
 * Decides from a Snapshot which download to stop or start next, and what state a row shows. Index
 * order acts as priority: starting takes the first eligible download, stopping takes the last
 * running one. Nothing is changed here; the caller acts on the returned indices.
 */
#include "engine/SchedulingPass.h"

#include <algorithm>

bool SchedulingPass::isBlocked (const Snapshot& s, const DownloadStatus& d)
{
    if (d.paused || d.scheduleBlocks)
        return true;

    // An unknown queue falls back to the main queue's flags. If that is missing too, the download
    // is not blocked.
    auto q = s.queues.find (d.queueId);
    if (q == s.queues.end())
        q = s.queues.find (QueueInfo::mainQueueId);
    return q != s.queues.end() && (q->second.paused || q->second.scheduleBlocks);
}

bool SchedulingPass::isEligible (const Snapshot& s, const DownloadStatus& d)
{
    // One about to be reset or removed is not started only to be stopped;
    // one whose file is being moved would open it half-way through the copy.
    return ! d.pending && ! d.running && ! d.moving && ! d.finished && ! d.failed && ! isBlocked (s, d);
}

int SchedulingPass::runningCount (const Snapshot& s)
{
    return (int) std::count_if (s.downloads.begin(), s.downloads.end(), [] (auto& d) { return d.running; });
}

std::vector<int> SchedulingPass::blockedRunning (const Snapshot& s)
{
    std::vector<int> result;
    for (size_t i = 0; i < s.downloads.size(); ++i)
        if (s.downloads[i].running && isBlocked (s, s.downloads[i]))
            result.push_back ((int) i);
    return result;
}

bool SchedulingPass::tooManyOrHigherWaiting (const Snapshot& s)
{
    const auto running = (juce::int64) runningCount (s);
    // Below the limit gives false and above it gives true. Exactly at it, an eligible download
    // ranked above a running one also counts.
    if (running != s.maxConcurrent)
        return running > s.maxConcurrent;

    bool passedRunning = false;
    // Walks from the end. With [A eligible, B running] and a limit of 1 this returns true:
    // nextToMakeRoom stops B, then nextToStart picks A.
    for (auto it = s.downloads.rbegin(); it != s.downloads.rend(); ++it)
    {
        if (it->running)
            passedRunning = true;
        else if (passedRunning && isEligible (s, *it))
            return true;
    }
    return false;
}

int SchedulingPass::nextToMakeRoom (const Snapshot& s)
{
    if (! tooManyOrHigherWaiting (s))
        return -1;

    // The lowest-ranked running download is stopped first.
    for (int i = (int) s.downloads.size(); --i >= 0;)
        if (s.downloads[(size_t) i].running)
            return i;
    return -1;
}

int SchedulingPass::nextToStart (const Snapshot& s)
{
    // A limit of 0 or less starts nothing.
    if ((juce::int64) runningCount (s) >= s.maxConcurrent)
        return -1;

    for (size_t i = 0; i < s.downloads.size(); ++i)
        if (isEligible (s, s.downloads[i]))
            return (int) i;
    return -1;
}

int SchedulingPass::displayState (const Snapshot& s, const DownloadStatus& d)
{
    const auto q = s.queues.find (d.queueId);
    // Here an unknown queue gives a default-constructed QueueStatus, not the main queue's.
    const auto queue = q != s.queues.end() ? q->second : QueueStatus();

    if (d.moving)               return stateMoving;   // busy whatever else holds
    if (d.finished)             return stateFinished;
    if (d.failed)               return stateFailed;
    if (d.running)              return stateDownloading;
    // A download's own pause is shown even inside a paused queue.
    if (d.paused)               return statePaused;
    if (queue.paused)           return stateQueuePaused;
    if (d.scheduleBlocks)       return stateScheduled;
    if (queue.scheduleBlocks)   return stateQueueScheduled;
    return stateWaiting;
}
