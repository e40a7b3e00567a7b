#include "engine/ChunkResponsePolicy.h"
#include "engine/RequestOptions.h"

namespace ChunkResponsePolicy
{

ReplyVerdict judgeReply (const Reply& r)
{
    if (! isHttpSuccess (r.status))
    {
        // Nothing to send from there: the file has another length now.
        if (r.status == 416 && r.ranged && r.unsatisfiedTotal >= 0 && r.unsatisfiedTotal != r.fileLength)
            return ReplyVerdict::fileChanged;
        return ReplyVerdict::dropData;
    }

    // Without ranges the body is the whole file: one of another length is
    // another file, and clipping it at the old length would be "finished".
    const bool lengthChanged = r.fileLength >= 0 && r.bodyLength >= 0 && r.bodyLength != r.fileLength;

    if (! r.ranged)
        return lengthChanged ? ReplyVerdict::fileChanged : ReplyVerdict::accept;

    if (r.sentValidator.isNotEmpty())
    {
        // If-Range: a server that knows ranges answers 200 only when its file
        // is no longer the one the validator names. The same validator in a
        // 200 is a server that ignores ranges altogether (judged below).
        const auto& seen = r.sentValidator.startsWith ("\"") ? r.replyETag : r.replyLastModified;
        if (r.status == 200 ? seen != r.sentValidator : seen.isNotEmpty() && seen != r.sentValidator)
            return ReplyVerdict::fileChanged;
    }

    if (r.status == 206)
    {
        const auto& range = r.contentRange;
        if (range.valid && range.first == r.requestStart && range.last <= r.requestEnd)
            return range.total >= 0 && range.total != r.fileLength ? ReplyVerdict::fileChanged
                                                                    : ReplyVerdict::accept;

        // A range other than the one asked for (often open-ended) cannot be
        // written at this chunk's offset.
        return ReplyVerdict::wrongRange;
    }

    // The whole body from byte 0 to a ranged request: usable only when this is
    // the one transfer and it asked from byte 0. Written at a chunk's offset
    // it would corrupt the file.
    if (r.requestStart == 0 && r.onlyTransfer)
        return lengthChanged ? ReplyVerdict::fileChanged : ReplyVerdict::acceptWithoutRanges;

    return ReplyVerdict::rangeIgnored;
}

DoneVerdict judgeOutcome (const Outcome& o)
{
    switch (o.verdict)
    {
        case ReplyVerdict::fileChanged:   return DoneVerdict::fileChanged;
        case ReplyVerdict::wrongRange:
        case ReplyVerdict::rangeIgnored:  return DoneVerdict::refusedReply;
        case ReplyVerdict::pending:
        case ReplyVerdict::dropData:
        case ReplyVerdict::accept:
        case ReplyVerdict::acceptWithoutRanges:
            break;
    }

    if (isHttpSuccess (o.status))
    {
        if (o.ranged)
        {
            // The libcurl result does not matter: a short transfer goes on
            // from its first missing byte.
            if (o.bytesThisTransfer > 0 || o.chunkComplete)
                return DoneVerdict::progress;
            return DoneVerdict::noProgress;
        }

        if (o.cleanEnd && (o.fileLength < 0 || o.bytesDone >= o.fileLength))
            return DoneVerdict::wholeFile;
        return DoneVerdict::cutShort;
    }

    // A server that limits connections per client: the transfers that got
    // through go on, and this chunk waits for one of them.
    const bool limited = o.status == 503 || o.status == 429 || (o.status == 0 && o.connectionRefused);
    if (limited && o.othersRunning)
        return DoneVerdict::overLimit;

    // The server refuses this request; asking again will not help.
    if (o.status >= 400 && o.status < 500 && o.status != 408 && o.status != 429)
        return DoneVerdict::refused;

    return o.dataReceivedInRun ? DoneVerdict::chunkFailed : DoneVerdict::failed;
}

int retryAfterMs (const juce::String& retryAfter)
{
    const auto text = retryAfter.trim();
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return -1;
    return juce::jmin (text.getIntValue(), 60) * 1000;
}

} // namespace ChunkResponsePolicy
