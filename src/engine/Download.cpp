#include "engine/Download.h"
#include "engine/ChunkLayout.h"
#include "engine/TransferRun.h"
#include "engine/FileNaming.h"
#include "engine/RequestOptions.h"
#include "engine/ResponseHeaders.h"
#include "engine/RunDestination.h"
#include "platform/DesktopOpener.h"
#include "records/Settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    juce::String newLogId()
    {
        return juce::Uuid().toString().substring (0, 5);
    }

    // Shared by every download, so that a revision names one state of one
    // record: a reader's copy can never be taken for another download's.
    std::atomic<juce::uint64> lastRevision { 0 };

    juce::uint64 newRevision() noexcept
    {
        return ++lastRevision;
    }
}

juce::uint64 Download::latestChange() noexcept
{
    return lastRevision.load();
}

//==============================================================================
Download::RevisedRecord::RevisedRecord (const DownloadInfo& record)
    : value (record), revision (newRevision())
{
}

DownloadInfo& Download::RevisedRecord::edit() noexcept
{
    revision = newRevision();
    return value;
}

//==============================================================================
Download::Download (const DownloadInfo& record)
    : juce::Thread ("QOR_Download: " + record.id),
      info (record),
      downloadLimiter (std::make_shared<BandwidthLimiter>()),
      logIdPrefix (newLogId()),
      probeLink (std::make_shared<ProbeLink>())
{
    probeLink->target = this;
    schedule.fromString (info.get().schedule);

    // A stored chunk table that does not fit the layout (an old or damaged
    // row) would make missing chunks look complete.
    if ((int) info.get().chunks.size() != ChunkLayout::of (info.get()).count())
        info.edit().resetChunks();
    speed.reset();
}

Download::~Download()
{
    {
        const juce::ScopedLock sl (probeLink->lock);
        probeLink->target = nullptr;   // a late probe answer is dropped
    }

    stopMove();
    waitForMove (-1);
    stop (-1);
}

void Download::addListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.push_back (l);
}

void Download::removeListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

void Download::setQueueLimiter (std::shared_ptr<BandwidthLimiter> limiter)
{
    const juce::ScopedLock sl (lock);
    queueLimiter = std::move (limiter);
}

void Download::setGlobalLimiter (std::shared_ptr<BandwidthLimiter> limiter)
{
    const juce::ScopedLock sl (lock);
    globalLimiter = std::move (limiter);
}

void Download::setSaveFunction (SaveFunction f)
{
    const juce::ScopedLock sl (lock);
    saveFunction = std::move (f);
}

void Download::start()
{
    {
        // Made here, not in run(): the Manager quotes the id in its own
        // lines right after starting the thread.
        const juce::ScopedLock sl (lock);
        runLogId = newLogId();
        runActive = true;
    }
    startThread();
}

bool Download::stop (int timeoutMs)
{
    signalThreadShouldExit();
    notify();
    {
        const juce::ScopedLock sl (lock);
        if (wakeHandle != nullptr)
            curl_multi_wakeup (wakeHandle);
    }
    return waitForThreadToExit (timeoutMs);
}

bool Download::isRunning() const
{
    return isThreadRunning();
}

DownloadInfo Download::getInfo() const
{
    const juce::ScopedLock sl (lock);
    return info.get();
}

SchedulingPass::DownloadStatus Download::observe (Scheduler::LocalTime now, DownloadInfo* copy,
                                                 juce::uint64* copyRevision) const
{
    SchedulingPass::DownloadStatus status;
    status.running = isThreadRunning();

    const juce::ScopedLock sl (lock);
    const auto& record = info.get();
    status.finished = finishedUnderLock();
    status.failed = record.error != noError;
    status.paused = record.paused;
    status.scheduleBlocks = schedule.shouldStop (now);
    status.moving = moving;
    status.queueId = record.queueId;

    if (copy != nullptr && (copyRevision == nullptr || *copyRevision != info.getRevision()))
    {
        *copy = record;
        if (copyRevision != nullptr)
            *copyRevision = info.getRevision();
    }
    return status;
}

