/*
 * Builds and refreshes a queue's run-time entry from its record, keeping one limiter object for
 * the entry's whole life.
 */
#include "engine/QueueEntry.h"

QueueEntry::QueueEntry (const QueueInfo& record)
    : info (record),
      limiter (std::make_shared<BandwidthLimiter>())
{
    schedule.fromString (info.schedule);
    limiter->setLimit (info.maxDownloadRate);
}

void QueueEntry::update (const QueueInfo& record)
{
    info = record;
    schedule.fromString (record.schedule);
    limiter->setLimit (record.maxDownloadRate);
}
