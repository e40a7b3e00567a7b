#include "engine/Manager.h"
#include "engine/DownloadSpecJob.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
    constexpr int stopTimeoutMs = 3000;

    juce::CriticalSection instanceLock;
    Manager* instance = nullptr;
}

QueueEntry::QueueEntry (const QueueInfo& record)
    : info (record),
      limiter (std::make_shared<BandwidthLimiter>())
{
    schedule.fromString (info.schedule);
    limiter->setLimit (info.maxDownloadRate);
}

//==============================================================================
Manager::Manager (Storage& s)
    : juce::Thread ("QOR_Manager"),
      storage (s),
      globalLimiter (std::make_shared<BandwidthLimiter>()),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      listeners (std::make_shared<std::vector<Listener*>>())
{
    curl_global_init (CURL_GLOBAL_ALL);
}

Manager::~Manager()
{
    // Never killed: the loop's exit sequence waits for every download.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    if (! downloads.empty() && std::any_of (downloads.begin(), downloads.end(), [] (auto& d) { return d->isRunning(); }))
        shutDownDownloads();

    DownloadSpecJob::shutdownPool (10000);
    curl_global_cleanup();

    listeners->clear();

    while (! downloads.empty())
        downloads.pop_back();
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

void Manager::setUpdateChecker (UpdateChecker checker)
{
    const juce::ScopedLock sl (lock);
    updateChecker = std::move (checker);
}

void Manager::setClock (Clock c)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (c);
}

double Manager::now() const
{
    return clock();
}

void Manager::start()
{
    startThread();
}

void Manager::addListener (Listener* l)
{
    if (std::find (listeners->begin(), listeners->end(), l) == listeners->end())
        listeners->push_back (l);
}

void Manager::removeListener (Listener* l)
{
    listeners->erase (std::remove (listeners->begin(), listeners->end(), l), listeners->end());
}

void Manager::post (std::function<void (Listener&)> call)
{
    auto list = listeners;
    juce::MessageManager::callAsync ([list, call = std::move (call)]
    {
        const auto current = *list;
        for (auto* l : current)
            if (std::find (list->begin(), list->end(), l) != list->end())
                call (*l);
    });
}

void Manager::requestUpdateCheck (bool user)
{
    const juce::ScopedLock sl (lock);
    updateCheckPending = true;
    userInitiated = user;
}

//==============================================================================
bool Manager::loadQueues()
{
    std::vector<QueueInfo> rows;
    if (storage.getAllQueues (rows).failed())
        return false;

    const juce::ScopedLock sl (lock);
    for (auto& q : rows)
        queues[q.id] = std::make_unique<QueueEntry> (q);

    if (queues.find (QueueInfo::mainQueueId) == queues.end())
        createMainQueue();
    return true;
}

void Manager::wire (Download& d)
{
    d.setGlobalLimiter (globalLimiter);
    if (auto* q = queueEntryFor (d.getQueueId()))
        d.setQueueLimiter (q->limiter);
    d.addListener (this);
    d.setSaveFunction ([this] (const DownloadInfo& info) { storage.updateDownloads ({ info }); });
}

