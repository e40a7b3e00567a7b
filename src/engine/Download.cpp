#include "engine/Download.h"
#include "engine/FileNaming.h"
#include "engine/RequestOptions.h"
#include "engine/ResponseHeaders.h"
#include "platform/DesktopOpener.h"
#include "records/Settings.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr long bufferSize = 131072;

    double nowMs() noexcept  { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String newLogId()
    {
        return juce::Uuid().toString().substring (0, 5);
    }

    juce::String errorText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }
}

//==============================================================================
struct Download::ChunkTransfer
{
    Download* owner = nullptr;
    int index = 0;
    CurlEasyPtr handle;
    CurlSlistPtr headerList;
    juce::int64 bytesDone = 0;          // of this chunk, written
    juce::int64 requestStart = 0;       // file offset of the first byte asked for
    juce::int64 requestEnd = -1;        // last byte asked for, -1 open-ended
    juce::int64 bytesThisTransfer = 0;
    bool ranged = false;
    bool reachedEnd = false;            // stopped reading at the end of the chunk
    int responseCode = 0;
    Verdict verdict = Verdict::pending;
    juce::String contentRange;
    double lastDataTime = 0;
    std::shared_ptr<BandwidthLimiter> limiters[3];
};

//==============================================================================
Download::Download (const DownloadInfo& record)
    : juce::Thread ("QOR_Download: " + record.id),
      info (record),
      downloadLimiter (std::make_shared<BandwidthLimiter>()),
      logIdPrefix (newLogId()),
      probeLink (std::make_shared<ProbeLink>())
{
    probeLink->target = this;
    schedule.fromString (info.schedule);

    // A stored chunk table that does not fit the layout (an old or damaged
    // row) would make missing chunks look complete.
    DownloadInfo layout = info;
    layout.resetChunks();
    if (layout.chunks.size() != info.chunks.size())
        info.chunks = layout.chunks;
    speed.reset();
}

Download::~Download()
{
    {
        const juce::ScopedLock sl (probeLink->lock);
        probeLink->target = nullptr;   // a late probe answer is dropped
    }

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
    }
    startThread();
}

