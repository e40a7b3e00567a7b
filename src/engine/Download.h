#pragma once

#include "engine/BandwidthLimiter.h"
#include "engine/CurlHandles.h"
#include "engine/DownloadSpecJob.h"
#include "engine/FileMoveJob.h"
#include "engine/SchedulingPass.h"
#include "engine/SpeedSampler.h"
#include "platform/DestinationFile.h"
#include "records/DownloadInfo.h"
#include "records/Scheduler.h"

#include <functional>
#include <memory>
#include <vector>

class TransferRun;

/** The run-time object of one download and its thread ("QOR_Download: " + id).
    One run of the thread is one transfer attempt: probe the link when needed,
    then fetch the chunks of the file over up to max_connections_per_download
    connections through one libcurl multi handle, writing each at its offset.

    Every member may be called from any thread; the record is guarded by the
    download's lock, which is taken after the Manager's lock and before the
    Storage lock. The thread is never killed: stop() asks and waits. */
class Download  : private juce::Thread
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** Called on the download thread, under the download's lock, at the
            end of every run, after the destination has been closed. */
        virtual void downloadThreadFinished (Download&) = 0;
    };

    using SaveFunction = std::function<void (const DownloadInfo&)>;

    explicit Download (const DownloadInfo& info);
    ~Download() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** The queue's and the global limiter, shared with the Manager; running
        transfers keep the ones they started with alive. Either may be null. */
    void setQueueLimiter (std::shared_ptr<BandwidthLimiter>);
    void setGlobalLimiter (std::shared_ptr<BandwidthLimiter>);

    /** How the record is saved after the probe, a move or a reset. */
    void setSaveFunction (SaveFunction);

    void start();
    /** Asks the thread to stop, wakes it and waits up to timeoutMs. Returns
        true when the thread has ended; never kills it. */
    bool stop (int timeoutMs = 3000);
    bool isRunning() const;

    DownloadInfo getInfo() const;

    /** Everything a display state or a scheduling pass needs, under one
        lock: the status with the own schedule tested at `now`, and, unless
        copyRevision already holds the record's revision, a copy of the record
        into `copy` (copyRevision then takes the revision). A revision is
        never reused, by this or any other download, so a copy kept with its
        revision is the record for as long as the revision stays the same. */
    SchedulingPass::DownloadStatus observe (Scheduler::LocalTime now, DownloadInfo* copy = nullptr,
                                            juce::uint64* copyRevision = nullptr) const;
    /** The record as it is safe to store: while a run writes, the chunk
        progress is the part last synced to disk (30 s old at most). */
    DownloadInfo getInfoForSave() const;
    static constexpr double defaultSyncIntervalMs = 30000.0;
    bool hasError() const;
    bool isFinished() const;
    double getAverageSpeed() const;
    bool scheduleBlocks() const;
    void setSchedule (const juce::String& scheduleText);
    void setInfo (const DownloadInfo&);
    /** Back to the start: nothing while the thread runs. Returns whether it reset. */
    bool reset();
    void pause();
    void resume();
    bool isPaused() const;
    bool needsInfo() const;
    juce::String getId() const;
    int getQueueId() const;

    /** Takes what the user may change while the download runs: referer,
        credentials, headers, speed limit, schedule and queue. Progress,
        length, chunks and destination stay as they are. */
    void updateEditableFields (const DownloadInfo&);

    /** A new link and destination, for the next run (after a reset). */
    void setSourceAndDestination (const juce::String& source, const juce::String& destination);
    void clearError();

    /** A run ended because the server's file is another one now. The fifth
        time in a row fails the download (error 3); from the second, a
        download with ranges goes on without them. */
    void fileChangedOnServer (bool wasRanged, int httpCode);
    void setMaxDownloadRate (int bytesPerSecond);
    void setQueueId (int queueId);

    /** Moves the destination to a folder (keeping the name) or a full path,
        never replacing an existing file. From start() until the run ends the
        move is done by the download's thread, with the file closed: at the
        end of its next loop pass, before it opens the file, or at its end.
        Otherwise it is done on a thread of its own (FileMoveJob) and this
        returns at once; the record takes the new path, and is saved, only
        once the file is there. False when refused: a move of that kind is
        still going on (logged). */
    bool moveTo (const juce::String& path);
    /** A move of the idle download's file is going on: it must not start,
        be reset or be deleted meanwhile. */
    bool isMoving() const;
    /** Asks such a move to end; the source stays whole (logged). */
    void stopMove();
    /** True when no such move goes on any more within timeoutMs (-1: no limit). */
    bool waitForMove (int timeoutMs);
    /** Test hook: called on the move's thread before each block it copies. */
    void setCopyHook (std::function<void()>);
    void execute() const;
    bool destinationExists() const;
    void revealDestination() const;

    bool isChunkRunning (int index) const;
    juce::String getLogId() const;
    void log (const juce::String& text) const;

    /** The probe's answer for request number serial; answers of older requests
        and answers that arrive after the transfer began are dropped. */
    void onSpecReceived (const DownloadSpecInfo& spec, juce::uint64 serial);

    /** How long new chunks are held back after a chunk failure (ms). */
    void setRetryHoldMs (int ms);

    /** How often a run syncs the file and so what getInfoForSave reports (ms). */
    void setSyncIntervalMs (double ms);

    /** A record built from a probe's answer. */
    static DownloadInfo fromSpecInfo (const DownloadSpecInfo& spec, const juce::String& destination, int queueId);

    static constexpr int maxAttemptsWithoutProgress = 5;

    /** Moves on whenever any download's record is created or edited, or a
        move of its file begins or ends: what a download shows while its
        thread does not run changes only then. */
    static juce::uint64 latestChange() noexcept;

