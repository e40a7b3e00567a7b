/*
 * Drives the pure decision rules of ChunkResponsePolicy with tables of hand-built inputs.
 * judgeReply classifies a reply's status, Content-Range, body length and validators into a
 * ReplyVerdict. judgeOutcome maps how a transfer ended, together with what else was running, to a
 * DoneVerdict. retryAfterMs reads a Retry-After value against a fixed clock, and busyWaitMs picks
 * the wait before a busy server is asked again.
 */
#include "engine/ChunkResponsePolicy.h"

#include <gtest/gtest.h>

using namespace ChunkResponsePolicy;

namespace
{
    constexpr juce::int64 mib = 1048576;

    // Builds a reply to a request for bytes start to end inclusive. The Content-Range text goes
    // through the real header parser, so an empty string means no header. A body of -1 means its
    // length is unknown.
    Reply ranged (int status, const char* contentRange, juce::int64 start, juce::int64 end, juce::int64 body = -1)
    {
        Reply r;
        r.status = status;
        r.ranged = true;
        r.requestStart = start;
        r.requestEnd = end;
        r.contentRange = ResponseHeaders::parseContentRange (contentRange);
        r.bodyLength = body;
        // Fixed at 20 MiB, so a Content-Range naming any other total marks the file as changed.
        r.fileLength = 20 * mib;
        return r;
    }
}

TEST (ChunkResponsePolicy, RepliesToRangedRequests)
{
    struct Case { const char* name; Reply reply; bool only; ReplyVerdict expected; };

    // A 206 is accepted when it starts where asked and ends no later than asked; otherwise it is
    // wrongRange. A differing total, as in 20971521 against 20971520, means fileChanged. A 200
    // with the full body is taken without ranges only for a request from byte 0 by the only
    // transfer; otherwise the range was ignored. Any other status, including 0, drops the data.
    for (auto c : { Case { "the range asked for", ranged (206, "bytes 8388608-16777215/20971520", 8 * mib, 16 * mib - 1), false, ReplyVerdict::accept },
                    Case { "a shorter range from the right start", ranged (206, "bytes 1000-5000/20971520", 1000, 8 * mib - 1), false, ReplyVerdict::accept },
                    Case { "unknown total", ranged (206, "bytes 0-99/*", 0, 99), false, ReplyVerdict::accept },
                    Case { "another start", ranged (206, "bytes 0-8388607/20971520", 1000, 8 * mib - 1), false, ReplyVerdict::wrongRange },
                    Case { "past the end asked for", ranged (206, "bytes 0-20971519/20971520", 0, 8 * mib - 1), false, ReplyVerdict::wrongRange },
                    Case { "no Content-Range", ranged (206, "", 0, 8 * mib - 1), false, ReplyVerdict::wrongRange },
                    Case { "another total", ranged (206, "bytes 0-8388607/20971521", 0, 8 * mib - 1), false, ReplyVerdict::fileChanged },
                    Case { "200 from byte 0, alone", ranged (200, "", 0, 8 * mib - 1, 20 * mib), true, ReplyVerdict::acceptWithoutRanges },
                    Case { "200 from byte 0, not alone", ranged (200, "", 0, 8 * mib - 1, 20 * mib), false, ReplyVerdict::rangeIgnored },
                    Case { "200 to a chunk in the middle", ranged (200, "", 8 * mib, 16 * mib - 1, 20 * mib), true, ReplyVerdict::rangeIgnored },
                    Case { "200 of another length", ranged (200, "", 0, 8 * mib - 1, 4321), true, ReplyVerdict::fileChanged },
                    Case { "a failure status", ranged (503, "", 0, 8 * mib - 1), false, ReplyVerdict::dropData },
                    Case { "no status at all", ranged (0, "", 0, 8 * mib - 1), false, ReplyVerdict::dropData } })
    {
        // ranged() leaves onlyTransfer at its default, so each case sets it here.
        c.reply.onlyTransfer = c.only;
        EXPECT_EQ (judgeReply (c.reply), c.expected) << c.name;
    }
}

