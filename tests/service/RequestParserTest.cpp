/*
 * Checks http::RequestParser, which takes bytes through feed and answers needMore, complete or
 * failed. After complete, takeRequest hands over the parsed request, and a feed with no bytes goes
 * on with bytes already buffered. Most cases run twice, once whole and once byte by byte, so
 * framing must not depend on how reads split the stream. The cases pin the request line, header
 * fields, body framing by Content-Length or chunked coding, size bounds and the keep-alive
 * decision.
 */
#include "service/RequestParser.h"

#include <gtest/gtest.h>

using http::Request;
using http::RequestParser;
using Status = RequestParser::Status;

namespace
{
    // Feeds the text whole or byte by byte; the result must not depend on
    // how the bytes were split.
    Status feedAll (RequestParser& parser, const std::string& text, bool byteByByte)
    {
        // Whole mode gives the status of a single feed call over all the bytes.
        if (! byteByByte)
            return parser.feed (text.data(), text.size());

        // Starts from the status of an empty feed, so an empty text returns what the parser says
        // with nothing to read. The loop stops at the first status other than needMore and leaves
        // any later bytes unfed.
        auto status = parser.feed (nullptr, 0);
        for (char c : text)
            if ((status = parser.feed (&c, 1)) != Status::needMore)
                break;
        return status;
    }

    std::string firstValue (const Request& r, const std::string& name)
    {
        const auto it = r.header.find (name);
        return it == r.header.end() ? "<none>" : it->second;
    }
}

TEST (RequestParser, ReadsTheRequestLine)
{
    // Cases with ok false leave the other fields empty, and those fields are never checked.
    struct Case { const char* line; bool ok; const char* method; const char* path; const char* query; const char* version; };

    // The method is kept as sent, and the target splits at its last '?', so "/x?y?z" gives path
    // "/x?y" and query "z". An empty target is accepted. A version is read only after an
    // upper-case "HTTP/". A line short of three parts, or naming any other protocol, fails.
    for (auto c : { Case { "POST /a?b=1 HTTP/1.1", true, "POST", "/a", "b=1", "1.1" },
                    Case { "post / HTTP/1.0", true, "post", "/", "", "1.0" },
                    Case { "POST /x?y?z HTTP/1.1", true, "POST", "/x?y", "z", "1.1" },
                    Case { "POST  HTTP/1.1", true, "POST", "", "", "1.1" },
                    Case { "POST", false, "", "", "", "" },
                    Case { "POST ", false, "", "", "", "" },
                    Case { "POST /", false, "", "", "", "" },
                    Case { "POST / HTTP", false, "", "", "", "" },
                    Case { "POST / FTP/1.1", false, "", "", "", "" },
                    Case { "POST / http/1.1", false, "", "", "", "" },
                    Case { "\x16\x03\x01\x02", false, "", "", "", "" } })
    {
        for (bool split : { false, true })
        {
            RequestParser parser;
            // The Host line and the blank line end the header section, so a good request line
            // completes.
            const auto status = feedAll (parser, std::string (c.line) + "\r\nHost: x\r\n\r\n", split);
            ASSERT_EQ (status, c.ok ? Status::complete : Status::failed) << c.line;

            if (c.ok)
            {
                const auto r = parser.takeRequest();
                EXPECT_EQ (r.method, c.method) << c.line;
                EXPECT_EQ (r.path, c.path) << c.line;
                EXPECT_EQ (r.queryString, c.query) << c.line;
                EXPECT_EQ (r.httpVersion, c.version) << c.line;
            }
        }
    }
}

TEST (RequestParser, ReadsHeaderFieldsUpToTheFirstLineWithoutColon)
{
    RequestParser parser;
    // Names match without regard to case, and repeated fields keep their arrival order. A value
    // loses spaces and tabs before it but not after, and splits at the first colon only. The line
    // with no colon ends the section: "After" is never read, yet the request completes with no
    // body.
    const std::string text = "POST / HTTP/1.1\r\n"
                             "X-Twice: one\r\n"
                             "x-twice:two\r\n"
                             "Spaced: \t  value with: colon \r\n"
                             "Empty:\r\n"
                             "no colon here\r\n"
                             "After: ignored\r\n\r\n";

    ASSERT_EQ (parser.feed (text.data(), text.size()), Status::complete);
    const auto r = parser.takeRequest();

    const auto twice = r.header.equal_range ("X-TWICE");
    ASSERT_EQ (std::distance (twice.first, twice.second), 2);
    EXPECT_EQ (twice.first->second, "one");
    EXPECT_EQ (std::next (twice.first)->second, "two");
    EXPECT_EQ (firstValue (r, "spaced"), "value with: colon ");
    EXPECT_EQ (firstValue (r, "Empty"), "");
    EXPECT_EQ (firstValue (r, "After"), "<none>");
    EXPECT_EQ (r.content, "");
}

