#pragma once

#include "engine/BandwidthLimiter.h"
#include "engine/Download.h"
#include "records/DownloadState.h"
#include "records/QueueInfo.h"
#include "records/UpdateInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Storage;

/** The run-time object of one queue: its record, its limiter (shared with
    the transfers of its downloads) and its parsed schedule. */
struct QueueEntry
{
    explicit QueueEntry (const QueueInfo&);

    QueueInfo info;
    std::shared_ptr<BandwidthLimiter> limiter;
    Scheduler schedule;
};

/** The process-wide scheduler of downloads: owns one Download per stored
    download in priority order, the queues and the global limiter, and runs
    the "QOR_Manager" thread that starts and stops download threads.

    Commands run on the message thread and only change records and lists;
    the manager thread starts and stops threads within about a second.
    Lock order: the Manager's lock, then a Download's lock, then Storage's.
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
    using UpdateChecker = std::function<std::unique_ptr<UpdateInfo>()>;
    /** A monotonic clock in milliseconds (tests drive their own). */
    using Clock = std::function<double()>;

    explicit Manager (Storage&);
    ~Manager() override;

    /** The process-wide Manager over Storage::getInstance(). */
    static Manager& getInstance();
    static void deleteInstance();

    void setUpdateChecker (UpdateChecker);
    void setClock (Clock);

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
    void moveDownloadFiles (const juce::String& id, const juce::String& path);
    void executeFile (const juce::String& id);
    void revealDownloadFile (const juce::String& id);
    bool destinationExists (const juce::String& id);
    Download* findDownload (const juce::String& id);
    int indexOf (const juce::String& id);
    DownloadState getDownloadState (Download&);
    std::vector<DownloadState> getAllDownloadStates();
    double totalSpeed();
    int runningCount();
    void saveDownloadOrder();

    //==============================================================================
    std::vector<QueueInfo> getQueues();
    std::optional<QueueInfo> findQueue (int queueId);
    static juce::String queueDisplayName (const QueueInfo&);
    juce::String uniqueQueueName (int queueId);
    /** The new id, or 0 when the queue could not be stored. */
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
    /** One cycle of the manager loop (the thread runs it every 100 ms). */
    void runCycle();
    /** The exit sequence of the loop: stops every download, waits for all,
        saves all. */
    void shutDownDownloads();

    std::shared_ptr<BandwidthLimiter> getGlobalLimiter() const   { return globalLimiter; }

private:
    void run() override;
    void downloadThreadFinished (Download&) override;

    void saveDownload (Download&);
    /** Under the lock: the change on the download with this id, then a save. */
    void changeDownload (const juce::String& id, const std::function<void (Download&)>& change);
    void saveRunningDownloads();
    void stopDownloadsThatShouldStop();
    void startNextDownload();
    bool tooManyOrHigherWaiting();
    bool isBlocked (Download&);
    bool isEligibleWaiting (Download&);
    void processResets();
    void processDeletions();
    void runPendingUpdateCheck();
    QueueEntry* queueEntryFor (int queueId);
    void wire (Download&);
    void post (std::function<void (Listener&)>);
    double now() const;

    Storage& storage;
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<Download>> downloads;
    std::vector<Download*> resets, removals;
    std::map<Download*, std::pair<juce::String, juce::String>> pendingTargets;
    std::map<int, std::unique_ptr<QueueEntry>> queues;
    std::shared_ptr<BandwidthLimiter> globalLimiter;
    bool updateCheckPending = true;
    bool userInitiated = false;
    UpdateChecker updateChecker;
    Clock clock;
    double lastSaveTime = 0, lastPassTime = 0;

    // Listeners live on the message thread; posted deliveries hold the list,
    // so one that arrives after the Manager has gone finds it empty.
    std::shared_ptr<std::vector<Listener*>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Manager)
};
