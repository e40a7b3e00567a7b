/*
 * Runs one attempt at a download on its thread. execute calls prepareDestination, which copies the
 * record into work and opens the file; then, only if that succeeded, transferLoop, which drives
 * the ChunkTransfers through one libcurl multi handle; and always finish, which closes the file
 * and reports the end. Progress lives in work and is pushed to download.info by publish under
 * download.lock. The ChunkTransfers call back through the Owner methods (judgeReply, writeAt,
 * chunkWritten) while curl_multi_perform runs. Completed transfers are judged by
 * ChunkResponsePolicy, and the verdicts set holds, caps, errors or a restart.
 */
#include "engine/TransferRun.h"
#include "engine/Download.h"
#include "records/Settings.h"

#include <algorithm>

namespace
{
    // Every timing field here (holdUntil, lastSyncTime, lastChunkFailureTime and the rest) is in
    // this monotonic millisecond base, so they compare only with each other.
    double nowMs() noexcept  { return juce::Time::getMillisecondCounterHiRes(); }
}

TransferRun::TransferRun (Download& d)
    : download (d), file ([&d] (const juce::String& text) { d.log (text); })
{
}

TransferRun::~TransferRun() = default;

void TransferRun::log (const juce::String& text) const
{
    download.log (text);
}

bool TransferRun::isStopping() const
{
    return download.threadShouldExit();
}

bool TransferRun::shouldAbort() const
{
    // Any error recorded in work, including a write failure set by failWrite, makes this true.
    return work.error != noError;
}

// Keeps work's layout fields and layout in step; if only one changed, isComplete and isFinished
// would judge against a length other than the one published.
void TransferRun::setLayout (bool canResume, juce::int64 length, juce::int64 chunkSize)
{
    work.canResume = canResume;
    work.length = length;
    work.chunkSize = chunkSize;
    layout = ChunkLayout (canResume, length, chunkSize);
}

//==============================================================================
void TransferRun::execute()
{
    // finish runs even when preparation failed, so the error still reaches the record and the
    // run's flags on the download are cleared.
    if (prepareDestination())
        transferLoop();
    finish();
}

bool TransferRun::prepareDestination()
{
    // Done before work is copied, so the copy already holds the moved destination.
    applyPendingMove();

    {
        const juce::ScopedLock sl (download.lock);
        download.transferStarted = true;
        // From here on the run changes only work, and publish pushes its progress fields back to
        // the record.
        work = download.info.get();
        retryHoldMs = download.retryHoldMs;
        syncIntervalMs = download.syncIntervalMs;
    }
    // Starts the one-second throttle of checkChunkTimeouts.
    lastTimeoutCheckTime = nowMs();

    const int error = file.open (work);
    layout = ChunkLayout::of (work);
    // Baseline for periodic syncs: it only advances after a sync succeeds.
    syncedChunks = work.chunks;   // what the file held when the run began
    lastSyncTime = nowMs();

    if (file.isOpen())
    {
        const juce::ScopedLock sl (download.lock);
        download.fileOpenByRun = true;
    }

    // Stored even when the file did open, so the publish below shows the failure to the views.
    work.error = error;
    publish();
    return error == noError;
}

