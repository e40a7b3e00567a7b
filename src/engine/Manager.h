#pragma once

#include "engine/BandwidthLimiter.h"
#include "engine/Download.h"
#include "engine/DownloadOrder.h"
#include "engine/DownloadStateList.h"
#include "engine/PendingChanges.h"
#include "engine/PostedListenerList.h"
#include "engine/QueueRegistry.h"
#include "engine/UpdateCheckRequest.h"
#include "records/DownloadState.h"
#include "records/QueueInfo.h"
#include "records/UpdateInfo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Storage;

/** The process-wide scheduler of downloads: owns one Download per stored
    download in priority order, the queues and the global limiter, and runs
    the "QOR_Manager" thread that starts and stops download threads.

    Commands run on the message thread and only change records and lists;
    the manager thread starts and stops threads within about a second.
    Lock order: the Manager's lock, then a Download's lock or the queues',
    then Storage's. No Download leaves the Manager but through withDownload.
    Download threads are never killed: one that has not ended after its stop
    time-out stays in the list and is waited for again on a later cycle. */
class Manager  : private juce::Thread,
                 private Download::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** A queue record was changed by updateQueue; called synchronously. */
        virtual void queuesChanged() {}
        /** A download's thread ended; on the message thread. */
        virtual void downloadFinished (DownloadState) {}
        /** An update check answered; on the message thread. */
        virtual void updateCheckFinished (const UpdateInfo&, bool /*userInitiated*/) {}
        /** An update check got no usable answer; on the message thread. */
        virtual void updateCheckFailed (bool /*userInitiated*/) {}
    };

    /** Runs one update check on the manager thread; null for no answer. */
    using UpdateChecker = UpdateCheckRequest::Checker;
    /** A monotonic clock in milliseconds (tests drive their own). */
    using Clock = std::function<double()>;

    explicit Manager (Storage&);
    ~Manager() override;

    /** The process-wide Manager over Storage::getInstance(). */
    static Manager& getInstance();
    static void deleteInstance();
    /** Stops every download and stores all, as deleting the instance does,
        but leaves it in place: for a process that ends without its normal
        teardown. Any thread but a download's or the manager's; nothing
        without an instance; waits while the instance is being deleted. */
    static void shutDownInstance();

    /** Start-up, in this order, before start(). Return false when the
        database could not be read. */
    bool loadQueues();
    bool loadDownloads();
    void start();

    void addListener (Listener*);
    void removeListener (Listener*);
    void requestUpdateCheck (bool userInitiated);

    //==============================================================================
    void addDownload (DownloadInfo);
    /** Appends the records in their order and stores them in one
        transaction: adding many links one at a time would commit once per
        link. */
    void addDownloads (std::vector<DownloadInfo>);
    void updateDownload (const DownloadInfo&);
    /** Sets exactly user name, password, schedule (off: empty), queue,
        referer and speed limit from the record on the download with its id,
        and saves it. Source, destination, progress and every other field
        stay the live download's, so a copy older than a probe or a run is
        safe to pass. An unknown id is ignored. */
    void updateDownloadSettings (const DownloadInfo&);
    void pauseDownload (const juce::String& id);
    void resumeDownload (const juce::String& id);
    void restartDownload (const juce::String& id);
    void retryDownload (const juce::String& id);
    void removeDownload (const juce::String& id);
    void removeCompletedDownloads();
    void removeAllDownloads();
    int moveDownloadUp (const juce::String& id);
    int moveDownloadDown (const juce::String& id);
    int moveDownloadToTop (const juce::String& id);
    int moveDownloadToBottom (const juce::String& id);
    void setDownloadSpeedLimit (const juce::String& id, int bytesPerSecond);
    void setDownloadQueue (const juce::String& id, int queueId);
    void setDownloadSchedule (const juce::String& id, const juce::String& schedule);
    /** Returns at once: the file is moved by the download's thread, or, when
        that does not run, by a thread of its own (Download::moveTo). While
        that move goes on the download shows stateMoving and is not started;
        a restart or removal waits for it, a second move is refused. */
    void moveDownloadFiles (const juce::String& id, const juce::String& path);
    void executeFile (const juce::String& id);
    void revealDownloadFile (const juce::String& id);
    bool destinationExists (const juce::String& id);
    int indexOf (const juce::String& id);
    /** The display state of one download; none for an unknown id. */
    std::optional<DownloadState> getDownloadState (const juce::String& id);
    std::vector<DownloadState> getAllDownloadStates();
    /** Brings the list to what getAllDownloadStates would return now,
        copying only the records that changed since the list was last
        brought up to date, and tells what changed. */
    DownloadStateList::Change refreshDownloadStates (DownloadStateList&);
    /** False while refreshDownloadStates would find nothing to change in
        the list, without walking the downloads. */
    bool mayHaveChanged (const DownloadStateList&);
    double totalSpeed();
    int runningCount();
    void saveDownloadOrder();

    //==============================================================================
    std::vector<QueueInfo> getQueues();
    std::optional<QueueInfo> findQueue (int queueId);
    static juce::String queueDisplayName (const QueueInfo&);
    juce::String uniqueQueueName (int queueId);
    /** The new id, or 0 when the queue could not be stored. A name longer
        than QueueInfo::maxNameLength is cut, here and in updateQueue. */
    int addQueue (QueueInfo);
    /** False when the queue could not be stored (nothing changes then). */
    bool updateQueue (const QueueInfo&);
    void deleteQueue (int queueId);
    bool isQueuePaused (int queueId);
    bool queueScheduleBlocks (int queueId);
    void pauseQueue (int queueId);
    void resumeQueue (int queueId);
    void pauseAllQueues();
    void resumeAllQueues();
    bool anyQueueRunning();
    bool anyQueuePaused();
    QueueInfo createMainQueue();

    //==============================================================================
    // Test hooks.

    /** Only while the thread is not running (before start()). */
    void setUpdateChecker (UpdateChecker);
    void setClock (Clock);

    /** One cycle of the manager loop (the thread runs it every 100 ms); only
        while the thread is not running. */
    void runCycle();
    /** The exit sequence of the loop: stops every download, waits for all,
        saves all; only while the thread is not running. */
    void shutDownDownloads();
    /** Runs the call on the download with this id under the Manager's lock;
        false for an unknown id. The Download must not be kept. */
    bool withDownload (const juce::String& id, const std::function<void (Download&)>&);
    /** Called by a removal pass once the downloads it removes have stopped,
        before it takes the lock to delete them. */
    void setRemovalHook (std::function<void()>);

    std::shared_ptr<BandwidthLimiter> getGlobalLimiter() const   { return globalLimiter; }
    /** How many times every download was looked at: a snapshot for the
        scheduling rules or a refresh of display states. */
    int getFullWalkCount() const noexcept                        { return fullWalkCount; }
    /** How many downloads the looks for the running ones went through. */
    int getRunningLookCount() const noexcept                     { return runningLookCount; }