bool Download::stop (int timeoutMs)
{
    signalThreadShouldExit();
    notify();
    {
        const juce::ScopedLock sl (lock);
        if (multi != nullptr)
            curl_multi_wakeup (multi);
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
    return info;
}

bool Download::hasError() const
{
    const juce::ScopedLock sl (lock);
    return info.error != noError;
}

bool Download::isFinished() const
{
    const juce::ScopedLock sl (lock);

    if (info.error != noError || info.paused)
        return false;

    // With nothing running the connection cap does not matter, so this is
    // cheap enough to be asked for thousands of downloads per view refresh.
    if (! chunks.empty())
        return false;

    for (int j = 0; j < (int) info.chunks.size(); ++j)
        if (! isChunkComplete (j))
            return false;

    if (info.canResume && info.length != -1)
        return true;

    // Without ranges a run starts from byte 0, so the bytes written are
    // all-or-nothing: finished only when they reach the (known) length.
    return info.length > 0 && info.getDownloadedBytes() >= info.length;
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
    info.schedule = text;
    schedule.fromString (text);
}

void Download::setInfo (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    info = record;
    if (! isScheduleEnabled (info.schedule))
        info.schedule = {};
    schedule.fromString (info.schedule);
}

bool Download::reset()
{
    DownloadInfo copy;
    {
        const juce::ScopedLock sl (lock);
        if (isThreadRunning())
            return false;

        info.resetChunks();
        info.error = noError;
        info.httpErrorCode = 0;
        info.needsInfo = true;
        ++probeSerial;   // an answer still out is for the old state

        const juce::File destination (info.destination);
        if (info.destination.isNotEmpty() && destination.existsAsFile() && ! DestinationFile::isReadOnlyFile (destination))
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
        info.paused = true;
        resetNeeded = ! info.canResume;
    }
    if (resetNeeded)
        reset();
}

void Download::resume()
{
    const juce::ScopedLock sl (lock);
    info.paused = false;
}

bool Download::isPaused() const
{
    const juce::ScopedLock sl (lock);
    return info.paused;
}

bool Download::needsInfo() const
{
    const juce::ScopedLock sl (lock);
    return info.needsInfo;
}

juce::String Download::getId() const
{
    const juce::ScopedLock sl (lock);
    return info.id;
}

int Download::getQueueId() const
{
    const juce::ScopedLock sl (lock);
    return info.queueId;
}

void Download::updateEditableFields (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    info.referer = record.referer;
    info.username = record.username;
    info.password = record.password;
    info.headers = record.headers;
    info.maxDownloadRate = record.maxDownloadRate;
    info.queueId = record.queueId;
    info.schedule = isScheduleEnabled (record.schedule) ? record.schedule : juce::String();
    schedule.fromString (info.schedule);
}

void Download::setSourceAndDestination (const juce::String& source, const juce::String& destination)
{
    const juce::ScopedLock sl (lock);
    info.source = source;
    info.original = source;
    info.destination = destination;
    ++probeSerial;   // an answer still out is for the old link
}

void Download::clearError()
{
    const juce::ScopedLock sl (lock);
    info.error = noError;
    info.httpErrorCode = 0;
}

void Download::setMaxDownloadRate (int rate)
{
    const juce::ScopedLock sl (lock);
    info.maxDownloadRate = rate;
}

void Download::setQueueId (int queueId)
{
    const juce::ScopedLock sl (lock);
    info.queueId = queueId;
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

void Download::moveTo (const juce::String& path)
{
    bool saved = false;
    {
        const juce::ScopedLock sl (lock);
        const juce::File current (info.destination);
        auto target = juce::File (path);
        if (target.isDirectory())
            target = target.getChildFile (current.getFileName());

        if (isThreadRunning() && fileOpenByRun)
        {
            pendingMovePath = target.getFullPathName();
            return;
        }

        if (info.destination.isEmpty() || ! current.exists())
        {
            // Nothing written yet: the record may point at the new path, but
            // never at a file that is somebody else's.
            if (target.exists())
            {
                log ("Unable to move to " + target.getFullPathName() + ": a file of that name exists");
                return;
            }
            info.destination = target.getFullPathName();
            saved = true;
        }
        else if (const int error = DestinationFile::moveWithoutReplacing (current, target); error == 0)
        {
            info.destination = target.getFullPathName();
            saved = true;
        }
        else
        {
            log ("Unable to move " + current.getFullPathName() + " to " + target.getFullPathName() + ": " + errorText (error));
        }
    }
    if (saved)
        save();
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
    return std::any_of (chunks.begin(), chunks.end(), [index] (auto& c) { return c->index == index; });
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
        copy = info;
    }
    if (f)
        f (copy);
}

void Download::notifyFinished()
{
    const juce::ScopedLock sl (lock);
    const auto toTell = listeners;
    for (auto* l : toTell)
        l->downloadThreadFinished (*this);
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
    r.resetChunks();
    return r;
}

void Download::requestSpecIfIdle()
{
    const juce::ScopedLock sl (lock);

    // One probe at a time: a new request waits until the answer of one still
    // out has come back (and, if stale, been dropped).
    if (probeInFlight)
        return;

    probeInFlight = true;
    const auto serial = ++probeSerial;
    inFlightSerial = serial;
    auto link = probeLink;

    DownloadSpecJob::submit (std::make_unique<DownloadSpecJob> (
        info.source, info.username, info.password, info.referer, info.headers,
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

    if (serial != probeSerial || transferStarted || ! info.needsInfo)
    {
        log ("Dropping a late link probe answer");
        return;
    }

    if (! isHttpSuccess (spec.httpCode))
    {
        log ("Unable to load download info, exiting");
        info.error = httpError;
        info.httpErrorCode = spec.httpCode;
        return;
    }

    const auto fresh = fromSpecInfo (spec, info.destination, info.queueId);
    info.source = fresh.source;
    info.original = fresh.original;
    info.length = fresh.length;
    info.chunkSize = fresh.chunkSize;
    info.canResume = fresh.canResume;
    info.chunks = fresh.chunks;
    info.username = fresh.username;
    info.password = fresh.password;
    info.needsInfo = false;
    info.error = noError;
    info.httpErrorCode = 0;

    const auto name = spec.fileName.isNotEmpty() ? spec.fileName
                                                 : suggestFileName (juce::URL (info.source), spec.contentType);
    const juce::File old (info.destination);
    const auto folder = old.isDirectory() ? old : old.getParentDirectory();

    releaseReservedPath (info.destination);
    info.destination = uniqueFilePath (name, folder, true);
    log ("Received download information, starting download");
}

//==============================================================================
void Download::run()
{
    {
        const juce::ScopedLock sl (lock);
        dataReceived = false;
        transferStarted = false;
        serverFileChanged = false;
        lastChunkFailureTime = 0;
        lastTimeoutCheckTime = nowMs();
        attemptsWithoutProgress = 0;
        rangeIgnoredCount = 0;
        lastFailureCode = 0;
    }
    speed.reset();

    log ("Starting download " + getInfo().source);

    if (needsInfo())
    {
        log ("Requesting info for " + getInfo().source);

        for (;;)
        {
            requestSpecIfIdle();
            {
                const juce::ScopedLock sl (lock);
                if (! info.needsInfo || info.error != noError)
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
        notifyFinished();
        return;
    }

    if (prepareDestination())
        transferLoop();

    // Closed and synced before the end of the run is reported and saved; the
    // sync can take seconds, so not under the lock the views read through.
    const int closeError = file.close();
    bool changedOnServer = false;
    juce::File ownFile;
    {
        const juce::ScopedLock sl (lock);
        transferStarted = false;
        fileOpenByRun = false;
        if (closeError != 0 && info.error == noError)
            failWrite (closeError);
        changedOnServer = serverFileChanged;
        ownFile = juce::File (info.destination);
    }

    // Its bytes belong to another version of the file; the next run probes
    // the link again and must not find this one in the way.
    if (changedOnServer)
        ownFile.deleteFile();

    handlePendingMove();

    const auto record = getInfo();
    log (record.error != noError ? "Failed to download " + record.destination
                                 : "Finished downloading " + record.destination);
    notifyFinished();
}

bool Download::prepareDestination()
{
    DownloadInfo record;
    {
        const juce::ScopedLock sl (lock);
        transferStarted = true;
        record = info;
    }

    const juce::File destination (record.destination);
    destination.getParentDirectory().createDirectory();

    const auto fail = [this] (int error)
    {
        const juce::ScopedLock sl (lock);
        info.error = error;
        return false;
    };

    // Space a resumed file already holds counts as available: the first run
    // reserved the whole length.
    if (record.length > 0
         && destination.getBytesFreeOnVolume() + DestinationFile::allocatedBytes (destination) < record.length)
        return fail (insufficientDiskSpace);

    if (DestinationFile::isReadOnlyFile (destination))
        return fail (cantWriteToDestination);

    // Opened and locked before anything is cut, so a second writer of the
    // same path fails instead of unlinking the first one's file.
    const int openError = file.open (destination);
    releaseReservedPath (record.destination);   // the file exists now, or never will

    if (openError != 0)
    {
        log ("Unable to open " + destination.getFullPathName() + ": " + errorText (openError));
        return fail (DestinationFile::isNoSpace (openError) ? insufficientDiskSpace : cantWriteToDestination);
    }

    {
        const juce::ScopedLock sl (lock);
        fileOpenByRun = true;
    }

    const bool ranged = record.canResume && record.length != -1;
    bool resetProgress = ! ranged;

    if (ranged)
    {
        // The record's progress is only worth keeping while the file still
        // holds those bytes.
        juce::int64 needed = 0;
        for (size_t j = 0; j < record.chunks.size(); ++j)
            if (record.chunks[j] > 0)
                needed = juce::jmax (needed, chunkStartOf (record, (int) j) + record.chunks[j]);

        if (file.getSize() < needed)
        {
            log ("The destination is shorter than the saved progress, starting again");
            resetProgress = true;
        }
    }

    // Without ranges every run writes from byte 0; a longer old file would
    // keep a stale tail.
    const auto keep = ranged ? juce::jmax ((juce::int64) 0, record.length) : 0;
    if (file.getSize() > keep)
        if (const int error = file.truncate (keep); error != 0)
        {
            log ("Unable to truncate " + destination.getFullPathName() + ": " + errorText (error));
            return fail (cantWriteToDestination);
        }

    {
        const juce::ScopedLock sl (lock);
        if (resetProgress)
            info.resetChunks();
        syncedChunks = info.chunks;   // what the file held when the run began
        lastSyncTime = juce::Time::getMillisecondCounterHiRes();
    }

    // Reserve the space on a fresh start; a file already that long (a resume)
    // keeps the blocks it has.
    if (record.length > 0 && file.getSize() < record.length)
    {
        if (const int error = file.allocate (record.length); error != 0)
        {
            log ("Unable to reserve space for " + destination.getFullPathName() + ": " + errorText (error));
            return fail (DestinationFile::isNoSpace (error) ? insufficientDiskSpace : cantWriteToDestination);
        }
    }

    return true;
}

void Download::transferLoop()
{
    CurlMultiPtr multiHandle (curl_multi_init());
    if (multiHandle == nullptr)
    {
        const juce::ScopedLock sl (lock);
        info.error = httpError;
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        multi = multiHandle.get();
    }

    int idle = 0;

    while (! isFinished())
    {
        if (hasError() || threadShouldExit())
            break;

        processCompletedTransfers();
        if (hasError())
            break;

        {
            const juce::ScopedLock sl (lock);
            if (serverFileChanged)
            {
                log ("The file on the server has changed, starting again");
                stopAllChunks (false);
                info.resetChunks();
                info.needsInfo = true;
                break;
            }
        }

        startNewChunk();

        int active = 0;
        curl_multi_wait (multiHandle.get(), nullptr, 0, 100, &active);
        if (active > 0)
        {
            idle = 0;
        }
        else
        {
            if (idle != 0)
                wait (10);
            ++idle;
        }

        int running = 0;
        curl_multi_perform (multiHandle.get(), &running);

        checkChunkTimeouts();
        syncPeriodically();

        {
            const juce::ScopedLock sl (lock);
            downloadLimiter->setLimit (info.maxDownloadRate);
        }
        handlePendingMove();
    }

    const juce::ScopedLock sl (lock);
    if (threadShouldExit() || info.error != noError)
        stopAllChunks (true);
    chunks.clear();
    multi = nullptr;
}

//==============================================================================
void Download::syncPeriodically()
{
    std::vector<juce::int64> written;
    {
        const juce::ScopedLock sl (lock);
        if (juce::Time::getMillisecondCounterHiRes() - lastSyncTime < syncIntervalMs)
            return;
        written = info.chunks;   // taken before the sync: all of it is on disk after it
    }

    const int error = file.sync();

    const juce::ScopedLock sl (lock);
    lastSyncTime = juce::Time::getMillisecondCounterHiRes();
    if (error != 0)
        failWrite (error);
    else
        syncedChunks = std::move (written);
}

DownloadInfo Download::getInfoForSave() const
{
    const juce::ScopedLock sl (lock);
    auto record = info;

    // While the run holds the file, only progress that has reached the disk
    // is stored: after a power cut the file's preallocated length could not
    // tell unsynced zeros from data.
    if (fileOpenByRun && syncedChunks.size() == record.chunks.size())
        record.chunks = syncedChunks;
    return record;
}

juce::int64 Download::chunkStartOf (const DownloadInfo& record, int index)
{
    if (! record.canResume || record.length == -1 || record.chunkSize <= 0)
        return 0;
    return (juce::int64) index * record.chunkSize;
}

juce::int64 Download::chunkStart (int index) const
{
    return chunkStartOf (info, index);
}

juce::int64 Download::chunkEnd (int index) const
{
    if (! info.canResume || info.length == -1 || info.chunkSize <= 0)
        return info.length > 0 ? info.length - 1 : -1;
    return juce::jmin (((juce::int64) index + 1) * info.chunkSize - 1, info.length - 1);
}

bool Download::isChunkComplete (int index) const
{
    const auto done = info.chunks[(size_t) index];

    if (! info.canResume || info.length == -1)
        return done > 0;

    return done >= chunkEnd (index) - chunkStart (index) + 1;
}

int Download::nextChunkToStart() const
{
    const juce::ScopedLock sl (lock);

    // A cap that reads as 0 (or garbage) still allows one connection.
    const auto cap = juce::jmax ((juce::int64) 1, getSettingInt64 ("max_connections_per_download"));
    if ((juce::int64) chunks.size() >= cap)
        return -1;

    // Open another connection only once a running one has been answered
    // with success.
    if (! chunks.empty()
         && std::none_of (chunks.begin(), chunks.end(), [] (auto& c) { return isHttpSuccess (c->responseCode); }))
        return -1;

    for (int j = 0; j < (int) info.chunks.size(); ++j)
        if (! isChunkRunning (j) && ! isChunkComplete (j))
            return j;

    return -1;
}

void Download::startNewChunk()
{
    const juce::ScopedLock sl (lock);

    if (lastChunkFailureTime != 0 && nowMs() - lastChunkFailureTime < retryHoldMs)
        return;

    const int j = nextChunkToStart();
    if (j < 0 || multi == nullptr)
        return;

    auto t = std::make_unique<ChunkTransfer>();
    t->owner = this;
    t->index = j;
    t->handle.reset (curl_easy_init());
    if (t->handle == nullptr)
        return;

    auto* h = t->handle.get();
    applySafeDefaults (h);

    if (curl_easy_setopt (h, CURLOPT_BUFFERSIZE, bufferSize) != CURLE_OK)
        log ("Unable to set buffer size to 128k");

    curl_easy_setopt (h, CURLOPT_URL, info.source.toRawUTF8());
    curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt (h, CURLOPT_HTTPGET, 1L);
    // Separate connections are the point: no HTTP/2 multiplexing onto one.
    curl_easy_setopt (h, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1);

    if (const auto proxy = getProxyUrl(); proxy.isNotEmpty())
    {
        curl_easy_setopt (h, CURLOPT_PROXY, proxy.toRawUTF8());
        if (const auto credentials = getProxyCredentials(); credentials.isNotEmpty())
            curl_easy_setopt (h, CURLOPT_PROXYUSERPWD, credentials.toRawUTF8());
    }

    if (info.referer.isNotEmpty())
        curl_easy_setopt (h, CURLOPT_REFERER, info.referer.toRawUTF8());

    if (info.username.isNotEmpty())
        curl_easy_setopt (h, CURLOPT_USERPWD, (info.username + ":" + info.password).toRawUTF8());

    t->headerList = applyRequestHeaders (info.headers, h);

    t->ranged = info.canResume && info.length != -1;
    t->bytesDone = t->ranged && j < (int) info.chunks.size() ? info.chunks[(size_t) j] : 0;
    t->requestStart = chunkStart (j) + t->bytesDone;
    t->requestEnd = chunkEnd (j);

    if (! t->ranged && ! info.chunks.empty())
        info.chunks[0] = 0;

    if (t->ranged)
    {
        const auto range = juce::String (t->requestStart) + "-" + juce::String (t->requestEnd);
        curl_easy_setopt (h, CURLOPT_RANGE, range.toRawUTF8());
    }

    curl_easy_setopt (h, CURLOPT_HEADERFUNCTION, onChunkHeader);
    curl_easy_setopt (h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, onChunkData);
    curl_easy_setopt (h, CURLOPT_WRITEDATA, t.get());

    t->lastDataTime = nowMs();
    t->limiters[0] = downloadLimiter;
    t->limiters[1] = queueLimiter;
    t->limiters[2] = globalLimiter;

    log ("Starting new chunk (chunk=" + juce::String (j) + ")");

    const char* labels[] = { "Download Speed Limit", "Queue Speed Limit", "Global Speed Limit" };
    for (int i = 0; i < 3; ++i)
        if (t->limiters[i] != nullptr && t->limiters[i]->getLimit() > 0)
            log (juce::String (labels[i]) + " (" + formatSpeed (t->limiters[i]->getLimit()) + ")");

    curl_multi_add_handle (multi, h);
    chunks.push_back (std::move (t));
}

size_t Download::onChunkHeader (char* data, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<ChunkTransfer*> (userData);
    const auto n = size * count;

    // Only Content-Range matters here; longer lines cannot be one.
    if (n >= 5 && std::memcmp (data, "HTTP/", 5) == 0)
    {
        t.contentRange.clear();
    }
    else if (n < 256)
    {
        const auto line = juce::String::fromUTF8 (data, (int) n);
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Content-Range"))
            t.contentRange = line.fromFirstOccurrenceOf (":", false, false).trim();
    }

    return n;
}

Download::Verdict Download::judgeResponse (ChunkTransfer& t)
{
    if (! isHttpSuccess (t.responseCode))
        return Verdict::dropData;

    // Without ranges the body is the whole file: one of another length is
    // another file, and clipping it at the old length would be "finished".
    curl_off_t bodyLength = -1;
    curl_easy_getinfo (t.handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &bodyLength);
    const bool lengthChanged = info.length >= 0 && bodyLength >= 0 && (juce::int64) bodyLength != info.length;

    if (! t.ranged)
    {
        if (lengthChanged)
        {
            serverFileChanged = true;
            return Verdict::rejected;
        }
        return Verdict::accepted;
    }

    const auto range = ResponseHeaders::parseContentRange (t.contentRange);

    if (t.responseCode == 206)
    {
        if (range.valid && range.first == t.requestStart && range.last <= t.requestEnd)
        {
            if (range.total >= 0 && range.total != info.length)
            {
                serverFileChanged = true;
                return Verdict::rejected;
            }
            return Verdict::accepted;
        }

        // A range other than the one asked for (often open-ended) cannot be
        // written at this chunk's offset; a server that keeps doing it is
        // treated like one that ignores ranges.
        ++rangeIgnoredCount;
        log ("Chunk answered with the wrong range (chunk=" + juce::String (t.index) + ")");
        return Verdict::rejected;
    }

    // The whole body from byte 0 to a ranged request: usable only when this is
    // the one transfer and it asked from byte 0; the download goes on without
    // ranges. Written at a chunk's offset it would corrupt the file.
    if (t.requestStart == 0 && chunks.size() == 1)
    {
        if (lengthChanged)
        {
            serverFileChanged = true;
            return Verdict::rejected;
        }

        log ("The server ignored the range request, going on without ranges");
        info.canResume = false;
        info.chunkSize = info.length;
        info.chunks.assign (1, 0);
        t.index = 0;
        t.ranged = false;
        t.bytesDone = 0;
        t.requestEnd = info.length > 0 ? info.length - 1 : -1;
        return Verdict::accepted;
    }

    ++rangeIgnoredCount;
    log ("Chunk failed: the server ignored the range (chunk=" + juce::String (t.index) + ")");
    return Verdict::rejected;
}

void Download::failWrite (int error)
{
    info.error = DestinationFile::isNoSpace (error) ? insufficientDiskSpace : cantWriteToDestination;
    log ("Unable to write to " + info.destination + ": " + errorText (error));
}

size_t Download::onChunkData (char* data, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<ChunkTransfer*> (userData);
    auto& d = *t.owner;
    const auto n = size * count;
    juce::int64 position = 0, toWrite = 0;

    {
        const juce::ScopedLock sl (d.lock);

        if (t.verdict == Verdict::pending)
        {
            long code = 0;
            curl_easy_getinfo (t.handle.get(), CURLINFO_RESPONSE_CODE, &code);
            t.responseCode = (int) code;
            if (code != 0)
                d.log ("Received response code for chunk (chunk=" + juce::String (t.index) + ", code=" + juce::String (code) + ")");
            t.verdict = d.judgeResponse (t);
        }

        if (t.verdict == Verdict::dropData)
            return n;
        if (t.verdict == Verdict::rejected || d.info.error != noError)
            return 0;   // ends this transfer

        position = t.requestStart + t.bytesThisTransfer;
        toWrite = (juce::int64) n;
        if (t.requestEnd >= 0)
            toWrite = juce::jmin (toWrite, t.requestEnd - position + 1);
    }

    if (toWrite > 0)
    {
        // Only the download thread writes, so the file is not locked here.
        if (const int error = d.file.writeAt (data, (size_t) toWrite, position); error != 0)
        {
            const juce::ScopedLock sl (d.lock);
            d.failWrite (error);
            return 0;
        }

        // Progress only counts bytes that reached the file.
        const juce::ScopedLock sl (d.lock);
        t.bytesDone += toWrite;
        t.bytesThisTransfer += toWrite;
        if ((size_t) t.index >= d.info.chunks.size())
            d.info.chunks.resize ((size_t) t.index + 1, 0);
        d.info.chunks[(size_t) t.index] = t.bytesDone;
        d.dataReceived = true;
    }

    t.lastDataTime = nowMs();
    d.speed.addBytes (juce::jmax ((juce::int64) 0, toWrite));

    if (toWrite < (juce::int64) n)
    {
        // The server sent past the end of the chunk; what was asked for is in.
        t.reachedEnd = true;
        return 0;
    }

    if (d.threadShouldExit())
        return n;

    for (auto& limiter : t.limiters)
        if (limiter != nullptr)
            limiter->throttle ((juce::int64) n);

    return n;
}

void Download::removeTransfer (ChunkTransfer* t)
{
    if (multi != nullptr)
        curl_multi_remove_handle (multi, t->handle.get());
    chunks.erase (std::remove_if (chunks.begin(), chunks.end(), [t] (auto& c) { return c.get() == t; }), chunks.end());
}

void Download::countFailure (int httpCode)
{
    lastChunkFailureTime = nowMs();
    lastFailureCode = httpCode;

    if (++attemptsWithoutProgress >= maxAttemptsWithoutProgress)
    {
        info.error = httpError;
        info.httpErrorCode = httpCode;
        log ("Download failed after " + juce::String (maxAttemptsWithoutProgress) + " attempts without progress");
    }
}

void Download::restartWithoutRanges()
{
    log ("The server keeps ignoring ranges, starting again from byte 0 on one connection");
    stopAllChunks (false);
    info.canResume = false;
    info.chunkSize = info.length;
    info.chunks.assign (1, 0);
    rangeIgnoredCount = 0;
    lastChunkFailureTime = 0;
}

void Download::processCompletedTransfers()
{
    const juce::ScopedLock sl (lock);
    if (chunks.empty() || multi == nullptr)
        return;

    int remaining = 0;
    while (auto* message = curl_multi_info_read (multi, &remaining))
    {
        if (message->msg != CURLMSG_DONE)
            continue;

        auto found = std::find_if (chunks.begin(), chunks.end(),
                                   [h = message->easy_handle] (auto& c) { return c->handle.get() == h; });
        if (found == chunks.end())
        {
            curl_multi_remove_handle (multi, message->easy_handle);
            continue;
        }

        auto* t = found->get();
        const auto result = message->data.result;
        long code = 0;
        curl_easy_getinfo (t->handle.get(), CURLINFO_RESPONSE_CODE, &code);
        const auto index = juce::String (t->index);

        if (info.error != noError)
        {
            // A write failure ended the transfer; the error is recorded.
        }
        else if (t->verdict == Verdict::rejected)
        {
            if (! serverFileChanged)
                countFailure ((int) code);
        }
        else if (isHttpSuccess ((int) code))
        {
            log ("Chunk finished (chunk=" + index + ")");

            if (t->ranged)
            {
                if (t->bytesThisTransfer > 0)
                    attemptsWithoutProgress = 0;   // a short one goes on from its first missing byte
                else if (! isChunkComplete (t->index))
                    countFailure ((int) code);
            }
            else if ((result == CURLE_OK || t->reachedEnd) && (info.length < 0 || t->bytesDone >= info.length))
            {
                attemptsWithoutProgress = 0;
                if (info.length <= 0)
                {
                    // Now the length is known; an empty body is a complete empty file.
                    info.length = t->bytesDone;
                    if (const int error = file.truncate (info.length); error != 0)
                        failWrite (error);
                    if (info.length == 0)
                    {
                        info.canResume = true;
                        info.chunks.clear();
                    }
                }
            }
            else
            {
                // Cut short without ranges: nothing can be resumed.
                log ("Transfer ended before the end of the file, starting again (chunk=" + index + ")");
                info.chunks.assign (1, 0);
                countFailure ((int) code);
            }
        }
        else if (code >= 400 && code < 500 && code != 408 && code != 429)
        {
            // The server refuses this request; asking again will not help.
            info.error = httpError;
            info.httpErrorCode = (int) code;
            log ("Download failed with (http code=" + juce::String (code) + ")");
        }
        else if (dataReceived)
        {
            log (code <= 0 ? "Chunk failed (chunk=" + index + ")"
                           : "Chunk failed with HTTP code " + juce::String (code) + " (chunk=" + index + ")");
            if (! t->ranged)
                info.chunks.assign (1, 0);
            countFailure ((int) code);
        }
        else
        {
            info.error = httpError;
            info.httpErrorCode = (int) code;
            log (code <= 0 ? juce::String ("Download failed")
                           : "Download failed with (http code=" + juce::String (code) + ")");
        }

        removeTransfer (t);
    }

    if (rangeIgnoredCount >= 2 && info.error == noError)
        restartWithoutRanges();
}

void Download::checkChunkTimeouts()
{
    const juce::ScopedLock sl (lock);
    const auto now = nowMs();
    if (now - lastTimeoutCheckTime < 1000.0)
        return;

    lastTimeoutCheckTime = now;
    const double limitMs = getSettingInt ("data_timeout_seconds") * 1000.0;

    std::vector<ChunkTransfer*> timedOut;
    for (auto& c : chunks)
        if (now - c->lastDataTime >= limitMs)
            timedOut.push_back (c.get());

    for (auto* t : timedOut)
    {
        log ("Chunk " + juce::String (t->index) + " has timed out, stopping");
        if (! t->ranged)
            info.chunks.assign (1, 0);
        removeTransfer (t);
    }
}

void Download::stopAllChunks (bool logEach)
{
    while (! chunks.empty())
    {
        auto* t = chunks.back().get();
        if (logEach)
            log ("Stopping chunk by force (chunk=" + juce::String (t->index) + ")");
        removeTransfer (t);
    }
}

void Download::handlePendingMove()
{
    juce::File current, target;
    {
        const juce::ScopedLock sl (lock);
        if (pendingMovePath.isEmpty())
            return;
        target = juce::File (pendingMovePath);
        pendingMovePath.clear();
        current = juce::File (info.destination);
    }

    // Only this thread touches the file, so the slow parts (sync, rename)
    // run without the lock.
    const bool wasOpen = file.isOpen();
    if (const int error = file.close(); error != 0)
    {
        const juce::ScopedLock sl (lock);
        failWrite (error);
        return;
    }

    bool moved = false;
    if (! current.exists())
        moved = ! target.exists();   // never point at somebody else's file
    else if (const int error = DestinationFile::moveWithoutReplacing (current, target); error == 0)
        moved = true;
    else
        log ("Unable to move " + current.getFullPathName() + " to " + target.getFullPathName() + ": " + errorText (error));

    if (! moved && ! current.exists())
        log ("Unable to move to " + target.getFullPathName() + ": a file of that name exists");

    const auto path = moved ? target : current;
    const int openError = wasOpen ? file.open (path) : 0;

    {
        const juce::ScopedLock sl (lock);
        if (moved)
            info.destination = path.getFullPathName();
        if (openError != 0)
            failWrite (openError);
    }

    if (moved)
        save();
}
