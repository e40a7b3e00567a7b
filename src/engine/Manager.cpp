#include "engine/Manager.h"
#include "engine/DownloadSpecJob.h"
#include "records/Settings.h"
#include "records/Storage.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
    constexpr int stopTimeoutMs = 3000;

    juce::CriticalSection instanceLock;
    Manager* instance = nullptr;

    /** Logs why and stops the thread; true when it has ended. */
    bool stopLogged (Download& d, const char* why, int timeoutMs = stopTimeoutMs)
    {
        juce::Logger::writeToLog ("Stopping download " + d.getLogId() + " (" + why + ")");
        return d.stop (timeoutMs);
    }
}

//==============================================================================
Manager::Manager (Storage& s)
    : juce::Thread ("QOR_Manager"),
      storage (s),
      queues (s),
      globalLimiter (std::make_shared<BandwidthLimiter>()),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    curl_global_init (CURL_GLOBAL_ALL);
}

Manager::~Manager()
{
    stopThreadAndDownloads();
    DownloadSpecJob::shutdownPool (10000);
    curl_global_cleanup();

    started.clear();
    downloads.clear();
}

Manager& Manager::getInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        instance = new Manager (Storage::getInstance());
    return *instance;
}

void Manager::deleteInstance()
{
    const juce::ScopedLock sl (instanceLock);
    delete instance;
    instance = nullptr;
}

void Manager::shutDownInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance != nullptr)
        instance->stopThreadAndDownloads();
}

void Manager::stopThreadAndDownloads()
{
    // Never killed: the loop's exit sequence waits for every download.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    if (runningCount() > 0)
        shutDownDownloads();
}

void Manager::setUpdateChecker (UpdateChecker checker)   { updateCheck.setChecker (std::move (checker)); }

void Manager::setRemovalHook (std::function<void()> hook)
{
    const juce::ScopedLock sl (lock);
    removalHook = std::move (hook);
}

void Manager::setClock (Clock c)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (c);
}

double Manager::now() const     { return clock(); }
void Manager::start()           { startThread(); }

void Manager::addListener (Listener* l)          { listeners.add (l); }
void Manager::removeListener (Listener* l)       { listeners.remove (l); }
void Manager::requestUpdateCheck (bool user)     { updateCheck.request (user); }

//==============================================================================
bool Manager::loadQueues()      { return queues.load(); }

void Manager::wire (Download& d)
{
    d.setGlobalLimiter (globalLimiter);
    if (auto limiter = queues.limiterOf (d.getQueueId()))
        d.setQueueLimiter (limiter);
    d.addListener (this);
    d.setSaveFunction ([this] (const DownloadInfo& info) { storage.updateDownloads ({ info }); });
}

bool Manager::loadDownloads()
{
    std::vector<DownloadInfo> rows;
    if (storage.getAllDownloads (rows).failed())
        return false;

    std::vector<std::unique_ptr<Download>> loaded;
    for (auto& record : rows)
    {
        record.queueId = queues.resolve (record.queueId);
        loaded.push_back (std::make_unique<Download> (record));
        wire (*loaded.back());
    }

    const juce::ScopedLock sl (lock);
    downloads.load (std::move (loaded), getSetting ("download_order"));
    return true;
}

//==============================================================================
void Manager::run()
{
    {
        const juce::ScopedLock sl (lock);
        lastSaveTime = lastPassTime = now();
    }

    while (! threadShouldExit())
    {
        runCycle();
        wait (100);
    }

    shutDownDownloads();
}

void Manager::runCycle()
{
    updateCheck.runIfPending ([this] (std::shared_ptr<UpdateInfo> info, bool user)
    {
        if (info == nullptr)
            listeners.post ([user] (Listener& l) { l.updateCheckFailed (user); });
        else
            listeners.post ([info, user] (Listener& l) { l.updateCheckFinished (*info, user); });
    });

    if ((now() - lastPassTime) * 0.001 >= 1.0)
    {
        stopDownloadsThatShouldStop();
        startNextDownload();
        saveRunningDownloads();
        lastPassTime = now();
    }

    processResets();
    processDeletions();
    globalLimiter->setLimit (getSettingInt ("max_download_rate"));
}

int Manager::runningCount()
{
    const juce::ScopedLock sl (lock);
    return (int) runningDownloads().size();
}