bool Manager::loadDownloads()
{
    std::vector<DownloadInfo> rows;
    if (storage.getAllDownloads (rows).failed())
        return false;

    const juce::ScopedLock sl (lock);
    std::map<juce::String, std::unique_ptr<Download>> byId;
    std::vector<juce::String> loadOrder;

    for (auto& record : rows)
    {
        if (queues.find (record.queueId) == queues.end())
            record.queueId = QueueInfo::mainQueueId;

        auto d = std::make_unique<Download> (record);
        wire (*d);
        if (byId.find (record.id) == byId.end())
            loadOrder.push_back (record.id);
        byId[record.id] = std::move (d);
    }

    for (auto& id : Serializable::splitTokens (getSetting ("download_order")))
    {
        if (auto found = byId.find (id); found != byId.end() && found->second != nullptr)
            downloads.push_back (std::move (found->second));
    }

    for (auto& id : loadOrder)
        if (auto& d = byId[id]; d != nullptr)
            downloads.push_back (std::move (d));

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
    runPendingUpdateCheck();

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

void Manager::runPendingUpdateCheck()
{
    bool user = false;
    UpdateChecker checker;
    {
        const juce::ScopedLock sl (lock);
        if (! updateCheckPending)
            return;
        updateCheckPending = false;
        user = userInitiated;
        checker = updateChecker;
    }

    if (! checker)
        return;

    juce::Logger::writeToLog ("Checking for latest version");
    std::shared_ptr<UpdateInfo> info (checker());

    if (info == nullptr)
    {
        juce::Logger::writeToLog ("Unable to get latest version info");
        post ([user] (Listener& l) { l.updateCheckFailed (user); });
        return;
    }

    post ([info, user] (Listener& l) { l.updateCheckFinished (*info, user); });
}

QueueEntry* Manager::queueEntryFor (int queueId)
{
    const juce::ScopedLock sl (lock);
    auto found = queues.find (queueId);
    return found != queues.end() ? found->second.get() : nullptr;
}

bool Manager::isBlocked (Download& d)
{
    if (d.isPaused() || d.scheduleBlocks())
        return true;

    const int queueId = d.getQueueId();
    auto* q = queueEntryFor (queueId);
    if (q == nullptr)
        q = queueEntryFor (QueueInfo::mainQueueId);
    return q != nullptr && (q->info.paused || q->schedule.shouldStop());
}

bool Manager::isEligibleWaiting (Download& d)
{
    // One about to be reset or removed is not started only to be stopped.
    const juce::ScopedLock sl (lock);
    if (std::find (resets.begin(), resets.end(), &d) != resets.end()
         || std::find (removals.begin(), removals.end(), &d) != removals.end())
        return false;

    return ! d.isRunning() && ! d.isFinished() && ! d.hasError() && ! isBlocked (d);
}

int Manager::runningCount()
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (downloads.begin(), downloads.end(), [] (auto& d) { return d->isRunning(); });
}

bool Manager::tooManyOrHigherWaiting()
{
    const juce::ScopedLock sl (lock);
    const auto max = getSettingInt64 ("max_concurrent_downloads");
    const auto running = (juce::int64) runningCount();

    if (running != max)
        return running > max;

    bool passedRunning = false;
    for (auto it = downloads.rbegin(); it != downloads.rend(); ++it)
    {
        auto& d = **it;
        if (d.isRunning())
            passedRunning = true;
        else if (passedRunning && isEligibleWaiting (d))
            return true;
    }
    return false;
}

void Manager::stopDownloadsThatShouldStop()
{
    std::vector<Download*> blocked;
    {
        const juce::ScopedLock sl (lock);
        for (auto& d : downloads)
            if (d->isRunning() && isBlocked (*d))
                blocked.push_back (d.get());
    }

    for (auto* d : blocked)
    {
        juce::Logger::writeToLog ("Stopping download " + d->getLogId() + " (Should be stopped)");
        d->stop (stopTimeoutMs);
    }

    while (tooManyOrHigherWaiting())
    {
        Download* last = nullptr;
        {
            const juce::ScopedLock sl (lock);
            for (auto it = downloads.rbegin(); it != downloads.rend(); ++it)
                if ((*it)->isRunning())
                {
                    last = it->get();
                    break;
                }
        }

        if (last == nullptr)
            break;

        juce::Logger::writeToLog ("Stopping download " + last->getLogId() + " (Too many or higher waiting)");
        // One that does not end in time is left stopping, not killed; it
        // still counts as running, so stopping others for it would stop
        // downloads that may run. The next pass looks again.
        if (! last->stop (stopTimeoutMs))
            break;
    }
}

void Manager::startNextDownload()
{
    const auto max = getSettingInt64 ("max_concurrent_downloads");
    const juce::ScopedLock sl (lock);

    if (runningCount() >= max)
        return;

    for (auto& d : downloads)
    {
        if (isEligibleWaiting (*d))
        {
            d->start();
            return;
        }
    }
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

        for (auto& d : downloads)
            if (d->isRunning())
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
            if (resets.empty())
                return;
            d = resets.front();
        }

        if (d->isRunning())
        {
            juce::Logger::writeToLog ("Stopping download " + d->getLogId() + " (Reset)");
            if (! d->stop (stopTimeoutMs))
                return;   // still stopping: tried again next cycle
        }

        const juce::ScopedLock sl (lock);
        resets.erase (resets.begin());
        d->reset();

        if (auto target = pendingTargets.find (d); target != pendingTargets.end())
        {
            d->setSourceAndDestination (target->second.first, target->second.second);
            pendingTargets.erase (target);
        }

        saveDownload (*d);
    }
}