bool Download::hasError() const
{
    const juce::ScopedLock sl (lock);
    return info.get().error != noError;
}

bool Download::isFinished() const
{
    const juce::ScopedLock sl (lock);
    return finishedUnderLock();
}

bool Download::finishedUnderLock() const
{
    if (! runningChunks.empty())
        return false;

    // Asked for every download on every view refresh: the walk over the
    // chunk table is done once per revision of the record.
    if (finishedRevision != info.getRevision())
    {
        const auto& record = info.get();
        recordFinished = record.error == noError && ! record.paused
                          && ChunkLayout::of (record).isFinished (record.chunks);
        finishedRevision = info.getRevision();
    }
    return recordFinished;
}

double Download::getAverageSpeed() const
{
    return isThreadRunning() ? speed.average() : 0.0;
}

bool Download::scheduleBlocks() const
{
    const juce::ScopedLock sl (lock);
    return schedule.shouldStop();
}

void Download::setSchedule (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    info.edit().schedule = text;
    schedule.fromString (text);
}

void Download::setInfo (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    auto& edited = info.edit();
    edited = record;
    if (! isScheduleEnabled (edited.schedule))
        edited.schedule = {};
    schedule.fromString (edited.schedule);
}

bool Download::reset()
{
    DownloadInfo copy;
    {
        const juce::ScopedLock sl (lock);
        if (isThreadRunning() || moving)
            return false;

        auto& record = info.edit();
        record.resetChunks();
        record.error = noError;
        record.httpErrorCode = 0;
        record.needsInfo = true;
        changedRestarts = 0;
        rangesOff = false;
        ++probeSerial;   // an answer still out is for the old state

        const juce::File destination (info.get().destination);
        if (info.get().destination.isNotEmpty() && destination.existsAsFile() && ! DestinationFile::isReadOnlyFile (destination))
            destination.deleteFile();
    }
    save();
    return true;
}

void Download::pause()
{
    bool resetNeeded = false;
    {
        const juce::ScopedLock sl (lock);
        if (isFinished())
            return;
        info.edit().paused = true;
        resetNeeded = ! info.get().canResume;
    }
    if (resetNeeded)
        reset();
}

void Download::resume()
{
    const juce::ScopedLock sl (lock);
    info.edit().paused = false;
}

bool Download::isPaused() const
{
    const juce::ScopedLock sl (lock);
    return info.get().paused;
}

bool Download::needsInfo() const
{
    const juce::ScopedLock sl (lock);
    return info.get().needsInfo;
}

juce::String Download::getId() const
{
    const juce::ScopedLock sl (lock);
    return info.get().id;
}

int Download::getQueueId() const
{
    const juce::ScopedLock sl (lock);
    return info.get().queueId;
}

void Download::updateEditableFields (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    auto& edited = info.edit();
    edited.referer = record.referer;
    edited.username = record.username;
    edited.password = record.password;
    edited.headers = record.headers;
    edited.maxDownloadRate = record.maxDownloadRate;
    edited.queueId = record.queueId;
    edited.schedule = isScheduleEnabled (record.schedule) ? record.schedule : juce::String();
    schedule.fromString (edited.schedule);
}

void Download::setSourceAndDestination (const juce::String& source, const juce::String& destination)
{
    const juce::ScopedLock sl (lock);
    auto& record = info.edit();
    record.source = source;
    record.original = source;
    record.destination = destination;
    ++probeSerial;   // an answer still out is for the old link
}

void Download::clearError()
{
    const juce::ScopedLock sl (lock);
    auto& record = info.edit();
    record.error = noError;
    record.httpErrorCode = 0;
    changedRestarts = 0;
}