TEST (ChunkResponsePolicy, RepliesWithoutRanges)
{
    // Without ranges, an unknown body length (-1) or an unknown file length (-1) is accepted for
    // now, while 6000 bytes against a known 5000 means the file changed.
    struct Case { juce::int64 fileLength, body; int status; ReplyVerdict expected; };
    for (auto c : { Case { 5000, 5000, 200, ReplyVerdict::accept },
                    Case { 5000, -1, 200, ReplyVerdict::accept },          // chunked: judged at its end
                    Case { -1, 777, 200, ReplyVerdict::accept },           // length not known yet
                    Case { 5000, 6000, 200, ReplyVerdict::fileChanged },
                    Case { 5000, 5000, 404, ReplyVerdict::dropData } })
    {
        Reply r;
        r.status = c.status;
        r.fileLength = c.fileLength;
        r.bodyLength = c.body;
        r.onlyTransfer = true;
        EXPECT_EQ (judgeReply (r), c.expected) << c.fileLength << " " << c.body << " " << c.status;
    }
}

TEST (ChunkResponsePolicy, EndsOfTransfers)
{
    // verdict is what judgeReply said, cleanEnd whether the transfer closed normally, bytesDone
    // the chunk's total so far, and dataInRun whether any transfer of this run has received data.
    struct Case
    {
        const char* name;
        ReplyVerdict verdict;
        int status;
        bool cleanEnd, ranged;
        juce::int64 bytesThisTransfer, bytesDone;
        bool complete;
        juce::int64 fileLength;
        bool dataInRun;
        DoneVerdict expected;
    };

    using R = ReplyVerdict;
    using D = DoneVerdict;
    // Ranged transfers that got data count as progress even when cut short. Without ranges only a
    // clean end at the full or unknown length is wholeFile, so 500 of 1000 bytes is cutShort even
    // with a clean end. 403 and 404 are refusals whether or not data came. 503, 429 or no answer
    // fail only the chunk once data has flowed; before that they mean a busy server or a failure.
    for (auto c : { Case { "ranged, complete", R::accept, 206, true, true, 100, 100, true, 1000, true, D::progress },
                    Case { "ranged, cut short", R::accept, 206, false, true, 50, 50, false, 1000, true, D::progress },
                    Case { "ranged, nothing came", R::pending, 206, true, true, 0, 0, false, 1000, false, D::noProgress },
                    Case { "whole file", R::accept, 200, true, false, 1000, 1000, true, 1000, true, D::wholeFile },
                    Case { "whole body of unknown length", R::accept, 200, true, false, 77, 77, true, -1, true, D::wholeFile },
                    Case { "without ranges, cut", R::accept, 200, false, false, 500, 500, true, 1000, true, D::cutShort },
                    Case { "without ranges, clean but short", R::accept, 200, true, false, 500, 500, true, 1000, true, D::cutShort },
                    Case { "refused reply", R::wrongRange, 206, false, true, 0, 0, false, 1000, true, D::refusedReply },
                    Case { "file changed", R::fileChanged, 206, false, true, 0, 0, false, 1000, true, D::fileChanged },
                    Case { "404 before data", R::dropData, 404, true, true, 0, 0, false, 1000, false, D::refused },
                    Case { "403 after data", R::dropData, 403, true, true, 0, 0, false, 1000, true, D::refused },
                    Case { "503 after data", R::dropData, 503, true, true, 0, 0, false, 1000, true, D::chunkFailed },
                    Case { "429 after data", R::dropData, 429, true, true, 0, 0, false, 1000, true, D::chunkFailed },
                    Case { "no answer after data", R::pending, 0, false, true, 0, 0, false, 1000, true, D::chunkFailed },
                    Case { "503 before data", R::dropData, 503, true, true, 0, 0, false, 1000, false, D::serverBusy },
                    Case { "no answer before data", R::pending, 0, false, true, 0, 0, false, 1000, false, D::failed } })
    {
        Outcome o;
        o.verdict = c.verdict;
        o.status = c.status;
        o.cleanEnd = c.cleanEnd;
        o.ranged = c.ranged;
        o.bytesThisTransfer = c.bytesThisTransfer;
        o.bytesDone = c.bytesDone;
        o.chunkComplete = c.complete;
        o.fileLength = c.fileLength;
        o.dataReceivedInRun = c.dataInRun;
        EXPECT_EQ (judgeOutcome (o), c.expected) << c.name;
    }
}