void TransferRun::transferLoop()
{
    multi.reset (curl_multi_init());
    if (multi == nullptr)
    {
        work.error = httpError;
        return;
    }

    {
        const juce::ScopedLock sl (download.lock);
        // Visible under the lock only while the multi handle lives; it is cleared at the end of
        // this method, before finish destroys the handle.
        download.wakeHandle = multi.get();
    }

    // Counts passes in a row with no active transfer. The first such pass goes on at once; later
    // ones wait 10 ms, so the loop does not spin.
    int idle = 0;

    // Ends only when no transfer is in flight and the layout reports every chunk complete; the
    // other exits are the breaks below.
    while (! (transfers.empty() && layout.isFinished (work.chunks)))
    {
        if (work.error != noError || isStopping())
            break;

        // Completed transfers are judged first, so their errors, holds and a changed file act
        // before another chunk is started.
        processCompletedTransfers();
        if (work.error != noError)
            break;

        // The chunks are reset and needsInfo is set so the next run probes the link again; finish
        // deletes the partial file.
        if (serverFileChanged)
        {
            log ("The file on the server has changed, starting again");
            stopAllChunks (false);
            work.resetChunks();
            work.needsInfo = true;
            break;
        }

        startNewChunk();

        // Nothing in flight while a busy server is waited for: sleep in short
        // steps (a pending move is still taken), and stop() wakes it at once.
        if (transfers.empty() && nowMs() < holdUntil)
        {
            // Example: holdUntil 250 ms away waits 100 ms; 0.4 ms away truncates to 0 and is
            // raised to 1.
            download.wait (juce::jlimit (1, 100, (int) (holdUntil - nowMs())));
            // Keeps limits, settings and a pending move current during the hold.
            exchangeWithDownload();
            continue;
        }

        int active = 0;
        // Waits at most 100 ms for activity on the transfers.
        if (const auto result = curl_multi_wait (multi.get(), nullptr, 0, 100, &active); result != CURLM_OK)
        {
            work.error = httpError;
            log (juce::String ("Download failed: waiting for the transfers failed: ") + curl_multi_strerror (result));
            break;
        }
        if (active > 0)
        {
            idle = 0;
        }
        else
        {
            if (idle != 0)
                download.wait (10);
            ++idle;
        }

        // ChunkTransfer callbacks into writeAt and chunkWritten happen inside this call.
        int running = 0;
        if (const auto result = curl_multi_perform (multi.get(), &running); result != CURLM_OK)
        {
            work.error = httpError;
            log (juce::String ("Download failed: driving the transfers failed: ") + curl_multi_strerror (result));
            break;
        }

        // Timeouts, sync and the exchange come after perform, so they see the bytes written during
        // it.
        checkChunkTimeouts();
        syncPeriodically();
        exchangeWithDownload();
    }

    // Only a stop request or an error leaves transfers in flight here; each is logged as it is
    // forced off.
    if (isStopping() || work.error != noError)
        stopAllChunks (true);
    transfers.clear();

    const juce::ScopedLock sl (download.lock);
    // Cleared before finish resets the multi handle.
    download.wakeHandle = nullptr;
}

void TransferRun::finish()
{
    // The multi handle is destroyed before the file is closed.
    multi.reset();

    // Closed and synced before the end of the run is reported and saved; the
    // sync can take seconds, so not under the lock the views read through.
    const int closeError = file.close();
    // A close error is recorded only when nothing failed earlier, so the first cause is the one
    // reported.
    if (closeError != 0 && work.error == noError)
        failWrite (closeError);

    // Published after the close, so a failure at close time reaches the record.
    publish();
    {
        const juce::ScopedLock sl (download.lock);
        download.transferStarted = false;
        download.fileOpenByRun = false;
    }

    // Its bytes belong to another version of the file; the next run probes
    // the link again and must not find this one in the way.
    if (serverFileChanged)
    {
        // The deleted path is work's destination, which includes any move done during the run.
        juce::File (work.destination).deleteFile();
        download.fileChangedOnServer (wasRanged, lastStatus);
    }
}

//==============================================================================
void TransferRun::publish()
{
    const juce::ScopedLock sl (download.lock);
    auto& info = download.info.edit();
    info.chunks = work.chunks;
    info.length = work.length;
    info.chunkSize = work.chunkSize;
    info.canResume = work.canResume;
    info.error = work.error;
    info.httpErrorCode = work.httpErrorCode;
    // ORed in, so publish never clears a needsInfo that is already set on the record.
    info.needsInfo = info.needsInfo || work.needsInfo;
    download.syncedChunks = syncedChunks;

    // Rebuilt from the transfers still in flight, so it is empty once the loop has cleared them.
    download.runningChunks.clear();
    for (auto& t : transfers)
        download.runningChunks.push_back (t->getIndex());
}

void TransferRun::exchangeWithDownload()
{
    publish();

    bool movePending = false;
    {
        const juce::ScopedLock sl (download.lock);
        // Re-applied on every pass, so a rate the user changes takes effect during the run.
        download.downloadLimiter->setLimit (download.info.get().maxDownloadRate);
        retryHoldMs = download.retryHoldMs;
        syncIntervalMs = download.syncIntervalMs;
        // Only the flag is read under the lock; applyPendingMove takes the lock itself for its
        // reads, and the move runs outside it.
        movePending = download.pendingMovePath.isNotEmpty();
    }

    if (movePending)
        applyPendingMove();
}

void TransferRun::syncPeriodically()
{
    if (nowMs() - lastSyncTime < syncIntervalMs)
        return;

    auto written = work.chunks;   // taken before the sync: all of it is on disk after it
    // On success syncedChunks advances to the earlier copy; on failure it keeps its old value and
    // the run stops with the write error.
    const int error = file.sync();
    // Set after the sync, so the interval counts from when the sync ended, whether it worked or
    // not.
    lastSyncTime = nowMs();

    if (error != 0)
        failWrite (error);
    else
        syncedChunks = std::move (written);
}

