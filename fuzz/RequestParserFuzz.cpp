#include "service/RequestParser.h"

#include <cstdlib>
#include <vector>

namespace
{
    struct Outcome
    {
        std::vector<http::Request> requests;
        http::RequestParser::Status last = http::RequestParser::Status::needMore;
    };

    /** Frames every request the bytes hold, fed in pieces of the given size. */
    Outcome frame (const uint8_t* data, size_t size, size_t piece, http::Limits limits)
    {
        using Status = http::RequestParser::Status;

        http::RequestParser parser (limits);
        Outcome outcome;
        size_t fed = 0;

        for (;;)
        {
            auto status = parser.feed (nullptr, 0);

            while (status == Status::needMore && fed < size)
            {
                const auto n = std::min (piece, size - fed);
                status = parser.feed (reinterpret_cast<const char*> (data) + fed, n);
                fed += n;
            }

            outcome.last = status;
            if (status != Status::complete)
                return outcome;

            auto request = parser.takeRequest();
            (void) http::keepsAlive (request);

            if (request.content.size() > limits.maxBodyBytes)
                std::abort();

            outcome.requests.push_back (std::move (request));
        }
    }

    bool same (const http::Request& a, const http::Request& b)
    {
        return a.method == b.method && a.path == b.path && a.queryString == b.queryString
            && a.httpVersion == b.httpVersion && a.header == b.header && a.content == b.content;
    }
}

// The first byte picks the size of the pieces and small or default bounds;
// the rest is the stream. However the bytes are split, the requests framed
// must be the same.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto control = data[0];
    ++data;
    --size;

    http::Limits limits;
    if ((control & 0x80) != 0)
    {
        limits.maxHeaderBytes = 256;
        limits.maxBodyBytes = 64;
    }

    const size_t piece = 1 + (control & 0x7f);
    const auto whole = frame (data, size, size == 0 ? 1 : size, limits);
    const auto split = frame (data, size, piece, limits);

    if (whole.last != split.last || whole.requests.size() != split.requests.size())
        std::abort();

    for (size_t i = 0; i < whole.requests.size(); ++i)
        if (! same (whole.requests[i], split.requests[i]))
            std::abort();

    return 0;
}