void Download::fileChangedOnServer (bool wasRanged, int httpCode)
{
    const juce::ScopedLock sl (lock);

    // Without this a server that answers every request with another file
    // would have the download started again at once, for ever.
    if (++changedRestarts >= maxAttemptsWithoutProgress)
    {
        auto& record = info.edit();
        record.error = httpError;
        record.httpErrorCode = httpCode;
        log ("Download failed: the file on the server changed " + juce::String (changedRestarts) + " times in a row");
        return;
    }

    if (wasRanged && ! rangesOff && changedRestarts >= 2)
    {
        rangesOff = true;
        log ("Ranged requests keep getting another file, going on without ranges");
    }
}

void Download::setMaxDownloadRate (int rate)
{
    const juce::ScopedLock sl (lock);
    info.edit().maxDownloadRate = rate;
}

void Download::setQueueId (int queueId)
{
    const juce::ScopedLock sl (lock);
    info.edit().queueId = queueId;
}

void Download::setRetryHoldMs (int ms)
{
    const juce::ScopedLock sl (lock);
    retryHoldMs = ms;
}

void Download::setSyncIntervalMs (double ms)
{
    const juce::ScopedLock sl (lock);
    syncIntervalMs = ms;
}

bool Download::moveTo (const juce::String& path)
{
    std::shared_ptr<FileMoveJob> ended;   // joined after the lock is released
    const juce::ScopedLock sl (lock);
    const juce::File current (info.get().destination);
    auto target = juce::File (path);
    if (target.isDirectory())
        target = target.getChildFile (current.getFileName());

    // From its start a run may copy the record and open the file at any
    // moment: only the thread itself can move it safely.
    if (runActive)
    {
        pendingMovePath = target.getFullPathName();
        return true;
    }

    // A second target while the file is on its way to the first would need
    // the first copy to finish or to be thrown away: refused, the row shows
    // the move and the user can ask again once it is done.
    if (moving)
    {
        log ("Unable to move to " + target.getFullPathName() + ": the file is being moved to "
             + fileMove->getTarget().getFullPathName());
        return false;
    }

    ended = std::move (fileMove);
    auto job = std::make_shared<FileMoveJob> (info.get().id, current, target,
                                              [this] (const juce::String& m) { log (m); },
                                              copyHook,
                                              [this, target] (bool moved) { finishMove (target, moved); });
    moving = true;
    newRevision();   // the row shows the move: no record changes for it
    if (! job->start())
    {
        moving = false;
        log ("Unable to move " + current.getFullPathName() + ": no thread for the move");
        return false;
    }
    fileMove = std::move (job);
    return true;
}

void Download::finishMove (const juce::File& target, bool moved)
{
    if (moved)
    {
        {
            const juce::ScopedLock sl (lock);
            info.edit().destination = target.getFullPathName();
        }
        // Saved before the move counts as over: a removal waiting for it
        // deletes the row afterwards, never before this write.
        save();
    }

    const juce::ScopedLock sl (lock);
    moving = false;
    newRevision();
}

bool Download::isMoving() const
{
    const juce::ScopedLock sl (lock);
    return moving;
}

void Download::stopMove()
{
    const juce::ScopedLock sl (lock);
    if (moving)
    {
        log ("Stopping the move to " + fileMove->getTarget().getFullPathName());
        fileMove->stop();
    }
}

bool Download::waitForMove (int timeoutMs)
{
    std::shared_ptr<FileMoveJob> job;
    {
        const juce::ScopedLock sl (lock);
        if (! moving)
            return true;
        job = fileMove;
    }
    return job->waitUntilEnded (timeoutMs);
}

void Download::setCopyHook (std::function<void()> hook)
{
    const juce::ScopedLock sl (lock);
    copyHook = std::move (hook);
}

void Download::execute() const
{
    DesktopOpener::open (juce::File (getInfo().destination));
}

bool Download::destinationExists() const
{
    const auto path = getInfo().destination;
    return path.isNotEmpty() && juce::File (path).exists();
}