//==============================================================================
bool TransferRun::isChunkRunning (int index) const
{
    return std::any_of (transfers.begin(), transfers.end(), [index] (auto& t) { return t->getIndex() == index; });
}

int TransferRun::nextChunkToStart() const
{
    // A cap that reads as 0 (or garbage) still allows one connection; a
    // server that refused more lowers it for the rest of the run.
    const auto cap = juce::jmin ((juce::int64) connectionCap,
                                 juce::jmax ((juce::int64) 1, getSettingInt64 ("max_connections_per_download")));
    if ((juce::int64) transfers.size() >= cap)
        return -1;

    // Open another connection only once a running one has been answered
    // with success.
    if (! transfers.empty()
         && std::none_of (transfers.begin(), transfers.end(), [] (auto& t) { return isHttpSuccess (t->getResponseCode()); }))
        return -1;

    // Picks the lowest-indexed chunk that is neither in flight nor complete.
    for (int j = 0; j < (int) work.chunks.size(); ++j)
        if (! isChunkRunning (j) && ! layout.isComplete (j, work.chunks[(size_t) j]))
            return j;

    return -1;
}

void TransferRun::startNewChunk()
{
    // lastChunkFailureTime 0 means no failure in this run. Example: retryHoldMs 30000 and a
    // failure 10 s ago means no new chunk yet.
    if (lastChunkFailureTime != 0 && nowMs() - lastChunkFailureTime < retryHoldMs)
        return;
    if (nowMs() < holdUntil)
        return;

    const int j = nextChunkToStart();
    if (j < 0)
        return;

    RequestSettings request;
    ChunkTransfer::Limiters limiters;
    {
        // Credentials, headers and limiters are read under the lock because the user may change
        // them while the run goes on.
        const juce::ScopedLock sl (download.lock);
        const auto& info = download.info.get();
        request.referer = info.referer;
        request.username = info.username;
        request.password = info.password;
        request.headers = info.headers;
        limiters = { download.downloadLimiter, download.queueLimiter, download.globalLimiter };
    }
    request.url = work.source;
    request.proxy = getProxyUrl();

    const bool ranged = layout.isRanged();
    // A ranged chunk resumes after its done bytes: start 2000000 with 500000 done requests from
    // 2500000 to layout.end (j). An unranged one starts again from 0.
    const auto done = ranged && j < (int) work.chunks.size() ? work.chunks[(size_t) j] : 0;
    auto t = std::make_unique<ChunkTransfer> (*this, j, ranged, done, layout.start (j) + done, layout.end (j));

    // A handle that cannot be restricted to HTTP(S) must not be used at all.
    if (! t->prepare (request, work.validator, limiters))
    {
        work.error = httpError;
        log ("Download failed: unable to set up the request (chunk=" + juce::String (j) + ")");
        return;
    }

    // An unranged transfer rewrites from byte 0, so its progress restarts at 0.
    if (! ranged && ! work.chunks.empty())
        work.chunks[0] = 0;

    log ("Starting new chunk (chunk=" + juce::String (j) + ")");

    // The labels follow the limiters' order: download, queue, global.
    const char* labels[] = { "Download Speed Limit", "Queue Speed Limit", "Global Speed Limit" };
    for (size_t i = 0; i < limiters.size(); ++i)
        if (limiters[i] != nullptr && limiters[i]->getLimit() > 0)
            log (juce::String (labels[i]) + " (" + formatSpeed (limiters[i]->getLimit()) + ")");

    // If the add fails, t is destroyed on return and never joins transfers.
    if (const auto result = curl_multi_add_handle (multi.get(), t->getHandle()); result != CURLM_OK)
    {
        work.error = httpError;
        log ("Download failed: unable to start a transfer (chunk=" + juce::String (j) + "): " + curl_multi_strerror (result));
        return;
    }
    transfers.push_back (std::move (t));
}

