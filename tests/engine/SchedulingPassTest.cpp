/*
 * Tests the pure decisions of SchedulingPass on a Snapshot of downloads, a concurrency maximum and
 * a status per queue. The decisions are which waiting download to start, which running one to stop
 * to make room, which running ones are blocked, and what state a download shows. Downloads are
 * written as short letter codes, and snapshot keeps their order, so every expected index is a
 * position in the code list; -1 means no download.
 */
#include "engine/SchedulingPass.h"

#include <gtest/gtest.h>

namespace
{
    using Queues = std::map<int, SchedulingPass::QueueStatus>;

    // open is all defaults, paused sets only the first of the two flags, and scheduled sets only
    // the second.
    const SchedulingPass::QueueStatus open {}, paused { true, false }, scheduled { false, true };

    /** A download in short form: R running, F finished, E failed, P paused,
        S its own schedule blocks, X pending reset or removal, M its file is
        being moved; the digits are
        its queue id. */
    SchedulingPass::DownloadStatus download (const std::string& code)
    {
        SchedulingPass::DownloadStatus d;
        juce::String queue;
        for (auto c : code)
        {
            switch (c)
            {
                case 'R': d.running = true; break;
                case 'F': d.finished = true; break;
                case 'E': d.failed = true; break;
                case 'P': d.paused = true; break;
                case 'S': d.scheduleBlocks = true; break;
                case 'X': d.pending = true; break;
                case 'M': d.moving = true; break;
                // Every other character, meaning the queue digits, is collected here. A code with
                // no digits gives an empty string, which getIntValue reads as queue 0.
                default:  queue += c; break;
            }
        }
        d.queueId = queue.getIntValue();
        return d;
    }

    // By default only queue 1 exists, and it is open.
    SchedulingPass::Snapshot snapshot (std::vector<std::string> codes, juce::int64 max, Queues queues = { { 1, open } })
    {
        SchedulingPass::Snapshot s;
        for (auto& c : codes)
            s.downloads.push_back (download (c));
        s.maxConcurrent = max;
        s.queues = std::move (queues);
        return s;
    }

    std::string describe (const std::vector<std::string>& codes)
    {
        std::string text;
        for (auto& c : codes)
            text += (text.empty() ? "" : ",") + c;
        return text;
    }
}