void Manager::processDeletions()
{
    std::vector<Download*> batch;
    {
        const juce::ScopedLock sl (lock);
        batch = removals;
    }

    if (batch.empty())
        return;

    std::vector<Download*> ended;
    for (auto* d : batch)
    {
        if (d->isRunning())
        {
            juce::Logger::writeToLog ("Stopping download " + d->getLogId() + " (Deleted)");
            if (! d->stop (stopTimeoutMs))
                continue;   // still stopping: removed on a later cycle
        }
        ended.push_back (d);
    }

    if (ended.empty())
        return;

    const juce::ScopedLock sl (lock);
    juce::StringArray ids;
    for (auto* d : ended)
        ids.add (d->getId());
    storage.removeDownloads (ids);

    for (auto* d : ended)
    {
        removals.erase (std::remove (removals.begin(), removals.end(), d), removals.end());
        resets.erase (std::remove (resets.begin(), resets.end(), d), resets.end());
        pendingTargets.erase (d);
        downloads.erase (std::remove_if (downloads.begin(), downloads.end(), [d] (auto& p) { return p.get() == d; }),
                         downloads.end());
    }

    saveDownloadOrder();
}

void Manager::shutDownDownloads()
{
    std::vector<Download*> all;
    {
        const juce::ScopedLock sl (lock);
        for (auto& d : downloads)
            all.push_back (d.get());
    }

    // Ask every running download at once, then wait for all of them.
    for (auto* d : all)
    {
        if (d->isRunning())
        {
            juce::Logger::writeToLog ("Stopping download " + d->getLogId() + " (Shutting down)");
            d->stop (0);
        }
    }

    while (runningCount() > 0)
        juce::Thread::sleep (100);

    std::vector<DownloadInfo> records;
    for (auto* d : all)
        records.push_back (d->getInfoForSave());
    storage.updateDownloads (records);

    juce::Logger::writeToLog ("Manager shutting down");
}

void Manager::downloadThreadFinished (Download& d)
{
    saveDownload (d);
    const auto state = getDownloadState (d);
    post ([state] (Listener& l) { l.downloadFinished (state); });
}

//==============================================================================
void Manager::addDownload (DownloadInfo record)
{
    const juce::ScopedLock sl (lock);
    if (queues.find (record.queueId) == queues.end())
        record.queueId = QueueInfo::mainQueueId;

    storage.insertDownload (record);
    downloads.push_back (std::make_unique<Download> (record));
    wire (*downloads.back());
    saveDownload (*downloads.back());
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
    {
        pendingTargets[d] = { record.source, record.destination };
        if (std::find (resets.begin(), resets.end(), d) == resets.end())
            resets.push_back (d);
    }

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
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
    {
        change (*d);
        saveDownload (*d);
    }
}

void Manager::pauseDownload (const juce::String& id)
{
    changeDownload (id, [] (Download& d) { d.pause(); });
}

void Manager::resumeDownload (const juce::String& id)
{
    changeDownload (id, [] (Download& d) { d.resume(); });
}

void Manager::restartDownload (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        if (std::find (resets.begin(), resets.end(), d) == resets.end())
            resets.push_back (d);
}

void Manager::retryDownload (const juce::String& id)
{
    changeDownload (id, [] (Download& d) { d.clearError(); });
}

void Manager::removeDownload (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        if (std::find (removals.begin(), removals.end(), d) == removals.end())
            removals.push_back (d);
}

void Manager::removeCompletedDownloads()
{
    const juce::ScopedLock sl (lock);
    for (auto& d : downloads)
        if (d->isFinished() && std::find (removals.begin(), removals.end(), d.get()) == removals.end())
            removals.push_back (d.get());
}

void Manager::removeAllDownloads()
{
    const juce::ScopedLock sl (lock);
    for (auto& d : downloads)
        if (std::find (removals.begin(), removals.end(), d.get()) == removals.end())
            removals.push_back (d.get());
}

int Manager::moveDownloadUp (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    const int p = indexOf (id);
    if (p < 1)
        return 0;
    std::swap (downloads[(size_t) p], downloads[(size_t) p - 1]);
    saveDownloadOrder();
    return p - 1;
}

