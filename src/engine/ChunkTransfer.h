#pragma once

#include "engine/BandwidthLimiter.h"
#include "engine/ChunkResponsePolicy.h"
#include "engine/CurlHandles.h"
#include "engine/RequestOptions.h"

#include <array>
#include <memory>

/** One connection of a download's run: the easy handle fetching one chunk,
    its header list, its libcurl callbacks and the limiters it throttles
    through. Everything runs on the download thread (the callbacks inside
    curl_multi_perform), so it takes no lock of its own. */
class ChunkTransfer
{
public:
    /** The run the transfer belongs to. */
    struct Owner
    {
        virtual ~Owner() = default;
        /** The verdict on the reply, asked once, when its first body bytes arrive. */
        virtual ChunkResponsePolicy::ReplyVerdict judgeReply (ChunkTransfer&) = 0;
        /** Writes n bytes at the file offset; false ends the transfer (the run recorded why). */
        virtual bool writeAt (const char* data, size_t n, juce::int64 offset) = 0;
        /** Called after bytes of this transfer reached the file. */
        virtual void chunkWritten (ChunkTransfer&, juce::int64 n) = 0;
        /** True when every transfer is to end now (a recorded failure). */
        virtual bool shouldAbort() const = 0;
        /** True once the thread is asked to stop: no more body is written. */
        virtual bool isStopping() const = 0;
        virtual void log (const juce::String&) const = 0;
    };

    using Limiters = std::array<std::shared_ptr<BandwidthLimiter>, 3>;   // download, queue, global

    /** A transfer of chunk index whose bytesDone bytes are written; a ranged
        one asks for requestStart..requestEnd. */
    ChunkTransfer (Owner&, int index, bool ranged, juce::int64 bytesDone,
                   juce::int64 requestStart, juce::int64 requestEnd);

    /** Builds the easy handle; false (logged) when the request cannot be
        made safely or at all. A ranged request carries the validator as
        If-Range, so that a changed file comes back whole instead of mixed. */
    bool prepare (RequestSettings, const juce::String& validator, Limiters);

    /** Judges a reply that ended without a body byte (a 416, an empty 206). */
    void judgeIfPending();

    CURL* getHandle() const noexcept                    { return handle.get(); }
    int getIndex() const noexcept                       { return index; }
    bool isRanged() const noexcept                      { return ranged; }
    juce::int64 getBytesDone() const noexcept           { return bytesDone; }
    juce::int64 getBytesThisTransfer() const noexcept   { return bytesThisTransfer; }
    juce::int64 getRequestStart() const noexcept        { return requestStart; }
    juce::int64 getRequestEnd() const noexcept          { return requestEnd; }
    bool hasReachedEnd() const noexcept                 { return reachedEnd; }
    int getResponseCode() const noexcept                { return responseCode; }
    ChunkResponsePolicy::ReplyVerdict getVerdict() const noexcept { return verdict; }
    const juce::String& getRetryAfter() const noexcept  { return retryAfter; }
    const juce::String& getProxy() const noexcept       { return proxy; }
    double getLastDataTime() const noexcept             { return lastDataTime; }
    const Limiters& getLimiters() const noexcept        { return limiters; }

    /** What this transfer knows of its reply; the run adds what the record
        and the other transfers say. */
    ChunkResponsePolicy::Reply describeReply() const;
    ChunkResponsePolicy::Outcome describeOutcome (CURLcode result) const;

    /** The server sent the whole file to this ranged request from byte 0:
        it becomes chunk 0 of a download without ranges. */
    void continueWithoutRanges (juce::int64 fileLength);

private:
    /** Content-Length of the reply, -1 when unknown. */
    juce::int64 getBodyLength() const;

    static size_t onHeader (char*, size_t, size_t, void*);
    static size_t onData (char*, size_t, size_t, void*);
    size_t receive (const char* data, size_t n);

    Owner& owner;
    int index = 0;
    bool ranged = false;
    juce::int64 bytesDone = 0;          // of this chunk, written
    juce::int64 requestStart = 0;       // file offset of the first byte asked for
    juce::int64 requestEnd = -1;        // last byte asked for, -1 open-ended
    juce::int64 bytesThisTransfer = 0;
    bool reachedEnd = false;            // stopped reading at the end of the chunk
    int responseCode = 0;
    ChunkResponsePolicy::ReplyVerdict verdict = ChunkResponsePolicy::ReplyVerdict::pending;
    juce::String contentRange, replyETag, replyLastModified, retryAfter, sentValidator;
    juce::String proxy;
    double lastDataTime = 0;            // monotonic ms
    Limiters limiters;
    CurlEasyPtr handle;
    CurlSlistPtr headerList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChunkTransfer)
};