TEST (RequestParser, FramesTheBody)
{
    struct Case { const char* headers; const char* rest; Status status; const char* body; };

    // Content-Length takes its leading digits after spaces, so "  3x" gives 3, and a short body
    // waits for more. Non-digits, a sign, a value one past the 64-bit range, or one over the
    // default body bound (4194305, where 4194304 is admitted) fail. Chunk sizes are hex after
    // optional spaces, and anything after ';' is skipped, so " A" is ten bytes.
    for (auto c : { Case { "Content-Length: 5", "hello", Status::complete, "hello" },
                    Case { "content-length:  3x", "abc", Status::complete, "abc" },
                    Case { "Content-Length: 0", "", Status::complete, "" },
                    Case { "Content-Length: 6", "hello", Status::needMore, "" },
                    Case { "Content-Length: abc", "", Status::failed, "" },
                    Case { "Content-Length: -1", "", Status::failed, "" },
                    Case { "Content-Length: 18446744073709551616", "", Status::failed, "" },
                    Case { "Content-Length: 4194305", "", Status::failed, "" },
                    Case { "Content-Length: 4194304", "", Status::needMore, "" },
                    Case { "Transfer-Encoding: chunked", "4\r\nWiki\r\n0\r\n\r\n", Status::complete, "Wiki" },
                    Case { "Transfer-Encoding: chunked", "4;name=x\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", Status::complete, "Wikipedia" },
                    Case { "Transfer-Encoding: chunked", " A\r\n0123456789\r\n0\r\n\r\n", Status::complete, "0123456789" },
                    Case { "Transfer-Encoding: chunked", "4\r\nWikiXY0\r\n\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "zz\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "10000000000000000\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "400001\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "0\r\nX-Trailer: 1\r\n\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked", "4\r\nWi", Status::needMore, "" },
                    Case { "Transfer-Encoding: Chunked", "0\r\n\r\n", Status::failed, "" },
                    Case { "Transfer-Encoding: gzip", "", Status::failed, "" },
                    Case { "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked", "0\r\n\r\n", Status::failed, "" },
                    Case { "Content-Length: 5\r\nTransfer-Encoding: chunked", "0\r\n\r\n", Status::failed, "" },
                    Case { "X-Other: 1", "", Status::complete, "" } })
    {
        for (bool split : { false, true })
        {
            RequestParser parser;
            // The blank line after the given headers ends the section, and rest follows at once as
            // the body bytes.
            const auto text = std::string ("POST / HTTP/1.1\r\n") + c.headers + "\r\n\r\n" + c.rest;
            ASSERT_EQ (feedAll (parser, text, split), c.status) << c.headers << " / " << c.rest;

            // For chunked coding, these fail: data not followed by CR LF, a bad or overflowing
            // size, trailer fields, any coding other than lower-case "chunked", a repeated
            // Transfer-Encoding, or both framings together. No framing header gives an empty body.
            if (c.status == Status::complete)
            {
                EXPECT_EQ (parser.takeRequest().content, c.body) << c.headers;
            }
        }
    }
}

TEST (RequestParser, EveryContentLengthValueMustAgree)
{
    using Failure = RequestParser::Failure;
    struct Case { const char* headers; Status status; Failure failure; };

    // Each comma-separated element of each Content-Length field must name the same length. Empty
    // elements are skipped and junk after the digits is ignored, so "5x" agrees with "5". A list
    // with no number, a non-numeric element or an empty field is malformed, as is Content-Length
    // beside Transfer-Encoding.
    for (auto c : { Case { "Content-Length: 5\r\nContent-Length: 6", Status::failed, Failure::conflictingLengths },
                    Case { "Content-Length: 6\r\ncontent-length: 5", Status::failed, Failure::conflictingLengths },
                    Case { "Content-Length: 5, 6", Status::failed, Failure::conflictingLengths },
                    Case { "Content-Length: 5\r\nContent-Length: 5, 5,6", Status::failed, Failure::conflictingLengths },
                    Case { "Content-Length: 5\r\nContent-Length: 5", Status::complete, Failure::none },
                    Case { "Content-Length: 5,5", Status::complete, Failure::none },
                    Case { "Content-Length: 5x\r\nContent-Length:  5", Status::complete, Failure::none },
                    Case { "Content-Length: , 5 ,", Status::complete, Failure::none },      // empty list elements
                    Case { "Content-Length: 5, x", Status::failed, Failure::malformed },
                    Case { "Content-Length: ,", Status::failed, Failure::malformed },
                    Case { "Content-Length: 5\r\nContent-Length: ", Status::failed, Failure::malformed },
                    Case { "Content-Length: 5\r\nTransfer-Encoding: chunked", Status::failed, Failure::malformed } })
    {
        for (bool split : { false, true })
        {
            RequestParser parser;
            const auto text = std::string ("POST / HTTP/1.1\r\n") + c.headers + "\r\n\r\nhello";
            ASSERT_EQ (feedAll (parser, text, split), c.status) << c.headers;
            // getFailure tells why feed failed, and gives none when the request completed.
            EXPECT_EQ (parser.getFailure(), c.failure) << c.headers;

            if (c.status == Status::complete)
            {
                EXPECT_EQ (parser.takeRequest().content, "hello") << c.headers;
            }
        }
    }
}