int Manager::moveDownloadDown (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    const int p = indexOf (id);
    const int last = (int) downloads.size() - 1;
    if (p < 0 || p == last)
        return last;
    std::swap (downloads[(size_t) p], downloads[(size_t) p + 1]);
    saveDownloadOrder();
    return p + 1;
}

int Manager::moveDownloadToTop (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    const int p = indexOf (id);
    if (p > 0)
    {
        std::rotate (downloads.begin(), downloads.begin() + p, downloads.begin() + p + 1);
        saveDownloadOrder();
    }
    return 0;
}

int Manager::moveDownloadToBottom (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    const int p = indexOf (id);
    if (p >= 0)
    {
        std::rotate (downloads.begin() + p, downloads.begin() + p + 1, downloads.end());
        saveDownloadOrder();
    }
    return (int) downloads.size() - 1;
}

void Manager::setDownloadSpeedLimit (const juce::String& id, int rate)
{
    changeDownload (id, [rate] (Download& d) { d.setMaxDownloadRate (rate); });
}

void Manager::setDownloadQueue (const juce::String& id, int queueId)
{
    const juce::ScopedLock sl (lock);
    auto* d = findDownload (id);
    if (d == nullptr)
        return;

    if (queueId <= 0 || queues.find (queueId) == queues.end())
        queueId = QueueInfo::mainQueueId;

    d->setQueueId (queueId);
    if (auto* q = queueEntryFor (queueId))
        d->setQueueLimiter (q->limiter);
    saveDownload (*d);
}

void Manager::setDownloadSchedule (const juce::String& id, const juce::String& schedule)
{
    changeDownload (id, [&schedule] (Download& d) { d.setSchedule (isScheduleEnabled (schedule) ? schedule : juce::String()); });
}

void Manager::moveDownloadFiles (const juce::String& id, const juce::String& path)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        d->moveTo (path);
}

void Manager::executeFile (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        d->execute();
}

void Manager::revealDownloadFile (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* d = findDownload (id))
        d->revealDestination();
}

bool Manager::destinationExists (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    auto* d = findDownload (id);
    return d != nullptr && d->destinationExists();
}

Download* Manager::findDownload (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    for (auto& d : downloads)
        if (d->getId() == id)
            return d.get();
    return nullptr;
}

int Manager::indexOf (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < downloads.size(); ++i)
        if (downloads[i]->getId() == id)
            return (int) i;
    return -1;
}

DownloadState Manager::getDownloadState (Download& d)
{
    DownloadState s;
    s.info = d.getInfo();

    if (d.isFinished())                             s.state = stateFinished;
    else if (s.info.error != noError)               s.state = stateFailed;
    else if (d.isRunning())
    {
        s.state = stateDownloading;
        s.speed = d.getAverageSpeed();
    }
    else if (s.info.paused)                         s.state = statePaused;
    else if (isQueuePaused (s.info.queueId))        s.state = stateQueuePaused;
    else if (d.scheduleBlocks())                    s.state = stateScheduled;
    else if (queueScheduleBlocks (s.info.queueId))  s.state = stateQueueScheduled;
    else                                            s.state = stateWaiting;

    return s;
}

std::vector<DownloadState> Manager::getAllDownloadStates()
{
    const juce::ScopedLock sl (lock);
    std::vector<DownloadState> states;
    states.reserve (downloads.size());
    for (auto& d : downloads)
        states.push_back (getDownloadState (*d));
    return states;
}

double Manager::totalSpeed()
{
    const juce::ScopedLock sl (lock);
    double total = 0;
    for (auto& d : downloads)
        if (d->isRunning())
            total += d->getAverageSpeed();
    return total;
}

void Manager::saveDownloadOrder()
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;
    for (auto& d : downloads)
        ids.add (d->getId());
    setSetting ("download_order", ids.joinIntoString (","));
}

//==============================================================================
std::vector<QueueInfo> Manager::getQueues()
{
    const juce::ScopedLock sl (lock);
    std::vector<QueueInfo> result;
    for (auto& [id, q] : queues)
        result.push_back (q->info);
    return result;
}

std::optional<QueueInfo> Manager::findQueue (int queueId)
{
    const juce::ScopedLock sl (lock);
    if (auto* q = queueEntryFor (queueId))
        return q->info;
    return std::nullopt;
}

juce::String Manager::queueDisplayName (const QueueInfo& q)
{
    return q.getDisplayName();
}