void Download::revealDestination() const
{
    DesktopOpener::reveal (juce::File (getInfo().destination));
}

bool Download::isChunkRunning (int index) const
{
    const juce::ScopedLock sl (lock);
    return std::find (runningChunks.begin(), runningChunks.end(), index) != runningChunks.end();
}

juce::String Download::getLogId() const
{
    const juce::ScopedLock sl (lock);
    return logIdPrefix + ":" + runLogId;
}

void Download::log (const juce::String& text) const
{
    juce::Logger::writeToLog ("[" + getLogId() + "] " + text);
}

void Download::save()
{
    SaveFunction f;
    DownloadInfo copy;
    {
        const juce::ScopedLock sl (lock);
        f = saveFunction;
        copy = info.get();
    }
    if (f)
        f (copy);
}

void Download::endRun (TransferRun& transfer)
{
    // A move asked for until the very end is done here, with the file closed;
    // from then on moveTo starts a move of its own.
    for (;;)
    {
        transfer.applyPendingMove();
        const juce::ScopedLock sl (lock);
        if (pendingMovePath.isEmpty())
        {
            runActive = false;
            return;
        }
    }
}

void Download::notifyFinished()
{
    const juce::ScopedLock sl (lock);
    const auto toTell = listeners;
    for (auto* l : toTell)
        l->downloadThreadFinished (*this);
}

DownloadInfo Download::getInfoForSave() const
{
    const juce::ScopedLock sl (lock);
    auto record = info.get();

    // While the run holds the file, only progress that has reached the disk
    // is stored: after a power cut the file's preallocated length could not
    // tell unsynced zeros from data.
    if (fileOpenByRun && syncedChunks.size() == record.chunks.size())
        record.chunks = syncedChunks;
    return record;
}

//==============================================================================
DownloadInfo Download::fromSpecInfo (const DownloadSpecInfo& spec, const juce::String& destination, int queueId)
{
    DownloadInfo r;
    r.id = DownloadInfo::createId();
    r.source = spec.url;
    r.original = spec.requestedUrl;
    r.destination = destination;
    r.username = spec.username;
    r.password = spec.password;
    r.queueId = queueId;
    r.downloadOrder = 0;
    r.length = spec.contentLength;
    r.chunkSize = spec.acceptsRanges ? (juce::int64) chooseChunkSize (spec.contentLength) : spec.contentLength;
    r.paused = false;
    r.canResume = spec.acceptsRanges;
    r.needsInfo = false;
    r.error = noError;
    r.httpErrorCode = 0;
    r.maxDownloadRate = -1;
    r.validator = spec.validator;
    r.resetChunks();
    return r;
}

void Download::requestSpecIfIdle()
{
    const juce::ScopedLock sl (lock);

    // One probe at a time: a new request waits until the answer of one still
    // out has come back (and, if stale, been dropped). Nor once the answer is
    // in: a second request would only be dropped, and some links serve once.
    if (probeInFlight || ! info.get().needsInfo || info.get().error != noError)
        return;

    probeInFlight = true;
    const auto serial = ++probeSerial;
    inFlightSerial = serial;
    auto link = probeLink;

    DownloadSpecJob::submit (std::make_unique<DownloadSpecJob> (
        info.get().source, info.get().username, info.get().password, info.get().referer, info.get().headers,
        [link, serial] (const DownloadSpecInfo& spec)
        {
            const juce::ScopedLock linkLock (link->lock);
            if (link->target != nullptr)
                link->target->onSpecReceived (spec, serial);
        }));
}

