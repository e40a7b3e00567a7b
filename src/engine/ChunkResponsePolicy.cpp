#include "engine/ChunkResponsePolicy.h"
#include "engine/RequestOptions.h"

#include <optional>

namespace
{
    /** "Sun, 06 Nov 1994 08:49:37 GMT", the one date form servers are to
        send; the obsolete forms read as unreadable. */
    std::optional<juce::Time> parseHttpDate (const juce::String& text)
    {
        auto parts = juce::StringArray::fromTokens (text, " ", "");
        if (parts.size() != 6 || parts[0].length() != 4 || ! parts[0].endsWithChar (',') || parts[5] != "GMT")
            return std::nullopt;

        const auto digits = [] (const juce::String& s, int length)
        {
            return s.length() == length && s.containsOnly ("0123456789");
        };

        const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        const auto month = months.indexOf (parts[2]);
        const auto clock = juce::StringArray::fromTokens (parts[4], ":", "");
        if (! digits (parts[1], 2) || month < 0 || ! digits (parts[3], 4) || clock.size() != 3
             || ! digits (clock[0], 2) || ! digits (clock[1], 2) || ! digits (clock[2], 2))
            return std::nullopt;

        const int day = parts[1].getIntValue(), hours = clock[0].getIntValue(),
                  minutes = clock[1].getIntValue(), seconds = clock[2].getIntValue();
        if (day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 60)
            return std::nullopt;

        return juce::Time (parts[3].getIntValue(), month, day, hours, minutes, seconds, 0, false);
    }
}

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

    // Busy before anything of this run got through: the slots may be held by
    // other downloads from the same server, so failing at once would fail
    // every download beyond the server's limit.
    if ((o.status == 503 || o.status == 429) && ! o.dataReceivedInRun)
        return DoneVerdict::serverBusy;

    // The server refuses this request; asking again will not help.
    if (o.status >= 400 && o.status < 500 && o.status != 408 && o.status != 429)
        return DoneVerdict::refused;

    return o.dataReceivedInRun ? DoneVerdict::chunkFailed : DoneVerdict::failed;
}

int retryAfterMs (const juce::String& retryAfter, juce::Time now)
{
    constexpr int maxMs = 60000;
    const auto text = retryAfter.trim();
    if (text.isEmpty() || text.length() > 64)
        return -1;

    if (text.containsOnly ("0123456789"))
        return text.length() > 18 ? maxMs : (int) juce::jmin (text.getLargeIntValue(), (juce::int64) 60) * 1000;

    const auto date = parseHttpDate (text);
    if (! date.has_value())
        return -1;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxMs, date->toMilliseconds() - now.toMilliseconds());
}

int busyWaitMs (int attempt, int retryAfter, int backoffMs)
{
    constexpr int maxMs = 60000;
    if (attempt < 0 || attempt >= busyRetries)
        return -1;
    if (retryAfter >= 0)
        return juce::jmin (retryAfter, maxMs);
    return (int) juce::jmin ((juce::int64) maxMs, (juce::int64) juce::jmax (0, backoffMs) << attempt);
}

} // namespace ChunkResponsePolicy
