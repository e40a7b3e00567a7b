#include "engine/ChunkTransfer.h"

#include <cstring>

namespace
{
    constexpr long bufferSize = 131072;

    double nowMs() noexcept  { return juce::Time::getMillisecondCounterHiRes(); }
}

ChunkTransfer::ChunkTransfer (Owner& o, int chunkIndex, bool isRanged, juce::int64 done,
                              juce::int64 start, juce::int64 end)
    : owner (o), index (chunkIndex), ranged (isRanged), bytesDone (done),
      requestStart (start), requestEnd (end), lastDataTime (nowMs())
{
}

bool ChunkTransfer::prepare (const RequestSettings& request, Limiters chunkLimiters)
{
    limiters = std::move (chunkLimiters);
    handle.reset (curl_easy_init());
    auto* h = handle.get();
    if (h == nullptr)
    {
        owner.log ("Unable to create a transfer (chunk=" + juce::String (index) + ")");
        return false;
    }

    if (curl_easy_setopt (h, CURLOPT_BUFFERSIZE, bufferSize) != CURLE_OK)
        owner.log ("Unable to set buffer size to 128k");

    if (! configureRequest (h, request, headerList))
        return false;

    if (ranged)
    {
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
    curl_off_t length = -1;
    if (curl_easy_getinfo (handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return (juce::int64) length;
}

void ChunkTransfer::continueWithoutRanges (juce::int64 fileLength)
{
    index = 0;
    ranged = false;
    bytesDone = 0;
    requestEnd = fileLength > 0 ? fileLength - 1 : -1;
}

size_t ChunkTransfer::onHeader (char* data, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<ChunkTransfer*> (userData);
    const auto n = size * count;

    // Only Content-Range matters here; longer lines cannot be one.
    if (n >= 5 && std::memcmp (data, "HTTP/", 5) == 0)
    {
        t.contentRange.clear();
    }
    else if (n < 256)
    {
        const auto line = juce::String::fromUTF8 (data, (int) n);
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Content-Range"))
            t.contentRange = line.fromFirstOccurrenceOf (":", false, false).trim();
    }

    return n;
}

size_t ChunkTransfer::onData (char* data, size_t size, size_t count, void* userData)
{
    return static_cast<ChunkTransfer*> (userData)->receive (data, size * count);
}

size_t ChunkTransfer::receive (const char* data, size_t n)
{
    using ChunkResponsePolicy::ReplyVerdict;

    if (verdict == ReplyVerdict::pending)
    {
        long code = 0;
        curl_easy_getinfo (handle.get(), CURLINFO_RESPONSE_CODE, &code);
        responseCode = (int) code;
        if (code != 0)
            owner.log ("Received response code for chunk (chunk=" + juce::String (index) + ", code=" + juce::String (code) + ")");
        verdict = owner.judgeReply (*this);
    }

    if (verdict == ReplyVerdict::dropData)
        return n;
    if ((verdict != ReplyVerdict::accept && verdict != ReplyVerdict::acceptWithoutRanges) || owner.shouldAbort())
        return 0;   // ends this transfer

    const auto position = requestStart + bytesThisTransfer;
    auto toWrite = (juce::int64) n;
    if (requestEnd >= 0)
        toWrite = juce::jmin (toWrite, requestEnd - position + 1);

    if (toWrite > 0)
    {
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

    if (owner.isStopping())
        return n;

    for (auto& limiter : limiters)
        if (limiter != nullptr)
            limiter->throttle ((juce::int64) n);

    return n;
}
