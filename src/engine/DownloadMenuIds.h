#pragma once

#include <array>

/** Item ids of the download views' context menu. Queue and speed items carry
    their value above a base; the quotient by 100000000 tells them apart,
    which assumes queue ids below 100000000. */
struct DownloadMenuIds
{
    enum Command
    {
        pause = 1,
        resume = 2,
        restart = 3,
        remove = 4,
        properties = 5,
        executeFile = 6,
        openLocation = 7,
        schedule = 9,
        moveUp = 10,
        moveDown = 11,
        moveToTop = 12,
        moveToBottom = 13,
        removeAll = 14,
        removeCompleted = 15,
        retry = 17,
        moveFiles = 18
    };

    static constexpr int queueBase = 1600000000;
    static constexpr int speedBase = 800000000;

    /** The rates of the speed submenu: 128 KB/s doubling up to 32 MB/s. */
    static constexpr std::array<int, 9> rates { 131072, 262144, 524288, 1048576, 2097152,
                                                4194304, 8388608, 16777216, 33554432 };

    static int queueItem (int queueId)      { return queueBase + queueId; }
    /** -1 (no limit) is the base itself. */
    static int speedItem (int rate)         { return speedBase + (rate < 0 ? 0 : rate); }

    struct Decoded
    {
        enum Kind { command, queue, speed } kind = command;
        int value = 0;   // the command, queue id or rate (-1 for no limit)
    };

    static Decoded decode (int id)
    {
        switch (id / 100000000)
        {
            case 16: return { Decoded::queue, id - queueBase };
            case 8:  return { Decoded::speed, id == speedBase ? -1 : id - speedBase };
            default: return { Decoded::command, id };
        }
    }
};