//==============================================================================
ChunkResponsePolicy::ReplyVerdict TransferRun::judgeReply (ChunkTransfer& t)
{
    using ChunkResponsePolicy::ReplyVerdict;

    auto reply = t.describeReply();
    // The reply is completed with what only the run knows: the file length and whether this is the
    // only transfer.
    reply.fileLength = work.length;
    reply.onlyTransfer = transfers.size() == 1;

    const auto verdict = ChunkResponsePolicy::judgeReply (reply);
    const auto index = juce::String (t.getIndex());

    switch (verdict)
    {
        case ReplyVerdict::fileChanged:
            // The loop acts on this on its next pass; wasRanged is passed on to
            // fileChangedOnServer in finish.
            serverFileChanged = true;
            wasRanged = t.isRanged();
            break;

        case ReplyVerdict::wrongRange:
            // Counted towards rangeRefusalsBeforeRestart, which processCompletedTransfers checks
            // after draining the finished transfers.
            ++rangeRefusals;
            log ("Chunk answered with the wrong range (chunk=" + index + ")");
            break;

        case ReplyVerdict::rangeIgnored:
            ++rangeRefusals;
            log ("Chunk failed: the server ignored the range (chunk=" + index + ")");
            break;

        case ReplyVerdict::acceptWithoutRanges:
            log ("The server ignored the range request, going on without ranges");
            // One chunk as long as the file. This transfer goes on as the only one, and the change
            // is published at once.
            setLayout (false, work.length, work.length);
            work.chunks.assign (1, 0);
            t.continueWithoutRanges (work.length);
            publish();
            break;

        case ReplyVerdict::pending:
        case ReplyVerdict::dropData:
        case ReplyVerdict::accept:
            break;
    }

    return verdict;
}

bool TransferRun::writeAt (const char* data, size_t n, juce::int64 offset)
{
    if (const int error = file.writeAt (data, n, offset); error != 0)
    {
        // The error is recorded in work, so shouldAbort turns true.
        failWrite (error);
        return false;
    }
    return true;
}

void TransferRun::chunkWritten (ChunkTransfer& t, juce::int64 n)
{
    const auto index = (size_t) t.getIndex();
    // An index beyond the list grows it with zeros.
    if (index >= work.chunks.size())
        work.chunks.resize (index + 1, 0);
    // Set to the chunk's total done bytes, not added to, so a repeated report cannot count bytes
    // twice.
    work.chunks[index] = t.getBytesDone();
    dataReceived = true;
    // Only this write's n bytes go to the speed.
    download.speed.addBytes (n);

    // One perform call may spend seconds in writes and throttling: the views
    // see each write, not only each loop pass.
    const juce::ScopedLock sl (download.lock);
    // If the layout changed since the last publish, the record's chunk list is a different size
    // and is left for the next publish.
    if (download.info.get().chunks.size() == work.chunks.size())
        download.info.edit().chunks[index] = work.chunks[index];
}

void TransferRun::failWrite (int error)
{
    work.error = RunDestination::errorFor (error);
    log ("Unable to write to " + work.destination + ": " + RunDestination::describe (error));
}

//==============================================================================
void TransferRun::removeTransfer (ChunkTransfer* t)
{
    // The handle is detached from the multi handle before erase destroys the ChunkTransfer that
    // owns it.
    if (multi != nullptr)
        curl_multi_remove_handle (multi.get(), t->getHandle());
    transfers.erase (std::remove_if (transfers.begin(), transfers.end(), [t] (auto& c) { return c.get() == t; }),
                     transfers.end());
}

void TransferRun::countFailure (int httpCode)
{
    // Starts the retryHoldMs hold that startNewChunk respects.
    lastChunkFailureTime = nowMs();

    // Progress by any transfer resets the counter in handleDone, so only failures in a row reach
    // maxAttemptsWithoutProgress.
    if (++attemptsWithoutProgress >= Download::maxAttemptsWithoutProgress)
    {
        work.error = httpError;
        work.httpErrorCode = httpCode;
        log ("Download failed after " + juce::String (Download::maxAttemptsWithoutProgress) + " attempts without progress");
    }
}

void TransferRun::restartWithoutRanges()
{
    log ("The server keeps ignoring ranges, starting again from byte 0 on one connection");
    stopAllChunks (false);
    setLayout (false, work.length, work.length);
    work.chunks.assign (1, 0);
    rangeRefusals = 0;
    // Cleared so the single connection can start on the next pass without the retry hold.
    lastChunkFailureTime = 0;
}

