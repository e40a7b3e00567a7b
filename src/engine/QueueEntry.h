#pragma once

#include "engine/BandwidthLimiter.h"
#include "records/QueueInfo.h"
#include "records/Scheduler.h"

#include <memory>

/** The run-time object of one queue: its record, its limiter (shared with
    the transfers of its downloads) and its parsed schedule. */
struct QueueEntry
{
    explicit QueueEntry (const QueueInfo&);

    /** Takes a changed record: schedule parsed again, limiter rate set. */
    void update (const QueueInfo&);

    QueueInfo info;
    std::shared_ptr<BandwidthLimiter> limiter;
    Scheduler schedule;
};
