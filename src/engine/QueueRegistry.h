#pragma once

#include "engine/QueueEntry.h"
#include "engine/SchedulingPass.h"

#include <map>
#include <optional>
#include <vector>

class Storage;

/** The queues by id, and the commands on them. Every change is written
    first; a failed write changes nothing in memory.

    Callable from any thread. Writes are serialised by a lock of their own,
    taken after the Manager's and held across the database write; the map's
    lock is held only briefly and never across a write, so reads (display
    states, scheduling) do not wait for the database. Neither ever takes a
    Download's lock. */
class QueueRegistry
{
public:
    explicit QueueRegistry (Storage&);

    /** Replaces every queue by the stored ones; makes the main queue when
        there is none. False when the table could not be read. A stored name
        longer than QueueInfo::maxNameLength is cut in memory. */
    bool load();

    std::vector<QueueInfo> getAll() const;
    std::optional<QueueInfo> find (int queueId) const;
    bool contains (int queueId) const;

    /** The id itself when it names a queue, else the main queue's. */
    int resolve (int queueId) const;

    /** The queue's limiter, or null for an unknown id. */
    std::shared_ptr<BandwidthLimiter> limiterOf (int queueId) const;

    /** The new id (with an empty schedule), or 0 when it could not be
        stored. add and update cut a long name (QueueInfo::limitName). */
    int add (QueueInfo);

    enum class UpdateResult { unknownQueue, notStored, updated };
    UpdateResult update (const QueueInfo&);

    /** Not the main queue. False when unknown or the row could not be deleted.
        Running transfers keep the removed limiter alive through their own
        references. */
    bool remove (int queueId);

    bool isPaused (int queueId) const;
    bool scheduleBlocks (int queueId) const;
    void setPaused (int queueId, bool paused);
    void setAllPaused (bool paused);
    bool anyPaused() const;
    bool anyRunning() const;

    /** The first "Queue # n" that no queue but this one has as its name;
        for the main queue its translated name. */
    juce::String uniqueName (int queueId) const;

    /** Stores the main queue's record and keeps it under id 1 whatever id
        the database handed out. */
    QueueInfo createMainQueue();

    /** Paused and schedule state of every queue, as of now. */
    std::map<int, SchedulingPass::QueueStatus> statuses() const;

private:
    const QueueEntry* entry (int queueId) const;

    Storage& storage;
    juce::CriticalSection writeLock;         // one change at a time, row then memory
    mutable juce::CriticalSection lock;      // the map; never held across a write
    std::map<int, std::unique_ptr<QueueEntry>> queues;

    JUCE_DECLARE_NON_COPYABLE (QueueRegistry)
};