TEST (SchedulingPass, StartsTheFirstEligibleDownloadWhileThereIsRoom)
{
    struct Case { std::vector<std::string> downloads; juce::int64 max; Queues queues; int start; };
    // A download starts only if it is not running, finished, failed, paused, blocked by its own
    // schedule, pending or moving, and its queue is neither paused nor scheduled. A queue missing
    // from the map follows queue 1, and with no queues at all the download starts. A maximum of
    // zero or below starts nothing. In the third row one download runs against a maximum of 2, so
    // index 1 starts.
    const Case cases[] {
        { { "1", "1", "1" },                                 3, { { 1, open } },                 0 },
        { { "R1", "1" },                                     1, { { 1, open } },                -1 },
        { { "R1", "1" },                                     2, { { 1, open } },                 1 },
        { { "F1", "E1", "P1", "S1", "X1", "R1", "1" },       3, { { 1, open } },                 6 },
        { { "M1", "1" },                                     3, { { 1, open } },                 1 },   // started mid-copy it would open a file half there
        { { "2", "1" },                                      3, { { 1, open }, { 2, paused } },  1 },
        { { "2", "1" },                                      3, { { 1, open }, { 2, scheduled } }, 1 },
        { { "7" },                                           3, { { 1, paused } },              -1 },   // unknown queue: the main one's rules
        { { "7" },                                           3, {},                              0 },
        { { "1" },                                           0, { { 1, open } },                -1 },
        { { "1" },                                          -1, { { 1, open } },                -1 },
        { { "R1", "R1", "1" },                               1, { { 1, open } },                -1 },   // above the maximum
        { {},                                                3, { { 1, open } },                -1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (SchedulingPass::nextToStart (snapshot (c.downloads, c.max, c.queues)), c.start)
            << describe (c.downloads) << " max " << c.max;
}

TEST (SchedulingPass, MakesRoomByStoppingTheLastRunningDownload)
{
    struct Case { std::vector<std::string> downloads; juce::int64 max; Queues queues; int stop; };
    // A running download is stopped when the running count exceeds the maximum, or when the slots
    // are full and an eligible waiting download sits earlier in the list; the last running one is
    // chosen. In the fourth row, index 0 waits ahead of three running downloads with a maximum of
    // 3, so index 3 stops. In the sixth row the waiting one is last, so nothing stops.
    const Case cases[] {
        { { "R1", "R1", "R1" },          3, { { 1, open } },                  -1 },
        { { "R1", "R1", "R1" },          1, { { 1, open } },                   2 },   // too many
        { { "R1", "R1", "F1" },          1, { { 1, open } },                   1 },
        { { "1", "R1", "R1", "R1" },     3, { { 1, open } },                   3 },   // a higher one waits
        { { "R1", "1", "R1" },           2, { { 1, open } },                   2 },
        { { "R1", "R1", "R1", "1" },     3, { { 1, open } },                  -1 },   // the waiting one is lower
        { { "P1", "R1", "R1", "R1" },    3, { { 1, open } },                  -1 },
        { { "S1", "R1" },                1, { { 1, open } },                  -1 },
        { { "E1", "R1" },                1, { { 1, open } },                  -1 },
        { { "F1", "R1" },                1, { { 1, open } },                  -1 },
        { { "X1", "R1" },                1, { { 1, open } },                  -1 },   // about to be reset or removed
        { { "2", "R1" },                 1, { { 1, open }, { 2, scheduled } }, -1 },
        { { "2", "R1" },                 1, { { 1, open }, { 2, open } },      1 },
        { { "1", "R1" },                 2, { { 1, open } },                  -1 },   // room left: it simply starts
        { { "R1" },                      0, { { 1, open } },                   0 },
    };

    for (auto& c : cases)
    {
        const auto s = snapshot (c.downloads, c.max, c.queues);
        EXPECT_EQ (SchedulingPass::nextToMakeRoom (s), c.stop) << describe (c.downloads) << " max " << c.max;
        // tooManyOrHigherWaiting must agree with nextToMakeRoom on every row: it is true exactly
        // when an index is returned.
        EXPECT_EQ (SchedulingPass::tooManyOrHigherWaiting (s), c.stop >= 0) << describe (c.downloads) << " max " << c.max;
    }
}

TEST (SchedulingPass, StopsRunningDownloadsThatAreBlocked)
{
    struct Case { std::vector<std::string> downloads; Queues queues; std::vector<int> stopped; };
    // In the first row, RP1 is paused itself, RS1 is blocked by its own schedule, and R2 sits in
    // the paused queue 2, which gives 0, 2 and 3. R7 follows the open queue 1, and P1 is not
    // running.
    const Case cases[] {
        { { "RP1", "R1", "RS1", "R2", "R7", "P1" },  { { 1, open }, { 2, paused } },     { 0, 2, 3 } },
        { { "R2", "R3" },                            { { 1, open }, { 2, scheduled } },  { 0 } },   // 3 is unknown: main's rules
        { { "R7", "R1" },                            { { 1, paused } },                  { 0, 1 } },
        { { "R1", "1" },                             { { 1, open } },                    {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (SchedulingPass::blockedRunning (snapshot (c.downloads, 10, c.queues)), c.stopped) << describe (c.downloads);
}

TEST (SchedulingPass, DisplayStateNamesTheFirstReason)
{
    struct Case { std::string download; Queues queues; int state; };
    // The state follows the first matching reason, in the order moving, finished, failed,
    // downloading, paused, queue paused, own schedule, queue scheduled, otherwise waiting. So S1
    // in a paused queue shows queue paused rather than scheduled, and a pending download shows
    // waiting. Unlike the start rules, an unknown queue here shows no queue reason.
    const Case cases[] {
        { "MFE1", { { 1, paused } },    stateMoving },    // busy, so not "Finished" while the file is on its way
        { "M1",   { { 1, open } },      stateMoving },
        { "FE1",  { { 1, paused } },    stateFinished },
        { "ERP1", { { 1, open } },      stateFailed },
        { "RP1",  { { 1, paused } },    stateDownloading },
        { "PS1",  { { 1, paused } },    statePaused },
        { "S1",   { { 1, paused } },    stateQueuePaused },
        { "S1",   { { 1, scheduled } }, stateScheduled },
        { "1",    { { 1, scheduled } }, stateQueueScheduled },
        { "7",    { { 1, paused } },    stateWaiting },   // an unknown queue shows no reason
        { "1",    { { 1, open } },      stateWaiting },
        { "X1",   { { 1, open } },      stateWaiting },
    };

    for (auto& c : cases)
    {
        const auto s = snapshot ({ c.download }, 3, c.queues);
        EXPECT_EQ (SchedulingPass::displayState (s, s.downloads[0]), c.state) << c.download;
    }
}