TEST (RequestParser, KeepsBytesAfterARequestForTheNext)
{
    RequestParser parser;
    // Three requests sit in one buffer: the first framed by length, the second chunked, the third
    // only a request line.
    const std::string text = "POST /1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                             "POST /2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nde\r\n0\r\n\r\n"
                             "POST /3 HTTP/1.1\r\n";

    ASSERT_EQ (parser.feed (text.data(), text.size()), Status::complete);
    auto first = parser.takeRequest();
    EXPECT_EQ (first.path, "/1");
    EXPECT_EQ (first.content, "abc");

    // An empty feed parses the bytes left over from the first call.
    ASSERT_EQ (parser.feed (nullptr, 0), Status::complete);
    auto second = parser.takeRequest();
    EXPECT_EQ (second.path, "/2");
    EXPECT_EQ (second.content, "de");

    // Only a partial third request remains, so the parser is mid-header and not idle.
    EXPECT_EQ (parser.feed (nullptr, 0), Status::needMore);
    EXPECT_TRUE (parser.isReadingHeader());
    EXPECT_FALSE (parser.isIdle());

    const std::string rest = "\r\n";
    ASSERT_EQ (parser.feed (rest.data(), rest.size()), Status::complete);
    EXPECT_EQ (parser.takeRequest().path, "/3");
    // The parser is idle once every buffered byte has gone into a taken request.
    EXPECT_TRUE (parser.isIdle());
}

TEST (RequestParser, FailsAsSoonAsABoundIsPassed)
{
    http::Limits limits;
    // Small bounds let the cases below reach them within a few kilobytes.
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 8;

    // A header section that never ends fails once it passes the bound, not
    // when memory runs out.
    {
        RequestParser parser (limits);
        const std::string start = "POST / HTTP/1.1\r\nX-Long: ";
        ASSERT_EQ (parser.feed (start.data(), start.size()), Status::needMore);

        const std::string block (100, 'a');
        size_t fed = start.size();
        auto status = Status::needMore;

        // The 10 KiB cap ends the loop if the parser never fails.
        while (status == Status::needMore && fed < 10 * 1024)
        {
            status = parser.feed (block.data(), block.size());
            fed += block.size();
        }

        EXPECT_EQ (status, Status::failed);
        // Failing within one block past the bound shows the check runs as bytes arrive, not at the
        // end of the section.
        EXPECT_LE (fed, limits.maxHeaderBytes + block.size());
        // Once failed, the parser stays failed, even when the header would now end.
        EXPECT_EQ (parser.feed ("\r\n\r\n", 4), Status::failed);
    }

    struct Case { const char* text; Status status; };

    // With an 8-byte body bound, chunks of 5 and 3 fit. A 4-byte chunk after 5 fails on its size
    // line, before its data arrives. A Content-Length of 9 fails before any body comes.
    for (auto c : { Case { "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n", Status::complete },
                    Case { "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n4\r\n", Status::failed },
                    Case { "Content-Length: 9\r\n\r\n", Status::failed } })
    {
        RequestParser parser (limits);
        const auto text = std::string ("POST / HTTP/1.1\r\n") + c.text;
        EXPECT_EQ (parser.feed (text.data(), text.size()), c.status) << c.text;
    }

    // A chunk-size line, CR LF included, is held to the header bound too,
    // with the same outcome however the bytes are split.
    for (size_t lineBytes : { limits.maxHeaderBytes, limits.maxHeaderBytes + 1 })
    {
        // "1;" plus lineBytes - 4 filler bytes plus CR LF makes lineBytes bytes, so a line of 1024
        // completes and one of 1025 fails.
        const auto text = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;"
                        + std::string (lineBytes - 4, 'x') + "\r\na\r\n0\r\n\r\n";

        for (bool split : { false, true })
        {
            RequestParser parser (limits);
            EXPECT_EQ (feedAll (parser, text, split), lineBytes > limits.maxHeaderBytes ? Status::failed : Status::complete)
                << lineBytes << (split ? " split" : " whole");
        }
    }
}

TEST (RequestParser, DecidesKeepAlive)
{
    struct Case { const char* version; std::vector<const char*> connection; bool keep; };

    // Versions 1.1 and 2 keep the connection by default, while 1.0 or no version close it. A
    // Connection value of close, in any case, closes. On 1.0, a value that is exactly keep-alive
    // keeps the connection, but "keep-alive, upgrade" as one value does not.
    for (auto& c : { Case { "1.1", {}, true },
                     Case { "1.0", {}, false },
                     Case { "2", {}, true },
                     Case { "", {}, false },
                     Case { "1.1", { "close" }, false },
                     Case { "1.1", { "CLOSE" }, false },
                     Case { "1.0", { "Keep-Alive" }, true },
                     Case { "1.0", { "keep-alive, upgrade" }, false },
                     Case { "1.1", { "upgrade", "close" }, false },
                     Case { "1.0", { "keep-alive", "close" }, true } })
    {
        Request r;
        r.httpVersion = c.version;
        for (auto* v : c.connection)
            r.header.emplace ("connection", v);

        EXPECT_EQ (http::keepsAlive (r), c.keep) << c.version << " " << c.connection.size();
    }
}
