/*
 * Keeps the queues in an id-keyed map of entries and writes every change to storage before memory.
 * Each command holds writeLock for its whole course, so the row write and the map change happen as
 * one step, while the map's lock covers only reads and the final map change. Nested commands such
 * as load, setAllPaused and createMainQueue take writeLock again, which a JUCE CriticalSection
 * allows on the same thread.
 */
#include "engine/QueueRegistry.h"
#include "records/LanguageRegistry.h"
#include "records/Storage.h"
#include "records/TextHelpers.h"

#include <algorithm>

QueueRegistry::QueueRegistry (Storage& s)
    : storage (s)
{
}

bool QueueRegistry::load()
{
    // The rows are read before any lock is taken; on a failed read the map keeps its old queues.
    std::vector<QueueInfo> rows;
    if (storage.getAllQueues (rows).failed())
        return false;

    const juce::ScopedLock wl (writeLock);
    {
        const juce::ScopedLock sl (lock);
        queues.clear();
        for (auto& q : rows)
        {
            // An older version stored names of any length; the cut one is
            // written with the queue's next change.
            q.name = QueueInfo::limitName (q.name);
            queues[q.id] = std::make_unique<QueueEntry> (q);
        }
    }

    // Runs after the map lock is released, since createMainQueue writes to the database.
    if (! contains (QueueInfo::mainQueueId))
        createMainQueue();
    return true;
}

// Takes no lock: every caller holds the map's lock around this call and its use of the pointer.
const QueueEntry* QueueRegistry::entry (int queueId) const
{
    auto found = queues.find (queueId);
    return found != queues.end() ? found->second.get() : nullptr;
}

std::vector<QueueInfo> QueueRegistry::getAll() const
{
    const juce::ScopedLock sl (lock);
    std::vector<QueueInfo> result;
    for (auto& [id, q] : queues)
        result.push_back (q->info);
    return result;
}

std::optional<QueueInfo> QueueRegistry::find (int queueId) const
{
    const juce::ScopedLock sl (lock);
    if (auto* q = entry (queueId))
        return q->info;
    return std::nullopt;
}

bool QueueRegistry::contains (int queueId) const
{
    const juce::ScopedLock sl (lock);
    return entry (queueId) != nullptr;
}

int QueueRegistry::resolve (int queueId) const
{
    // Zero, a negative id or an unknown one such as a deleted queue's all give the main queue's
    // id.
    return queueId > 0 && contains (queueId) ? queueId : QueueInfo::mainQueueId;
}

std::shared_ptr<BandwidthLimiter> QueueRegistry::limiterOf (int queueId) const
{
    const juce::ScopedLock sl (lock);
    auto* q = entry (queueId);
    return q != nullptr ? q->limiter : nullptr;
}

int QueueRegistry::add (QueueInfo record)
{
    record.name = QueueInfo::limitName (record.name);
    const juce::ScopedLock wl (writeLock);
    const int id = storage.insertQueue (record);
    if (id <= 0)
        return 0;

    record.id = id;
    record.schedule = {};
    const juce::ScopedLock sl (lock);
    queues[id] = std::make_unique<QueueEntry> (record);
    return id;
}

QueueRegistry::UpdateResult QueueRegistry::update (const QueueInfo& given)
{
    auto record = given;
    record.name = QueueInfo::limitName (record.name);
    const juce::ScopedLock wl (writeLock);
    // writeLock keeps the queue from being removed between this check and the map change.
    if (! contains (record.id))
        return UpdateResult::unknownQueue;

    if (! storage.updateQueue (record))
        return UpdateResult::notStored;

    const juce::ScopedLock sl (lock);
    // Updates the existing entry, so its limiter object, shared with running transfers, only gets
    // a new rate.
    queues[record.id]->update (record);
    return UpdateResult::updated;
}

bool QueueRegistry::remove (int queueId)
{
    const juce::ScopedLock wl (writeLock);
    if (queueId == QueueInfo::mainQueueId || ! contains (queueId))
        return false;

    if (! storage.removeQueue (queueId))
        return false;

    const juce::ScopedLock sl (lock);
    queues.erase (queueId);
    return true;
}

bool QueueRegistry::isPaused (int queueId) const
{
    const juce::ScopedLock sl (lock);
    auto* q = entry (queueId);
    return q != nullptr && q->info.paused;
}

bool QueueRegistry::scheduleBlocks (int queueId) const
{
    const juce::ScopedLock sl (lock);
    auto* q = entry (queueId);
    return q != nullptr && q->schedule.shouldStop();
}

void QueueRegistry::setPaused (int queueId, bool paused)
{
    const juce::ScopedLock wl (writeLock);
    // The stored copy differs only in the paused flag; memory changes only after a successful
    // write.
    auto record = find (queueId);
    if (! record.has_value())
        return;

    record->paused = paused;
    if (! storage.updateQueue (*record))
        return;

    const juce::ScopedLock sl (lock);
    queues[queueId]->info.paused = paused;
}

void QueueRegistry::setAllPaused (bool paused)
{
    const juce::ScopedLock wl (writeLock);
    // Works on a copy, so each setPaused takes the map lock on its own; a failed write leaves that
    // queue unchanged while the rest still change.
    for (auto& q : getAll())
        setPaused (q.id, paused);
}

bool QueueRegistry::anyPaused() const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (queues.begin(), queues.end(), [] (auto& q) { return q.second->info.paused; });
}

bool QueueRegistry::anyRunning() const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (queues.begin(), queues.end(), [] (auto& q) { return ! q.second->info.paused; });
}

juce::String QueueRegistry::uniqueName (int queueId) const
{
    if (queueId == QueueInfo::mainQueueId)
        return qor::translate ("Queue_MainQueueName");

    const juce::ScopedLock sl (lock);
    // Ends at the first free number: with n = 1 and n = 2 taken by other queues, n = 3 is
    // returned. This queue's own name never counts as taken.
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

QueueInfo QueueRegistry::createMainQueue()
{
    const juce::ScopedLock wl (writeLock);
    auto main = QueueInfo::createMainQueue();
    const int id = add (main);

    // A database that hands out another id still gets its main queue under 1.
    const juce::ScopedLock sl (lock);
    // When add got another id, or failed with 0, the record is placed under the main id in memory
    // only; when it got 1, add already made the entry.
    if (id != QueueInfo::mainQueueId)
    {
        main.id = QueueInfo::mainQueueId;
        queues[QueueInfo::mainQueueId] = std::make_unique<QueueEntry> (main);
    }
    return queues[QueueInfo::mainQueueId]->info;
}

std::map<int, SchedulingPass::QueueStatus> QueueRegistry::statuses() const
{
    const juce::ScopedLock sl (lock);
    std::map<int, SchedulingPass::QueueStatus> result;
    // Copied under one hold of the lock, so a scheduling pass sees every queue as of the same
    // moment.
    for (auto& [id, q] : queues)
        result[id] = { q->info.paused, q->schedule.shouldStop() };
    return result;
}