void TransferRun::processCompletedTransfers()
{
    if (transfers.empty() || multi == nullptr)
        return;

    int remaining = 0;
    // Drains every queued message; handleDone may record errors or holds for each.
    while (auto* message = curl_multi_info_read (multi.get(), &remaining))
    {
        if (message->msg != CURLMSG_DONE)
            continue;

        auto found = std::find_if (transfers.begin(), transfers.end(),
                                   [h = message->easy_handle] (auto& t) { return t->getHandle() == h; });
        if (found == transfers.end())
        {
            // A finished handle that belongs to no transfer is only detached from the multi
            // handle.
            curl_multi_remove_handle (multi.get(), message->easy_handle);
            continue;
        }

        auto* t = found->get();
        handleDone (*t, message->data.result);
        // Removed after handleDone, so handleDone still counts t among transfers: othersRunning
        // needs more than one.
        removeTransfer (t);
    }

    // Checked once after draining, and never over a recorded error.
    if (rangeRefusals >= ChunkResponsePolicy::rangeRefusalsBeforeRestart && work.error == noError)
        restartWithoutRanges();
}

void TransferRun::handleDone (ChunkTransfer& t, CURLcode result)
{
    using ChunkResponsePolicy::DoneVerdict;

    // A write failure ended the transfer; the error is recorded.
    if (work.error != noError)
        return;

    t.judgeIfPending();
    long code = 0;
    curl_easy_getinfo (t.getHandle(), CURLINFO_RESPONSE_CODE, &code);
    const auto index = juce::String (t.getIndex());
    // Kept for fileChangedOnServer, which finish calls if the file changed.
    lastStatus = (int) code;

    auto outcome = t.describeOutcome (result);
    // Judged from work's progress, not from what the transfer reports.
    outcome.chunkComplete = t.getIndex() < (int) work.chunks.size()
                             && layout.isComplete (t.getIndex(), work.chunks[(size_t) t.getIndex()]);
    outcome.fileLength = work.length;
    outcome.dataReceivedInRun = dataReceived;
    outcome.othersRunning = transfers.size() > 1;
    // The server's Retry-After, turned into milliseconds relative to the current wall-clock time.
    const auto retryAfter = ChunkResponsePolicy::retryAfterMs (t.getRetryAfter(), juce::Time::getCurrentTime());

    // A transfer that brought nothing did not finish a chunk.
    const auto logFinished = [&]
    {
        if (t.getBytesThisTransfer() > 0)
            log ("Chunk finished (chunk=" + index + ")");
    };

    switch (ChunkResponsePolicy::judgeOutcome (outcome))
    {
        case DoneVerdict::fileChanged:
            break;   // the loop starts again

        case DoneVerdict::refusedReply:
            countFailure ((int) code);
            break;

        case DoneVerdict::progress:
            logFinished();
            // Only a transfer that brought bytes resets the count; a short one resumes from its
            // first missing byte.
            if (t.getBytesThisTransfer() > 0)
                attemptsWithoutProgress = 0;   // a short one goes on from its first missing byte
            break;

        case DoneVerdict::noProgress:
            logFinished();
            countFailure ((int) code);
            break;

        case DoneVerdict::wholeFile:
            logFinished();
            attemptsWithoutProgress = 0;
            if (work.length <= 0)
            {
                // Now the length is known; an empty body is a complete empty file.
                const auto length = t.getBytesDone();
                // The received body fixes the file's size: 12345 bytes with no known length
                // truncate the file to 12345 and give a layout of that length.
                if (const int error = file.truncate (length); error != 0)
                    failWrite (error);
                if (length == 0)
                {
                    setLayout (true, 0, work.chunkSize);
                    // With length 0 there are no chunks left to start.
                    work.chunks.clear();
                }
                else
                {
                    setLayout (work.canResume, length, work.chunkSize);
                }
            }
            break;

        case DoneVerdict::cutShort:
            logFinished();
            // Cut short without ranges: nothing can be resumed.
            log ("Transfer ended before the end of the file, starting again (chunk=" + index + ")");
            // Progress goes back to one chunk at 0.
            work.chunks.assign (1, 0);
            countFailure ((int) code);
            break;

        case DoneVerdict::refused:
            work.error = httpError;
            work.httpErrorCode = (int) code;
            log ("Download failed with (http code=" + juce::String (code) + ")" + proxyLogNote (t.getProxy()));
            break;

        case DoneVerdict::overLimit:
        {
            // Counts the other transfers answered with success. Example: four in flight, this one
            // over the limit and two others with success gives a cap of 2.
            const auto working = (int) std::count_if (transfers.begin(), transfers.end(), [&t] (auto& other)
                                                       { return other.get() != &t && isHttpSuccess (other->getResponseCode()); });
            // Never below 1, so the run keeps one connection.
            connectionCap = juce::jmax (1, working);
            log (code <= 0 ? "Chunk failed (chunk=" + index + ")"
                           : "Chunk failed with HTTP code " + juce::String (code) + " (chunk=" + index + ")");
            log ("The server takes no more connections, going on with " + juce::String (connectionCap));
            // Only a positive Retry-After holds new chunks here.
            if (retryAfter > 0)
                holdUntil = nowMs() + retryAfter;
            break;
        }

        case DoneVerdict::serverBusy:
        {
            const auto waitMs = ChunkResponsePolicy::busyWaitMs (busyWaits, retryAfter);
            // A negative wait from busyWaitMs ends the run with an error.
            if (waitMs < 0)
            {
                work.error = httpError;
                work.httpErrorCode = (int) code;
                log ("The server stayed busy after " + juce::String (busyWaits) + " more attempts");
                log ("Download failed with (http code=" + juce::String (code) + ")");
                break;
            }
            // busyWaits counts the waits already spent and is passed to busyWaitMs on the next
            // busy answer.
            ++busyWaits;
            holdUntil = nowMs() + waitMs;
            log ("The server is busy (http code=" + juce::String (code) + "), asking again in "
                 + juce::String (waitMs / 1000.0, 1) + " s");
            break;
        }

        case DoneVerdict::chunkFailed:
            log (code <= 0 ? "Chunk failed (chunk=" + index + ")"
                           : "Chunk failed with HTTP code " + juce::String (code) + " (chunk=" + index + ")");
            if (! t.isRanged())
                work.chunks.assign (1, 0);
            countFailure ((int) code);
            if (retryAfter >= 0)
            {
                // This cancels the retry hold that countFailure just started, so holdUntil alone
                // decides when the next chunk starts.
                lastChunkFailureTime = 0;   // the server said how long
                holdUntil = nowMs() + retryAfter;
            }
            break;

        case DoneVerdict::failed:
            work.error = httpError;
            work.httpErrorCode = (int) code;
            log ((code <= 0 ? juce::String ("Download failed")
                            : "Download failed with (http code=" + juce::String (code) + ")")
                 + proxyLogNote (t.getProxy()));
            break;
    }
}