const std::vector<Download*>& Manager::runningDownloads()
{
    // Only start() runs a download, and only here: the ones started hold
    // every running one, so a long idle list costs nothing on each look.
    runningLookCount += (int) started.size();
    started.erase (std::remove_if (started.begin(), started.end(), [] (auto* d) { return ! d->isRunning(); }),
                   started.end());
    return started;
}

SchedulingPass::Snapshot Manager::snapshot (std::vector<Download*>& list)
{
    const juce::ScopedLock sl (lock);
    ++fullWalkCount;
    SchedulingPass::Snapshot s;
    s.maxConcurrent = getSettingInt64 ("max_concurrent_downloads");
    s.queues = queues.statuses();

    list = downloads.pointers();
    const auto now = Scheduler::LocalTime::now();
    for (auto* d : list)
    {
        s.downloads.push_back (d->observe (now));
        s.downloads.back().pending = pending.isPending (d);
    }
    return s;
}

void Manager::stopDownloadsThatShouldStop()
{
    // Only a running download can be stopped, and most passes find none: a
    // snapshot of every download (twice) would cost a long list each second.
    if (runningCount() == 0)
        return;

    std::vector<Download*> list, blocked;
    {
        const juce::ScopedLock sl (lock);
        for (auto i : SchedulingPass::blockedRunning (snapshot (list)))
            blocked.push_back (list[(size_t) i]);
    }

    for (auto* d : blocked)
        stopLogged (*d, "Should be stopped");

    for (;;)
    {
        Download* last = nullptr;
        {
            const juce::ScopedLock sl (lock);
            const int i = SchedulingPass::nextToMakeRoom (snapshot (list));
            if (i < 0)
                return;
            last = list[(size_t) i];
        }

        // One that does not end in time is left stopping, not killed; it
        // still counts as running, so stopping others for it would stop
        // downloads that may run. The next pass looks again.
        if (! stopLogged (*last, "Too many or higher waiting"))
            return;
    }
}

void Manager::startNextDownload()
{
    const juce::ScopedLock sl (lock);

    // Nothing finished, failed or paused can start, and such a download
    // stays so until its record, a file move or the list changes: while
    // every download was so at the last pass, this one finds none either.
    const auto change = Download::latestChange();
    const auto order = downloads.getGeneration();
    if (nothingToStart && nothingToStartChange == change && nothingToStartOrder == order)
        return;

    std::vector<Download*> list;
    const auto s = snapshot (list);
    nothingToStart = std::all_of (s.downloads.begin(), s.downloads.end(), [] (auto& d)
    {
        return ! d.running && ! d.moving && (d.finished || d.failed || d.paused);
    });
    nothingToStartChange = change;
    nothingToStartOrder = order;

    const int i = SchedulingPass::nextToStart (s);
    if (i < 0)
        return;
    auto* d = list[(size_t) i];
    if (std::find (started.begin(), started.end(), d) == started.end())
        started.push_back (d);
    d->start();
}

void Manager::saveDownload (Download& d)
{
    storage.updateDownloads ({ d.getInfoForSave() });
}

void Manager::saveRunningDownloads()
{
    std::vector<DownloadInfo> records;
    {
        const juce::ScopedLock sl (lock);
        if (now() - lastSaveTime < 60000.0)
            return;
        lastSaveTime = now();

        for (auto* d : runningDownloads())
            records.push_back (d->getInfoForSave());
    }

    storage.updateDownloads (records);
}

void Manager::processResets()
{
    for (;;)
    {
        Download* d = nullptr;
        {
            const juce::ScopedLock sl (lock);
            if ((d = pending.firstReset()) == nullptr)
                return;
        }

        if (d->isMoving())
            return;   // a reset deletes the file: after the move, on a later cycle

        if (d->isRunning() && ! stopLogged (*d, "Reset"))
            return;   // still stopping: tried again next cycle

        const juce::ScopedLock sl (lock);
        const auto target = pending.takeFirstReset();
        d->reset();
        if (target.has_value())
            d->setSourceAndDestination (target->first, target->second);
        saveDownload (*d);
    }
}

