#pragma once

#include "engine/ChunkLayout.h"
#include "engine/ChunkTransfer.h"
#include "engine/RunDestination.h"
#include "records/DownloadInfo.h"

#include <memory>
#include <vector>

class Download;

/** The transfer stage of one run of a download, on the download's thread:
    it opens the destination, drives the chunk transfers through one libcurl
    multi handle, holds new chunks back after failures, drops stalled ones,
    syncs the file periodically and performs a pending move.

    It owns the destination file and a working copy of the record's progress,
    and takes the download's lock only to publish that progress (and to read
    what the user may change meanwhile: limits, credentials, a move). */
class TransferRun  : public ChunkTransfer::Owner
{
public:
    explicit TransferRun (Download&);
    ~TransferRun() override;

    /** Checks and opens the destination, then transfers until the file is
        complete, a failure is recorded, the thread is asked to stop or the
        file changed on the server. The file is closed and synced, and the
        record published, before it returns. */
    void execute();

    /** Performs a move requested while the run held the file, with the file
        closed; reopened afterwards when it was open. */
    void applyPendingMove();

private:
    bool prepareDestination();
    void transferLoop();
    void finish();

    int nextChunkToStart() const;
    bool isChunkRunning (int index) const;
    void startNewChunk();
    void processCompletedTransfers();
    void handleDone (ChunkTransfer&, CURLcode result);
    void checkChunkTimeouts();
    void syncPeriodically();
    void exchangeWithDownload();
    void publish();
    void stopAllChunks (bool logEach);
    void removeTransfer (ChunkTransfer*);
    void countFailure (int httpCode);
    void restartWithoutRanges();
    void setLayout (bool canResume, juce::int64 length, juce::int64 chunkSize);
    void failWrite (int error);

    // ChunkTransfer::Owner
    ChunkResponsePolicy::ReplyVerdict judgeReply (ChunkTransfer&) override;
    bool writeAt (const char* data, size_t n, juce::int64 offset) override;
    void chunkWritten (ChunkTransfer&, juce::int64 n) override;
    bool shouldAbort() const override;
    bool isStopping() const override;
    void log (const juce::String&) const override;

    Download& download;
    DownloadInfo work;                  // the run's copy; progress fields are published from it
    ChunkLayout layout { false, -1, 0 };
    RunDestination file;
    CurlMultiPtr multi;
    std::vector<std::unique_ptr<ChunkTransfer>> transfers;

    double lastChunkFailureTime = 0;    // monotonic ms; 0 for none in this run
    double holdUntil = 0;               // no new chunk before (monotonic ms): Retry-After
    int connectionCap = 1 << 30;        // lowered when the server refuses more
    int lastStatus = 0;
    bool wasRanged = false;
    double lastTimeoutCheckTime = 0;
    double lastSyncTime = 0;
    int retryHoldMs = 30000;
    double syncIntervalMs = 30000.0;
    bool dataReceived = false;
    bool serverFileChanged = false;
    int attemptsWithoutProgress = 0;
    int rangeRefusals = 0;
    int busyWaits = 0;                  // waits spent on a server busy from the run's first request
    std::vector<juce::int64> syncedChunks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferRun)
};