private:
    friend class TransferRun;

    void run() override;
    void endRun (TransferRun&);
    void requestSpecIfIdle();
    void notifyFinished();
    void finishMove (const juce::File& target, bool moved);
    void save();
    bool finishedUnderLock() const;

    struct ProbeLink
    {
        juce::CriticalSection lock;
        Download* target = nullptr;
    };

    /** The record, readable as is; every change goes through edit(), which
        gives it a new revision so that copies kept by readers are replaced. */
    class RevisedRecord
    {
    public:
        explicit RevisedRecord (const DownloadInfo&);
        const DownloadInfo& get() const noexcept        { return value; }
        DownloadInfo& edit() noexcept;
        juce::uint64 getRevision() const noexcept       { return revision; }

    private:
        DownloadInfo value;
        juce::uint64 revision;
    };

    mutable juce::CriticalSection lock;
    std::vector<Listener*> listeners;
    RevisedRecord info;
    mutable juce::uint64 finishedRevision = 0;   // the revision recordFinished is for
    mutable bool recordFinished = false;
    std::shared_ptr<BandwidthLimiter> downloadLimiter, queueLimiter, globalLimiter;
    SpeedSampler speed;
    Scheduler schedule;
    SaveFunction saveFunction;
    int retryHoldMs = 30000;
    double syncIntervalMs = defaultSyncIntervalMs;

    // Published by the run (TransferRun) under the lock.
    std::vector<int> runningChunks;         // indices of the chunks being transferred
    std::vector<juce::int64> syncedChunks;  // progress known to be on disk
    bool transferStarted = false;
    bool runActive = false;                 // from start() until the run's last move check
    int changedRestarts = 0;                // runs in a row ended by a changed file
    bool rangesOff = false;                 // ranged requests kept getting another file
    bool fileOpenByRun = false;
    CURLM* wakeHandle = nullptr;            // the run's multi handle, woken by stop()

    juce::String logIdPrefix, runLogId;
    juce::String pendingMovePath;
    std::shared_ptr<FileMoveJob> fileMove;  // the last move of the idle file; kept until replaced
    bool moving = false;                    // fileMove has not finished yet
    std::function<void()> copyHook;

    std::shared_ptr<ProbeLink> probeLink;
    juce::uint64 probeSerial = 0, inFlightSerial = 0;
    bool probeInFlight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Download)
};