void Manager::processDeletions()
{
    std::vector<Download*> batch;
    std::function<void()> hook;
    {
        const juce::ScopedLock sl (lock);
        batch = pending.getRemovals();
        hook = removalHook;
    }

    std::vector<Download*> ended;
    for (auto* d : batch)
    {
        // The move's thread uses the object; the file ends where the user
        // sent it, and the row goes on the first cycle after.
        if (d->isMoving())
            continue;
        if (d->isRunning() && ! stopLogged (*d, "Deleted"))
            continue;   // still stopping: removed on a later cycle
        ended.push_back (d);
    }

    if (ended.empty())
        return;
    if (hook)
        hook();

    // A move starts under this lock: one started since the check above
    // saves the record when it ends, so its row goes on a later cycle.
    const juce::ScopedLock sl (lock);
    ended.erase (std::remove_if (ended.begin(), ended.end(), [] (auto* d) { return d->isMoving(); }), ended.end());
    if (ended.empty())
        return;

    juce::StringArray ids;
    for (auto* d : ended)
        ids.add (d->getId());
    storage.removeDownloads (ids);

    for (auto* d : ended)
    {
        pending.forget (d);
        started.erase (std::remove (started.begin(), started.end(), d), started.end());
        downloads.take (d);   // deleted here
    }

    saveDownloadOrder();
}

void Manager::shutDownDownloads()
{
    std::vector<Download*> all;
    {
        const juce::ScopedLock sl (lock);
        all = downloads.pointers();
    }

    // Ask every running download at once, then wait for all of them. A
    // move of a file may be a copy of minutes: it is stopped, which leaves
    // the file whole where it was and the record as it is.
    for (auto* d : all)
    {
        d->stopMove();
        if (d->isRunning())
            stopLogged (*d, "Shutting down", 0);
    }

    while (runningCount() > 0)
        juce::Thread::sleep (100);
    for (auto* d : all)
        d->waitForMove (-1);

    std::vector<DownloadInfo> records;
    for (auto* d : all)
        records.push_back (d->getInfoForSave());
    storage.updateDownloads (records);

    juce::Logger::writeToLog ("Manager shutting down");
}

void Manager::downloadThreadFinished (Download& d)
{
    saveDownload (d);
    const auto state = stateOf (d, queueView());
    listeners.post ([state] (Listener& l) { l.downloadFinished (state); });
}

//==============================================================================
void Manager::addDownload (DownloadInfo record)
{
    std::vector<DownloadInfo> one;
    one.push_back (std::move (record));
    addDownloads (std::move (one));
}

void Manager::addDownloads (std::vector<DownloadInfo> records)
{
    if (records.empty())
        return;

    std::vector<DownloadInfo> rows;
    rows.reserve (records.size());

    // Stored under the lock: a thread started by the next cycle must not
    // have its progress overwritten by this first row. The write inserts the
    // rows: rows are upserted.
    const juce::ScopedLock sl (lock);

    for (auto& record : records)
    {
        record.queueId = queues.resolve (record.queueId);
        auto& d = downloads.append (std::make_unique<Download> (record));
        wire (d);
        rows.push_back (d.getInfoForSave());
    }

    storage.updateDownloads (rows);
}

void Manager::updateDownload (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    auto* d = findDownload (record.id);
    if (d == nullptr)
        return;

    // Only what the user edits; progress and the chunk table stay the
    // download's own, also while its thread writes to them.
    const auto live = d->getInfo();
    d->updateEditableFields (record);

    if (record.queueId != live.queueId)
        setDownloadQueue (record.id, record.queueId);

    if (record.source != live.source || record.destination != live.destination)
        pending.requestRetarget (*d, record.source, record.destination);

    saveDownload (*d);
}

void Manager::updateDownloadSettings (const DownloadInfo& record)
{
    const juce::ScopedLock sl (lock);
    auto* d = findDownload (record.id);
    if (d == nullptr)
        return;

    // The live record with the six fields replaced: a move or a reset is
    // never inferred from the caller's copy.
    auto fields = d->getInfo();
    fields.username = record.username;
    fields.password = record.password;
    fields.schedule = record.schedule;
    fields.referer = record.referer;
    fields.maxDownloadRate = record.maxDownloadRate;
    d->updateEditableFields (fields);

    setDownloadQueue (record.id, record.queueId);   // also saves the record
}

void Manager::changeDownload (const juce::String& id, const std::function<void (Download&)>& change)
{
    withDownload (id, [&] (Download& d)
    {
        change (d);
        saveDownload (d);
    });
}

void Manager::pauseDownload (const juce::String& id)     { changeDownload (id, [] (Download& d) { d.pause(); }); }
void Manager::resumeDownload (const juce::String& id)    { changeDownload (id, [] (Download& d) { d.resume(); }); }
void Manager::retryDownload (const juce::String& id)     { changeDownload (id, [] (Download& d) { d.clearError(); }); }
void Manager::restartDownload (const juce::String& id)   { withDownload (id, [this] (Download& d) { pending.requestReset (d); }); }
void Manager::removeDownload (const juce::String& id)    { withDownload (id, [this] (Download& d) { pending.requestRemoval (d); }); }