private:
    void run() override;
    void downloadThreadFinished (Download&) override;
    /** Ends the manager thread, whose exit sequence stops and saves every
        download. */
    void stopThreadAndDownloads();

    Download* findDownload (const juce::String& id);
    DownloadState stateOf (Download&, const SchedulingPass::Snapshot& queueView);
    /** Under the lock: the list was settled as of these counters. */
    bool isSettled (const DownloadStateList&, juce::uint64 change, juce::uint64 order) const;
    /** Fills the display state and speed of an entry whose record is, or
        has just been brought, up to date. */
    void finishState (DownloadState&, Download&, const SchedulingPass::Snapshot& queueView,
                      const SchedulingPass::DownloadStatus&);
    /** A snapshot holding only the queues, for display states. */
    SchedulingPass::Snapshot queueView() const;
    void saveDownload (Download&);
    /** Under the lock: the change on the download with this id, then a save. */
    void changeDownload (const juce::String& id, const std::function<void (Download&)>& change);
    /** Under the lock: writes the order when the list changed. */
    int applyMove (DownloadOrder::Move);
    void saveRunningDownloads();
    /** Under the lock: the downloads that run now, from those this Manager
        started, leaving out (for good) the ones that ended since. */
    const std::vector<Download*>& runningDownloads();
    /** The downloads and queues as the scheduling rules see them, with the
        downloads the entries stand for; under the lock. */
    SchedulingPass::Snapshot snapshot (std::vector<Download*>&);
    void stopDownloadsThatShouldStop();
    void startNextDownload();
    void processResets();
    void processDeletions();
    void wire (Download&);
    double now() const;

    Storage& storage;
    QueueRegistry queues;
    juce::CriticalSection lock;
    DownloadOrder downloads;
    PendingChanges pending;
    std::shared_ptr<BandwidthLimiter> globalLimiter;
    UpdateCheckRequest updateCheck;
    Clock clock;
    double lastSaveTime = 0, lastPassTime = 0;
    std::atomic<int> fullWalkCount { 0 }, runningLookCount { 0 };
    std::vector<Download*> started;   // every one running is here; under the lock
    bool nothingToStart = false;   // at the last start pass, as of these counters
    juce::uint64 nothingToStartChange = 0, nothingToStartOrder = 0;
    PostedListenerList<Listener> listeners;
    std::function<void()> removalHook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Manager)
};
