#pragma once

#include "engine/ResponseHeaders.h"

/** The verdicts on a chunk transfer's reply and on its end. Pure functions of
    what the transfer saw and what the record says; the run acts on them. */
namespace ChunkResponsePolicy
{
    /** What a reply is judged on when its first body bytes arrive. */
    struct Reply
    {
        int status = 0;
        bool ranged = false;                    // a byte range was asked for
        juce::int64 requestStart = 0;           // first byte asked for
        juce::int64 requestEnd = -1;            // last byte asked for, -1 open-ended
        ResponseHeaders::ContentRange contentRange;
        juce::int64 bodyLength = -1;            // Content-Length, -1 unknown
        juce::int64 fileLength = -1;            // the record's length, -1 unknown
        bool onlyTransfer = false;              // no other transfer of the run runs
        juce::String sentValidator;             // sent as If-Range; "" for none
        juce::String replyETag, replyLastModified;
        juce::int64 unsatisfiedTotal = -1;      // N of a 416's "bytes */N"
    };

    enum class ReplyVerdict
    {
        pending,                // no body byte yet
        dropData,               // not a success: the body is read and dropped
        accept,                 // written at the chunk's offset
        acceptWithoutRanges,    // the whole file from byte 0: go on without ranges
        wrongRange,             // another range than asked for: refused
        rangeIgnored,           // the whole body to a ranged request that needs an offset: refused
        fileChanged             // another file than the record's: start again
    };

    ReplyVerdict judgeReply (const Reply&);

    /** What a transfer is judged on when libcurl reports it done. */
    struct Outcome
    {
        ReplyVerdict verdict = ReplyVerdict::pending;
        int status = 0;                         // 0 when no response came
        bool cleanEnd = false;                  // the body ended as announced (or at the chunk's end)
        bool ranged = false;
        juce::int64 bytesThisTransfer = 0;
        juce::int64 bytesDone = 0;              // of the chunk, written
        bool chunkComplete = false;
        juce::int64 fileLength = -1;
        bool dataReceivedInRun = false;         // some transfer of the run wrote data
        bool othersRunning = false;             // another transfer of the run is still going
        bool connectionRefused = false;         // no connection could be made
    };

    enum class DoneVerdict
    {
        progress,           // a ranged chunk moved on (or is complete): resumed from its first missing byte
        wholeFile,          // without ranges: the body is complete; its length is now known
        noProgress,         // a success that brought nothing: counts as an attempt without progress
        refusedReply,       // a reply refused by judgeReply: counts as an attempt without progress
        cutShort,           // without ranges, ended early: nothing to resume, counts as an attempt
        overLimit,          // the server takes no more connections: this chunk waits for a working one
        serverBusy,         // 503/429 before anything of the run got through, nothing else running: the run waits and asks again
        chunkFailed,        // failed after data in this run: the others go on, new chunks wait
        refused,            // a 4xx that asking again will not change: the download fails
        failed,             // failed before any data in this run: the download fails
        fileChanged         // the server's file is another one now: start again from 0
    };

    DoneVerdict judgeOutcome (const Outcome&);

    /** A server that answered ranged requests this often with something else
        is fetched from byte 0 on one connection. */
    constexpr int rangeRefusalsBeforeRestart = 2;

    /** How long a Retry-After value holds new connections back, in ms from
        `now`, at most a minute: delay-seconds, or an HTTP date (IMF-fixdate;
        0 once it has passed). -1 when absent or unreadable. */
    int retryAfterMs (const juce::String& retryAfter, juce::Time now);

    /** A run whose first request finds the server busy asks again this many
        times before the download fails. */
    constexpr int busyRetries = 5;
    constexpr int busyBackoffMs = 2000;

    /** The wait before asking a busy server again for the attempt-th time (0
        for the first): the server's Retry-After (retryAfterMs, -1 for none),
        else backoffMs doubled per attempt; at most a minute either way. -1
        once busyRetries waits have been spent: the download fails. */
    int busyWaitMs (int attempt, int retryAfterMs, int backoffMs = busyBackoffMs);
}
