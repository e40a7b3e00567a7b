#pragma once

#include "records/DownloadState.h"
#include "records/QueueInfo.h"

#include <map>
#include <vector>

/** The stop and start rules of the manager loop, as pure functions over a
    snapshot of the downloads (in list order, index = priority) and queues.
    The Manager takes the snapshot under its lock and acts on the answers. */
struct SchedulingPass
{
    struct QueueStatus
    {
        bool paused = false;
        bool scheduleBlocks = false;
    };

    struct DownloadStatus
    {
        bool running = false;
        bool finished = false;
        bool failed = false;            // error != 0
        bool paused = false;
        bool scheduleBlocks = false;    // its own schedule
        bool pending = false;           // about to be reset or removed
        bool moving = false;            // its file is being moved (Download::isMoving)
        int queueId = QueueInfo::mainQueueId;
    };

    struct Snapshot
    {
        std::vector<DownloadStatus> downloads;
        std::map<int, QueueStatus> queues;
        juce::int64 maxConcurrent = 0;
    };

    /** Paused, its own schedule blocks, or its queue (an unknown queue
        counts as the main one) is paused or scheduled off. */
    static bool isBlocked (const Snapshot&, const DownloadStatus&);

    /** Could start now: not running, finished, failed, pending, moving or blocked. */
    static bool isEligible (const Snapshot&, const DownloadStatus&);

    static int runningCount (const Snapshot&);

    /** Running downloads that must stop, in list order. */
    static std::vector<int> blockedRunning (const Snapshot&);

    /** More run than allowed, or, at the maximum, an eligible download stands
        above a running one. */
    static bool tooManyOrHigherWaiting (const Snapshot&);

    /** The download to stop to make room (the last running one), or -1. */
    static int nextToMakeRoom (const Snapshot&);

    /** The first eligible download when there is room, or -1. */
    static int nextToStart (const Snapshot&);

    /** What the views show (a DisplayState): moving, finished, failed,
        downloading, then why it waits. Queues by their exact id: an unknown one neither
        pauses nor schedules. */
    static int displayState (const Snapshot&, const DownloadStatus&);
};