// sent is the If-Range validator sent with the request, an entity tag or a date. unsatisfiedTotal
// is the length a 416 names, or -1.
TEST (ChunkResponsePolicy, ValidatorsAndUnsatisfiableRanges)
{
    struct Case
    {
        const char* name;
        int status;
        const char* contentRange;
        const char* sent;
        const char* etag;
        const char* lastModified;
        juce::int64 unsatisfiedTotal;
        ReplyVerdict expected;
    };

    const char* monday = "Mon, 07 Dec 2026 10:00:00 GMT";
    const char* tuesday = "Tue, 08 Dec 2026 10:00:00 GMT";
    const char* range = "bytes 0-8388607/20971520";

    // A 206 without an ETag is accepted. With a date sent, only Last-Modified is compared, so the
    // differing ETag in "same Last-Modified" is ignored. A 200 to an If-Range counts as a changed
    // file unless it carries the same ETag, and then ranges were merely ignored. A 416 is
    // fileChanged only when it names a total other than the 20 MiB known.
    for (auto c : { Case { "same ETag", 206, range, "\"a\"", "\"a\"", "", -1, ReplyVerdict::accept },
                    Case { "no ETag in the 206", 206, range, "\"a\"", "", "", -1, ReplyVerdict::accept },
                    Case { "another ETag", 206, range, "\"a\"", "\"b\"", "", -1, ReplyVerdict::fileChanged },
                    Case { "another Last-Modified", 206, range, monday, "", tuesday, -1, ReplyVerdict::fileChanged },
                    Case { "same Last-Modified", 206, range, monday, "\"x\"", monday, -1, ReplyVerdict::accept },
                    Case { "200 to If-Range", 200, "", "\"a\"", "\"b\"", "", -1, ReplyVerdict::fileChanged },
                    Case { "200 to If-Range without a validator", 200, "", "\"a\"", "", "", -1, ReplyVerdict::fileChanged },
                    Case { "200 with the same ETag: ranges ignored", 200, "", "\"a\"", "\"a\"", "", -1, ReplyVerdict::acceptWithoutRanges },
                    Case { "416 naming another length", 416, "", "", "", "", 1000, ReplyVerdict::fileChanged },
                    Case { "416 naming the same length", 416, "", "", "", "", 20 * mib, ReplyVerdict::dropData },
                    Case { "416 without a length", 416, "", "", "", "", -1, ReplyVerdict::dropData } })
    {
        // Only a 200 carries a body, sized to the whole 20 MiB file so that its length matches.
        auto r = ranged (c.status, c.contentRange, 0, 8 * mib - 1, c.status == 200 ? 20 * mib : -1);
        r.onlyTransfer = true;
        r.sentValidator = c.sent;
        r.replyETag = c.etag;
        r.replyLastModified = c.lastModified;
        r.unsatisfiedTotal = c.unsatisfiedTotal;
        EXPECT_EQ (judgeReply (r), c.expected) << c.name;
    }

    EXPECT_EQ (ResponseHeaders::parseUnsatisfiedTotal ("bytes */1000"), 1000);
    EXPECT_EQ (ResponseHeaders::parseUnsatisfiedTotal ("bytes 0-1/1000"), -1);
    EXPECT_EQ (ResponseHeaders::parseUnsatisfiedTotal ("bytes */"), -1);
}

TEST (ChunkResponsePolicy, ServersLimitingConnections)
{
    struct Case { int status; bool refused, othersRunning, dataInRun; DoneVerdict expected; };
    // overLimit needs other transfers running and either a 503 or 429 or a refused connection,
    // with or without data in the run. Alone and before any data, 503 and 429 mean serverBusy,
    // while a refusal or a 500 is a plain failure. Once data has flowed, a lone busy reply, or a
    // cut connection or 500 beside others, fails only the chunk.
    for (auto c : { Case { 503, false, true, false, DoneVerdict::overLimit },
                    Case { 429, false, true, true, DoneVerdict::overLimit },
                    Case { 0, true, true, false, DoneVerdict::overLimit },
                    Case { 503, false, false, false, DoneVerdict::serverBusy },  // nothing of the run got through yet
                    Case { 429, false, false, false, DoneVerdict::serverBusy },
                    Case { 0, true, false, false, DoneVerdict::failed },         // nobody there: not a busy server
                    Case { 500, false, false, false, DoneVerdict::failed },
                    Case { 503, false, false, true, DoneVerdict::chunkFailed },
                    Case { 0, false, true, true, DoneVerdict::chunkFailed },     // a connection cut, not refused
                    Case { 500, false, true, true, DoneVerdict::chunkFailed } })
    {
        Outcome o;
        o.verdict = ReplyVerdict::dropData;
        o.status = c.status;
        o.ranged = true;
        o.connectionRefused = c.refused;
        o.othersRunning = c.othersRunning;
        o.dataReceivedInRun = c.dataInRun;
        EXPECT_EQ (judgeOutcome (o), c.expected) << c.status << " refused " << c.refused << " others " << c.othersRunning;
    }

}