void Download::onSpecReceived (const DownloadSpecInfo& spec, juce::uint64 serial)
{
    const juce::ScopedLock sl (lock);

    if (serial == inFlightSerial)
        probeInFlight = false;

    if (serial != probeSerial || transferStarted || ! info.get().needsInfo)
    {
        log ("Dropping a late link probe answer");
        return;
    }

    auto& record = info.edit();
    if (spec.redirectLimitReached || ! isHttpSuccess (spec.httpCode))
    {
        log ((spec.redirectLimitReached ? juce::String ("Unable to load download info: too many redirects, exiting")
                                        : juce::String ("Unable to load download info, exiting"))
             + proxyLogNote (spec.proxy));
        record.error = spec.redirectLimitReached ? tooManyRedirects : httpError;
        record.httpErrorCode = spec.httpCode;
        return;
    }

    const auto fresh = fromSpecInfo (spec, record.destination, record.queueId);
    record.source = fresh.source;
    record.original = fresh.original;
    record.length = fresh.length;
    record.chunkSize = fresh.chunkSize;
    record.canResume = fresh.canResume;
    record.chunks = fresh.chunks;
    record.username = fresh.username;
    record.password = fresh.password;
    record.validator = fresh.validator;
    record.needsInfo = false;
    record.error = noError;
    record.httpErrorCode = 0;

    if (rangesOff && record.canResume)
    {
        record.canResume = false;
        record.chunkSize = record.length;
        record.resetChunks();
    }

    // A link that redirects ("/latest", "get?id=3") is named from where it
    // led: its own last path part seldom has the file's name or extension.
    // The record keeps the link itself, and every piece follows the redirect
    // again: the target may be signed and expire, or move to a newer file
    // (which the checks on each ranged answer then catch).
    const auto name = spec.fileName.isNotEmpty() ? spec.fileName
                    : spec.finalUrl.isNotEmpty() ? suggestFileNameAfterRedirect (record.source, spec.finalUrl, spec.contentType)
                                                 : suggestFileName (record.source, spec.contentType);
    const juce::File old (record.destination);
    const auto folder = old.isDirectory() ? old : old.getParentDirectory();

    releaseReservedPath (record.destination);
    record.destination = uniqueFilePath (name, folder, true);
    log ("Received download information, starting download");
}

//==============================================================================
void Download::run()
{
    // Only a caller that goes around the Manager starts a download whose
    // file is being moved; the run waits, so it opens the file where the
    // move leaves it.
    for (bool stopAsked = false; isMoving(); wait (20))
    {
        if (threadShouldExit() && ! stopAsked)
        {
            stopMove();
            stopAsked = true;
        }
    }

    speed.reset();
    TransferRun transfer (*this);

    log ("Starting download " + getInfo().source);

    // Joined to a relative path, or to none, the name would land wherever
    // the process happens to run (the file-system root for a desktop start).
    if (const auto destination = getInfo().destination; ! juce::File::isAbsolutePath (destination))
    {
        log ("Refusing to download to \"" + destination + "\": not a full path");
        {
            const juce::ScopedLock sl (lock);
            info.edit().error = cantWriteToDestination;
        }
        endRun (transfer);
        notifyFinished();
        return;
    }

    if (needsInfo())
    {
        log ("Requesting info for " + getInfo().source);

        for (;;)
        {
            requestSpecIfIdle();
            {
                const juce::ScopedLock sl (lock);
                if (! info.get().needsInfo || info.get().error != noError)
                    break;
            }
            if (threadShouldExit())
                break;
            wait (100);
        }
    }

    save();

    if (threadShouldExit() || hasError() || needsInfo())
    {
        endRun (transfer);
        notifyFinished();
        return;
    }

    transfer.execute();
    endRun (transfer);

    DownloadInfo record;
    bool complete = false;
    {
        const juce::ScopedLock sl (lock);
        record = info.get();
        complete = record.error == noError && ChunkLayout::of (record).isFinished (record.chunks);
        if (complete)
            changedRestarts = 0;
    }

    if (record.error != noError)
        log ("Failed to download " + record.destination);
    else if (complete)
        log ("Finished downloading " + record.destination);
    else
        log ("Stopped downloading " + record.destination);

    notifyFinished();
}