void Manager::setDownloadSpeedLimit (const juce::String& id, int rate)
{
    changeDownload (id, [rate] (Download& d) { d.setMaxDownloadRate (rate); });
}

void Manager::setDownloadSchedule (const juce::String& id, const juce::String& schedule)
{
    changeDownload (id, [&schedule] (Download& d) { d.setSchedule (isScheduleEnabled (schedule) ? schedule : juce::String()); });
}

void Manager::setDownloadQueue (const juce::String& id, int queueId)
{
    queueId = queues.resolve (queueId);
    changeDownload (id, [&] (Download& d)
    {
        d.setQueueId (queueId);
        if (auto limiter = queues.limiterOf (queueId))
            d.setQueueLimiter (limiter);
    });
}

void Manager::moveDownloadFiles (const juce::String& id, const juce::String& path)
{
    withDownload (id, [&path] (Download& d) { d.moveTo (path); });
}

void Manager::executeFile (const juce::String& id)          { withDownload (id, [] (Download& d) { d.execute(); }); }
void Manager::revealDownloadFile (const juce::String& id)   { withDownload (id, [] (Download& d) { d.revealDestination(); }); }

bool Manager::destinationExists (const juce::String& id)
{
    bool exists = false;
    withDownload (id, [&exists] (Download& d) { exists = d.destinationExists(); });
    return exists;
}

void Manager::removeCompletedDownloads()
{
    const juce::ScopedLock sl (lock);
    for (auto& d : downloads)
        if (d->isFinished())
            pending.requestRemoval (*d);
}

void Manager::removeAllDownloads()
{
    const juce::ScopedLock sl (lock);
    for (auto& d : downloads)
        pending.requestRemoval (*d);
}

int Manager::applyMove (DownloadOrder::Move m)
{
    if (m.moved)
        saveDownloadOrder();
    return m.position;
}

int Manager::moveDownloadUp (const juce::String& id)        { const juce::ScopedLock sl (lock); return applyMove (downloads.moveUp (id)); }
int Manager::moveDownloadDown (const juce::String& id)      { const juce::ScopedLock sl (lock); return applyMove (downloads.moveDown (id)); }
int Manager::moveDownloadToTop (const juce::String& id)     { const juce::ScopedLock sl (lock); return applyMove (downloads.moveToTop (id)); }
int Manager::moveDownloadToBottom (const juce::String& id)  { const juce::ScopedLock sl (lock); return applyMove (downloads.moveToBottom (id)); }

Download* Manager::findDownload (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    return downloads.find (id);
}

int Manager::indexOf (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    return downloads.indexOf (id);
}

DownloadState Manager::stateOf (Download& d, const SchedulingPass::Snapshot& view)
{
    DownloadState s;
    finishState (s, d, view, d.observe (Scheduler::LocalTime::now(), &s.info));
    return s;
}

void Manager::finishState (DownloadState& s, Download& d, const SchedulingPass::Snapshot& view,
                           const SchedulingPass::DownloadStatus& status)
{
    s.state = SchedulingPass::displayState (view, status);
    s.speed = s.state == stateDownloading ? d.getAverageSpeed() : 0.0;
}

SchedulingPass::Snapshot Manager::queueView() const
{
    SchedulingPass::Snapshot view;
    view.queues = queues.statuses();
    return view;
}

std::optional<DownloadState> Manager::getDownloadState (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        return stateOf (*d, queueView());
    return std::nullopt;
}

bool Manager::withDownload (const juce::String& id, const std::function<void (Download&)>& call)
{
    const juce::ScopedLock sl (lock);
    auto* d = findDownload (id);
    if (d != nullptr)
        call (*d);
    return d != nullptr;
}

std::vector<DownloadState> Manager::getAllDownloadStates()
{
    DownloadStateList list;
    refreshDownloadStates (list);
    return list.take();
}

bool Manager::isSettled (const DownloadStateList& list, juce::uint64 change, juce::uint64 order) const
{
    return list.settled && list.settledChange == change && list.settledOrder == order;
}

