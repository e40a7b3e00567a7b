#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qortest
{

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

/** One request as the test server read it. */
struct TestRequest
{
    /** Parses a request head (the text before the blank line); empty when
        the request line is malformed. */
    static std::optional<TestRequest> parse (const std::string& head);

    std::uint64_t connectionId = 0;     // 1, 2, ... in order of accept
    std::string method, target, path;   // path: target without the query
    std::string version;                // "HTTP/1.1"
    std::string range;                  // the Range header, empty when absent
    TestHeaders headers;
    std::chrono::steady_clock::time_point time;
    int status = 0;                     // status of the reply
    std::chrono::steady_clock::time_point answered;   // when the reply's head began to go out; zero: never
    std::uint64_t bodyBytesSent = 0;    // body bytes the socket took

    /** Case-insensitive lookup; empty when absent. */
    std::string header (const std::string& name) const;
    bool hasHeader (const std::string& name) const;

    bool wantsKeepAlive() const;
    /** Content-Length of the request body, 0 when absent or invalid. */
    std::uint64_t bodyLength() const;
};

/** A reply the server is to send: the head, which body bytes, and the faults
    to apply while sending them. */
struct TestReply
{
    static TestReply text (int status, std::string body);

    int status = 200;
    TestHeaders headers;
    bool lowerCaseHeaders = false;
    bool headOnly = false;
    bool closeAfter = false;    // "Connection: close", and close after the body

    // Body: bytes [start, start + length) of `data`, or of the generated content.
    std::shared_ptr<const std::string> data;
    std::uint64_t seed = 0, start = 0, length = 0;
    bool chunked = false;

    std::uint64_t bytesPerSecond = 0;
    std::int64_t dropAfter = -1;
    bool stall = false;
    int stallMs = 0;
    std::uint64_t stallAfter = 0;

    bool holdsRangedSlot = false;   // counted in the resource's rangedInFlight until sent
    int answerDelayMs = 0;          // the head waits this long

    std::string headText() const;
    /** Body bytes [bodyOffset, bodyOffset + n) of this reply. */
    void fillBody (std::uint64_t bodyOffset, void* dest, std::size_t n) const;
};

/** What the server answers for one path. Plain value: build one, hand it to
    TestHttpServer::setResource, change it between requests with
    updateResource. Counts of -1 mean "every request"; each count above 0 is
    decremented when its fault is applied. */
struct TestResource
{
    static TestResource generated (std::uint64_t size, std::uint64_t seed = 1);
    static TestResource bytes (std::string body);
    /** A 3xx to `location`, sent as given (relative locations allowed). */
    static TestResource redirect (std::string location, int status = 302);

    /** The reply to a request for this resource; spends the fault counts. */
    TestReply answer (const TestRequest&);

    // Body: the given bytes when `data` is set, else generated (seed, size).
    std::uint64_t seed = 1;
    std::uint64_t size = 0;
    std::shared_ptr<const std::string> data;

    std::uint64_t bodySize() const   { return data != nullptr ? data->size() : size; }

    // Response headers.
    std::string contentType = "application/octet-stream";   // empty: none
    std::string contentDisposition;                          // empty: none
    bool acceptRanges = true;                                // "Accept-Ranges: bytes"
    TestHeaders extraHeaders;
    bool lowerCaseHeaders = false;                           // every response header name
    bool omitContentLength = false;                          // body ends when the connection closes
    bool chunked = false;                                    // Transfer-Encoding: chunked

    // Redirect: when not empty, every request gets redirectStatus + Location.
    std::string redirectTo;
    int redirectStatus = 302;

    // 401 with WWW-Authenticate Basic unless Authorization matches; off when user is empty.
    std::string basicUser, basicPassword;

    // Faults.
    int status = 0;                       // reply this status (short text body) instead...
    int statusCount = -1;                 // ...for this many requests
    bool ignoreRange = false;             // 200 with the whole body to a ranged GET
    bool ignoreRangeEnd = false;          // 206 from the asked start to the end of the body
    std::uint64_t bytesPerSecond = 0;     // per-connection throttle; 0: none
    std::int64_t dropAfterBytes = -1;     // close the connection after this many body bytes...
    int dropCount = -1;                   // ...this many times (only when the body is longer)
    int stallMs = 0;                      // pause this long (-1: until stop or the client leaves)...
    std::uint64_t stallAfterBytes = 0;    // ...after this many body bytes (0: right after the headers)...
    int stallCount = -1;                  // ...this many times
    int answerDelayMs = 0;                // answer only after this long (any reply)...
    int answerDelayCount = -1;            // ...this many times

    // Hostile servers.
    bool htmlForRanged = false;           // a short HTML page (200) to every ranged GET
    std::uint64_t growPerRequest = 0;     // the body grows by this many bytes after every GET
    std::int64_t rangeTotalOffset = 0;    // Content-Range names the total plus this
    int maxRangedAtOnce = 0;              // beyond this many ranged GETs being answered at once...
    int overLimitStatus = 503;            // ...this status...
    std::string retryAfter;               // ...with this Retry-After (empty: none)
    std::string etag;                     // sent as ETag; an If-Range that differs gets the whole body
    std::int64_t unsatisfiableTotal = -1; // 416 with "bytes */N" to every ranged GET

    int rangedInFlight = 0;               // server state: ranged replies being sent
};

} // namespace qortest
