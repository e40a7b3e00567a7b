#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Plain standard C++ on purpose: the fuzz target builds this file alone.

namespace http
{

/** ASCII case-insensitive ordering for header field names. */
struct CaseInsensitiveLess
{
    bool operator() (const std::string& a, const std::string& b) const noexcept;
};

bool equalsIgnoreCase (const std::string& a, const std::string& b) noexcept;

/** Field name to value; repeated names are kept in arrival order. */
using HeaderFields = std::multimap<std::string, std::string, CaseInsensitiveLess>;

/** One framed request. */
struct Request
{
    std::string method, path, queryString, httpVersion;
    HeaderFields header;
    std::string content;   // the body, chunked coding already removed
};

/** Bounds on what one request may occupy in memory. */
struct Limits
{
    size_t maxHeaderBytes = 64 * 1024;       // request line and header fields; also one chunk-size line
    size_t maxBodyBytes   = 4 * 1024 * 1024; // decoded body
};

/** Whether the connection stays open after answering the request: the first
    "Connection" field that is exactly "close" or "keep-alive" (any case)
    decides; without one, HTTP/1.1 and later keep it. */
bool keepsAlive (const Request&);

/** Frames HTTP/1.1 requests from a byte stream, one at a time. Bytes after
    the end of a request stay buffered and begin the next one.

    Holds at most Limits::maxHeaderBytes of header and Limits::maxBodyBytes
    of body, plus the bytes of the latest feed. Every request over a bound,
    malformed, or framed ambiguously (Content-Length together with
    Transfer-Encoding, a Transfer-Encoding other than one "chunked",
    Content-Length values that differ) fails, and the parser stays failed.
    Not thread-safe. */
class RequestParser
{
public:
    enum class Status
    {
        needMore,
        complete,
        failed
    };

    /** Why the parser failed. Differing Content-Length values are owed a
        400 reply before the connection closes (RFC 9112, 6.3). */
    enum class Failure
    {
        none,
        malformed,
        conflictingLengths
    };

    explicit RequestParser (Limits = {});

    /** Adds received bytes and frames as far as they go. feed (nullptr, 0)
        frames what is already buffered (the next pipelined request). */
    Status feed (const char* data, size_t size);

    /** After complete: hands over the request and starts on the next one. */
    Request takeRequest();

    /** True until the header section of the current request has arrived. */
    bool isReadingHeader() const noexcept      { return state == State::header; }

    /** True when no byte of the next request has arrived yet. */
    bool isIdle() const noexcept               { return state == State::header && buffer.size() == pos; }

    Failure getFailure() const noexcept        { return failure; }

private:
    enum class State
    {
        header,
        body,
        chunkSize,
        chunkData,
        chunkEnd,
        lastChunkEnd,
        complete,
        failed
    };

    Status step();
    bool parseHeaderSection (size_t end);
    bool frameBody();
    bool readChunkSize (size_t lineEnd);
    void takeBodyBytes();
    Status fail (Failure = Failure::malformed);

    Limits limits;
    std::string buffer;
    size_t pos = 0;          // first unconsumed byte of buffer
    size_t scanned = 0;      // where the search for the header end resumes
    State state = State::header;
    Failure failure = Failure::none;
    uint64_t remaining = 0;  // body or chunk bytes still to come
    Request request;
};

} // namespace http
