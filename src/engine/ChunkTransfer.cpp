/*
 * Runs one libcurl transfer for one chunk of a download. prepare configures the handle with the
 * byte range and an If-Range validator, onHeader keeps the headers the reply is judged on, and
 * onData feeds receive, which judges the reply once, writes accepted bytes at the chunk's offset
 * through the Owner and then throttles. describeReply and describeOutcome turn what the transfer
 * saw into the inputs of ChunkResponsePolicy. A callback that returns less than it was given ends
 * the transfer.
 */
#include "engine/ChunkTransfer.h"
#include "records/TextHelpers.h"

#include <cstring>

namespace
{
    // 128 KiB asked of libcurl as its receive buffer; failing to set it is only logged.
    constexpr long bufferSize = 131072;

    double nowMs() noexcept  { return juce::Time::getMillisecondCounterHiRes(); }
}

ChunkTransfer::ChunkTransfer (Owner& o, int chunkIndex, bool isRanged, juce::int64 done,
                              juce::int64 start, juce::int64 end)
    : owner (o), index (chunkIndex), ranged (isRanged), bytesDone (done),
      requestStart (start), requestEnd (end), lastDataTime (nowMs())
{
}

bool ChunkTransfer::prepare (RequestSettings request, const juce::String& validator, Limiters chunkLimiters)
{
    limiters = std::move (chunkLimiters);
    proxy = request.proxy;
    handle.reset (curl_easy_init());
    auto* h = handle.get();
    if (h == nullptr)
    {
        owner.log ("Unable to create a transfer (chunk=" + juce::String (index) + ")");
        return false;
    }

    if (curl_easy_setopt (h, CURLOPT_BUFFERSIZE, bufferSize) != CURLE_OK)
        owner.log ("Unable to set buffer size to 128k");

    // If-Range goes only with a ranged request; the validator kept here is what judgeReply
    // compares with the reply's ETag or Last-Modified.
    if (ranged && validator.isNotEmpty())
    {
        sentValidator = validator;
        request.extraHeaderLines.add ("If-Range: " + validator);
    }

    if (! configureRequest (h, request, headerList))
        return false;

    if (ranged)
    {
        // An inclusive range, e.g. start 1048576 and end 2097151 give "1048576-2097151".
        const auto range = juce::String (requestStart) + "-" + juce::String (requestEnd);
        curl_easy_setopt (h, CURLOPT_RANGE, range.toRawUTF8());
    }

    curl_easy_setopt (h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt (h, CURLOPT_WRITEDATA, this);
    lastDataTime = nowMs();
    return true;
}

juce::int64 ChunkTransfer::getBodyLength() const
{
    // Stays -1 when libcurl cannot report it; libcurl also gives -1 while the length is unknown.
    curl_off_t length = -1;
    if (curl_easy_getinfo (handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return (juce::int64) length;
}

ChunkResponsePolicy::Reply ChunkTransfer::describeReply() const
{
    ChunkResponsePolicy::Reply reply;
    reply.status = responseCode;
    reply.ranged = ranged;
    reply.requestStart = requestStart;
    reply.requestEnd = requestEnd;
    reply.contentRange = ResponseHeaders::parseContentRange (contentRange);
    reply.unsatisfiedTotal = ResponseHeaders::parseUnsatisfiedTotal (contentRange);
    // Content-Length counts only for a success; an error body's length says nothing of the file.
    reply.bodyLength = isHttpSuccess (responseCode) ? getBodyLength() : -1;
    reply.sentValidator = sentValidator;
    reply.replyETag = replyETag;
    reply.replyLastModified = replyLastModified;
    return reply;
}

ChunkResponsePolicy::Outcome ChunkTransfer::describeOutcome (CURLcode result) const
{
    long code = 0;
    curl_easy_getinfo (handle.get(), CURLINFO_RESPONSE_CODE, &code);

    ChunkResponsePolicy::Outcome outcome;
    outcome.verdict = verdict;
    outcome.status = (int) code;
    // A transfer that receive ended at the chunk's end counts as clean although libcurl reports a
    // write error.
    outcome.cleanEnd = result == CURLE_OK || reachedEnd;
    outcome.ranged = ranged;
    outcome.bytesThisTransfer = bytesThisTransfer;
    outcome.bytesDone = bytesDone;
    outcome.connectionRefused = result == CURLE_COULDNT_CONNECT;
    return outcome;
}

void ChunkTransfer::continueWithoutRanges (juce::int64 fileLength)
{
    // Becomes chunk 0 with nothing written; requestStart stays, as acceptWithoutRanges is only
    // given to a request from byte 0.
    index = 0;
    ranged = false;
    bytesDone = 0;
    // A length of 1000 gives an end of 999; 0 or unknown leaves the end open at -1.
    requestEnd = fileLength > 0 ? fileLength - 1 : -1;
}

size_t ChunkTransfer::onHeader (char* data, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<ChunkTransfer*> (userData);
    const auto n = size * count;

    // A status line starts a new response (after a redirect). Only short
    // headers matter here; longer lines cannot be one of them.
    if (n >= 5 && std::memcmp (data, "HTTP/", 5) == 0)
    {
        for (auto* s : { &t.contentRange, &t.replyETag, &t.replyLastModified, &t.retryAfter })
            s->clear();
    }
    else if (n < 600)
    {
        const auto line = utf8Text (data, n);
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (name.equalsIgnoreCase ("Content-Range"))       t.contentRange = value;
        else if (name.equalsIgnoreCase ("ETag"))           t.replyETag = value;
        else if (name.equalsIgnoreCase ("Last-Modified"))  t.replyLastModified = value;
        else if (name.equalsIgnoreCase ("Retry-After"))    t.retryAfter = value;
    }

    // Taking the whole line tells libcurl the header was handled; any other count aborts the
    // transfer.
    return n;
}

size_t ChunkTransfer::onData (char* data, size_t size, size_t count, void* userData)
{
    return static_cast<ChunkTransfer*> (userData)->receive (data, size * count);
}

void ChunkTransfer::judgeIfPending()
{
    // The reply is judged once; later calls keep the first verdict.
    if (verdict != ChunkResponsePolicy::ReplyVerdict::pending)
        return;

    long code = 0;
    curl_easy_getinfo (handle.get(), CURLINFO_RESPONSE_CODE, &code);
    responseCode = (int) code;
    if (code == 0)
        return;

    owner.log ("Received response code for chunk (chunk=" + juce::String (index) + ", code=" + juce::String (code) + ")");
    verdict = owner.judgeReply (*this);
}

size_t ChunkTransfer::receive (const char* data, size_t n)
{
    using ChunkResponsePolicy::ReplyVerdict;

    // Once a stop is asked no more body is taken: libcurl would otherwise go
    // on reading whatever the socket holds, unthrottled, within one perform
    // call. The bytes of this call are dropped, unwritten and uncounted.
    if (owner.isStopping())
        return 0;

    judgeIfPending();
    if (verdict == ReplyVerdict::pending)
        verdict = owner.judgeReply (*this);   // no status: dropped as a failure

    // A failure's body is consumed, so the transfer runs to its end and the outcome keeps its
    // status.
    if (verdict == ReplyVerdict::dropData)
        return n;
    if ((verdict != ReplyVerdict::accept && verdict != ReplyVerdict::acceptWithoutRanges) || owner.shouldAbort())
        return 0;   // ends this transfer

    // Writes go on where the last call stopped, e.g. requestStart 4096 after 1000 bytes writes at
    // 5096, clipped at requestEnd.
    const auto position = requestStart + bytesThisTransfer;
    auto toWrite = (juce::int64) n;
    if (requestEnd >= 0)
        toWrite = juce::jmin (toWrite, requestEnd - position + 1);

    if (toWrite > 0)
    {
        // A failed write returns 0, which ends the transfer.
        if (! owner.writeAt (data, (size_t) toWrite, position))
            return 0;

        // Progress only counts bytes that reached the file.
        bytesDone += toWrite;
        bytesThisTransfer += toWrite;
        owner.chunkWritten (*this, toWrite);
    }

    lastDataTime = nowMs();

    if (toWrite < (juce::int64) n)
    {
        // The server sent past the end of the chunk; what was asked for is in.
        reachedEnd = true;
        return 0;
    }

    // Each non-null limiter may sleep in turn; sleeping inside the callback holds back libcurl's
    // next read.
    for (auto& limiter : limiters)
        if (limiter != nullptr)
            limiter->throttle ((juce::int64) n);

    return n;
}