juce::String Manager::uniqueQueueName (int queueId)
{
    if (queueId == QueueInfo::mainQueueId)
        return qor::translate ("Queue_MainQueueName");

    const juce::ScopedLock sl (lock);
    for (int n = 1;; ++n)
    {
        const auto name = regexReplace (qor::translate ("EditQueue_UniqueName"), "\\{0\\}", juce::String (n));
        const bool taken = std::any_of (queues.begin(), queues.end(), [&] (auto& entry)
        {
            return entry.first != queueId && entry.second->info.name == name;
        });
        if (! taken)
            return name;
    }
}

int Manager::addQueue (QueueInfo record)
{
    const juce::ScopedLock sl (lock);
    const int id = storage.insertQueue (record);
    if (id <= 0)
        return 0;

    record.id = id;
    record.schedule = {};
    queues[id] = std::make_unique<QueueEntry> (record);
    return id;
}

bool Manager::updateQueue (const QueueInfo& record)
{
    const juce::ScopedLock sl (lock);
    auto* q = queueEntryFor (record.id);
    if (q == nullptr)
        return true;

    if (! storage.updateQueue (record))
        return false;

    q->info = record;
    q->schedule.fromString (record.schedule);
    q->limiter->setLimit (record.maxDownloadRate);

    for (auto* l : std::vector<Listener*> (*listeners))
        l->queuesChanged();
    return true;
}

void Manager::deleteQueue (int queueId)
{
    const juce::ScopedLock sl (lock);
    if (queueId == QueueInfo::mainQueueId || queues.find (queueId) == queues.end())
        return;

    if (! storage.removeQueue (queueId))
        return;

    // Running transfers keep the old limiter alive through their own
    // references until they end.
    queues.erase (queueId);
    auto* main = queueEntryFor (QueueInfo::mainQueueId);

    for (auto& d : downloads)
    {
        if (d->getQueueId() == queueId)
        {
            d->setQueueId (QueueInfo::mainQueueId);
            d->setQueueLimiter (main != nullptr ? main->limiter : nullptr);
            saveDownload (*d);
        }
    }
}

bool Manager::isQueuePaused (int queueId)
{
    const juce::ScopedLock sl (lock);
    auto* q = queueEntryFor (queueId);
    return q != nullptr && q->info.paused;
}

bool Manager::queueScheduleBlocks (int queueId)
{
    const juce::ScopedLock sl (lock);
    auto* q = queueEntryFor (queueId);
    return q != nullptr && q->schedule.shouldStop();
}

void Manager::pauseQueue (int queueId)
{
    const juce::ScopedLock sl (lock);
    if (auto* q = queueEntryFor (queueId))
    {
        auto record = q->info;
        record.paused = true;
        if (storage.updateQueue (record))
            q->info.paused = true;
    }
}

void Manager::resumeQueue (int queueId)
{
    const juce::ScopedLock sl (lock);
    if (auto* q = queueEntryFor (queueId))
    {
        auto record = q->info;
        record.paused = false;
        if (storage.updateQueue (record))
            q->info.paused = false;
    }
}

void Manager::pauseAllQueues()
{
    const juce::ScopedLock sl (lock);
    for (auto& [id, q] : queues)
        pauseQueue (id);
}

void Manager::resumeAllQueues()
{
    const juce::ScopedLock sl (lock);
    for (auto& [id, q] : queues)
        resumeQueue (id);
}

bool Manager::anyQueueRunning()
{
    const juce::ScopedLock sl (lock);
    return std::any_of (queues.begin(), queues.end(), [] (auto& q) { return ! q.second->info.paused; });
}

bool Manager::anyQueuePaused()
{
    const juce::ScopedLock sl (lock);
    return std::any_of (queues.begin(), queues.end(), [] (auto& q) { return q.second->info.paused; });
}

QueueInfo Manager::createMainQueue()
{
    const juce::ScopedLock sl (lock);
    auto main = QueueInfo::createMainQueue();
    const int id = addQueue (main);

    // A database that hands out another id still gets its main queue under 1.
    if (id != QueueInfo::mainQueueId)
    {
        main.id = QueueInfo::mainQueueId;
        queues[QueueInfo::mainQueueId] = std::make_unique<QueueEntry> (main);
    }
    return queueEntryFor (QueueInfo::mainQueueId)->info;
}