bool Manager::mayHaveChanged (const DownloadStateList& list)
{
    const juce::ScopedLock sl (lock);
    return ! isSettled (list, Download::latestChange(), downloads.getGeneration());
}

DownloadStateList::Change Manager::refreshDownloadStates (DownloadStateList& list)
{
    using Change = DownloadStateList::Change;
    const juce::ScopedLock sl (lock);

    // A finished, failed or paused download that neither runs nor moves
    // shows what its record says, whatever the clock and its queue: while no
    // record, no file move and not the list changed, neither did the rows.
    // Only the Manager starts a thread, and only for a download that is none
    // of these. Read before the walk: a change during it is seen next time.
    const auto change = Download::latestChange();
    const auto order = downloads.getGeneration();
    if (isSettled (list, change, order))
        return Change::nothing;

    ++fullWalkCount;
    const auto view = queueView();
    const auto now = Scheduler::LocalTime::now();
    const auto count = (size_t) downloads.size();
    bool recordsChanged = count != list.states.size(), statesChanged = false, settled = true;
    list.states.resize (count);
    list.revisions.resize (count, 0);

    // An entry whose revision is the download's own is still its record; a
    // removal or a move only costs a copy of the entries that shifted.
    size_t i = 0;
    for (auto& d : downloads)
    {
        auto& s = list.states[i];
        auto& revision = list.revisions[i];
        const auto oldRevision = revision;
        const auto oldState = s.state;
        const auto oldSpeed = s.speed;
        const auto status = d->observe (now, &s.info, &revision);
        finishState (s, *d, view, status);
        settled = settled && ! status.running && ! status.moving && (status.finished || status.failed || status.paused);
        recordsChanged |= revision != oldRevision;
        statesChanged |= s.state != oldState || s.speed != oldSpeed;
        ++i;
    }

    list.settled = settled;
    list.settledChange = change;
    list.settledOrder = order;
    return recordsChanged ? Change::records : statesChanged ? Change::states : Change::nothing;
}

double Manager::totalSpeed()
{
    const juce::ScopedLock sl (lock);
    double total = 0;
    for (auto* d : runningDownloads())
        total += d->getAverageSpeed();
    return total;
}

void Manager::saveDownloadOrder()
{
    const juce::ScopedLock sl (lock);
    setSetting ("download_order", downloads.orderText());
}

//==============================================================================
std::vector<QueueInfo> Manager::getQueues()                  { return queues.getAll(); }
std::optional<QueueInfo> Manager::findQueue (int queueId)    { return queues.find (queueId); }
juce::String Manager::queueDisplayName (const QueueInfo& q)  { return q.getDisplayName(); }
juce::String Manager::uniqueQueueName (int queueId)          { return queues.uniqueName (queueId); }
int Manager::addQueue (QueueInfo record)                     { return queues.add (std::move (record)); }
bool Manager::isQueuePaused (int queueId)                    { return queues.isPaused (queueId); }
bool Manager::queueScheduleBlocks (int queueId)              { return queues.scheduleBlocks (queueId); }
void Manager::pauseQueue (int queueId)                       { queues.setPaused (queueId, true); }
void Manager::resumeQueue (int queueId)                      { queues.setPaused (queueId, false); }
void Manager::pauseAllQueues()                               { queues.setAllPaused (true); }
void Manager::resumeAllQueues()                              { queues.setAllPaused (false); }
bool Manager::anyQueueRunning()                              { return queues.anyRunning(); }
bool Manager::anyQueuePaused()                               { return queues.anyPaused(); }
QueueInfo Manager::createMainQueue()                         { return queues.createMainQueue(); }

bool Manager::updateQueue (const QueueInfo& record)
{
    const juce::ScopedLock sl (lock);
    const auto result = queues.update (record);
    if (result == QueueRegistry::UpdateResult::updated)
        listeners.callNow ([] (Listener& l) { l.queuesChanged(); });
    return result != QueueRegistry::UpdateResult::notStored;
}

void Manager::deleteQueue (int queueId)
{
    const juce::ScopedLock sl (lock);
    if (! queues.remove (queueId))
        return;

    // Running transfers keep the old limiter alive through their own
    // references until they end.
    const auto mainLimiter = queues.limiterOf (QueueInfo::mainQueueId);
    for (auto& d : downloads)
    {
        if (d->getQueueId() == queueId)
        {
            d->setQueueId (QueueInfo::mainQueueId);
            d->setQueueLimiter (mainLimiter);
            saveDownload (*d);
        }
    }
}