void TransferRun::checkChunkTimeouts()
{
    const auto now = nowMs();
    // Checked at most once a second.
    if (now - lastTimeoutCheckTime < 1000.0)
        return;

    lastTimeoutCheckTime = now;
    // Read from the settings on each check, so a changed timeout applies to transfers already in
    // flight.
    const double limitMs = getSettingInt ("data_timeout_seconds") * 1000.0;

    // Collected first because removeTransfer erases from transfers, which would break the loop
    // over them.
    std::vector<ChunkTransfer*> timedOut;
    for (auto& t : transfers)
        if (now - t->getLastDataTime() >= limitMs)
            timedOut.push_back (t.get());

    for (auto* t : timedOut)
    {
        log ("Chunk " + juce::String (t->getIndex()) + " has timed out, stopping");
        if (! t->isRanged())
            work.chunks.assign (1, 0);
        removeTransfer (t);
    }
}

void TransferRun::stopAllChunks (bool logEach)
{
    while (! transfers.empty())
    {
        // Takes transfers from the back until none are left.
        auto* t = transfers.back().get();
        if (logEach)
            log ("Stopping chunk by force (chunk=" + juce::String (t->getIndex()) + ")");
        removeTransfer (t);
    }
}

//==============================================================================
void TransferRun::applyPendingMove()
{
    juce::File current, target;
    {
        const juce::ScopedLock sl (download.lock);
        // The path is cleared under the lock, so each requested move is taken once.
        if (download.pendingMovePath.isEmpty())
            return;
        target = juce::File (download.pendingMovePath);
        download.pendingMovePath.clear();
        current = juce::File (download.info.get().destination);
    }

    // isStopping is handed to the move, so a stop request can end it.
    const auto result = file.move (current, target, [this] { return isStopping(); });
    if (result.moved)
    {
        // The new path goes into both work and the record, so finish and later runs use it.
        work.destination = target.getFullPathName();
        const juce::ScopedLock sl (download.lock);
        download.info.edit().destination = work.destination;
    }

    // Recorded whether or not the file moved.
    if (result.error != 0)
        failWrite (result.error);

    // Saved only after a successful move, and outside the lock.
    if (result.moved)
        download.save();
}