TEST (ChunkResponsePolicy, RetryAfterValues)
{
    // juce::Time counts months from 0 and takes false for UTC, so the HTTP-date cases are measured
    // from this instant.
    const juce::Time now (2026, 9, 21, 7, 28, 0, 0, false);   // Wed, 21 Oct 2026 07:28:00 GMT

    struct Wait { const char* text; int ms; };
    // Delay-seconds must be plain digits, surrounding spaces allowed, and are capped at 60000 ms,
    // even past 64-bit range. A date gives the time left until it: 25 s ahead gives 25000, an hour
    // ahead is capped, a past date gives 0. Signs, fractions, words, a zone other than GMT, a bad
    // month or day, a one-digit hour and the obsolete form all give -1.
    for (auto w : { Wait { "1", 1000 }, Wait { " 30 ", 30000 }, Wait { "3600", 60000 }, Wait { "0", 0 }, Wait { "007", 7000 },
                    Wait { "99999999999", 60000 }, Wait { "123456789012345678901234567890", 60000 },
                    Wait { "Wed, 21 Oct 2026 07:28:25 GMT", 25000 },
                    Wait { "Wed, 21 Oct 2026 08:28:00 GMT", 60000 },
                    Wait { "Wed, 21 Oct 2026 07:27:00 GMT", 0 },          // already passed
                    Wait { "Thu, 01 Jan 1970 00:00:00 GMT", 0 },
                    Wait { "", -1 }, Wait { "   ", -1 }, Wait { "-5", -1 }, Wait { "+5", -1 }, Wait { "1.5", -1 }, Wait { "soon", -1 },
                    Wait { "Wed, 21 Oct 2026 07:28:25 CET", -1 },
                    Wait { "Wed, 21 Foo 2026 07:28:25 GMT", -1 },
                    Wait { "Wed, 32 Oct 2026 07:28:25 GMT", -1 },
                    Wait { "Wed, 21 Oct 2026 7:28:25 GMT", -1 },
                    Wait { "Wednesday, 21-Oct-26 07:28:25 GMT", -1 } })   // obsolete form: the back-off applies
        EXPECT_EQ (retryAfterMs (w.text, now), w.ms) << w.text;

    // Unlike the 30-digit value, which is capped, 70000 digits are rejected outright with -1.
    EXPECT_EQ (retryAfterMs (juce::String::repeatedString ("9", 70000), now), -1) << "a huge header is not read";
}

TEST (ChunkResponsePolicy, WaitsBeforeAskingABusyServerAgainGrowFollowItsRetryAfterAndRunOut)
{
    struct Case { int attempt, retryAfter, backoff, ms; };
    // With no Retry-After (-1) the wait is backoff shifted left by attempt: 2000, 4000, 8000, then
    // 32000 at attempt 4. 20000 << 4 is 320000, capped to 60000. A Retry-After replaces the
    // back-off but keeps the same cap, so 90000 becomes 60000. An attempt of busyRetries or more,
    // or a negative one, gives -1 whatever the server said.
    for (auto c : { Case { 0, -1, 2000, 2000 },       // growing back-off
                    Case { 1, -1, 2000, 4000 },
                    Case { 2, -1, 2000, 8000 },
                    Case { 4, -1, 2000, 32000 },
                    Case { 4, -1, 20000, 60000 },     // at most a minute
                    Case { 0, 5000, 2000, 5000 },     // the server's word wins
                    Case { 3, 0, 2000, 0 },
                    Case { 2, 60000, 2000, 60000 },
                    Case { 0, 90000, 2000, 60000 },
                    Case { busyRetries - 1, -1, 10, 10 << (busyRetries - 1) },
                    Case { busyRetries, -1, 2000, -1 },   // spent: the download fails
                    Case { busyRetries, 1000, 2000, -1 },
                    Case { 1000, -1, 2000, -1 },
                    Case { -1, -1, 2000, -1 } })
        EXPECT_EQ (busyWaitMs (c.attempt, c.retryAfter, c.backoff), c.ms) << c.attempt << " " << c.retryAfter << " " << c.backoff;

    // Left out, the back-off base defaults to busyBackoffMs.
    EXPECT_EQ (busyWaitMs (0, -1), busyBackoffMs);
}
