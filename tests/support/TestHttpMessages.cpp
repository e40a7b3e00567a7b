/*
 * Implements the message side of a test HTTP server: TestRequest::parse turns a request head into
 * method, target, path, version and headers, and TestResource::answer chooses the TestReply,
 * applying the resource's configured faults. answer checks the method first, then a forced status,
 * Basic authorisation, a redirect and the ranged-request faults, then the Range and If-Range
 * headers, and last adds headers, framing and body faults. A reply describes its body as a slice
 * of shared bytes or of generated content, which fillBody produces on demand. answer changes the
 * resource: it spends fault counts, grows the body and counts ranged replies in flight.
 */
#include "support/TestHttpMessages.h"

#include "support/TestContent.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qortest
{

namespace
{
    char lowerAscii (char c)
    {
        // Converts to unsigned char first because std::tolower is undefined for negative values
        // other than EOF.
        return static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    }

    bool equalsIgnoreCase (const std::string& a, const std::string& b)
    {
        // Sizes are compared first, so std::equal never reads past the end of b.
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return lowerAscii (x) == lowerAscii (y); });
    }

    std::string toLower (std::string s)
    {
        std::transform (s.begin(), s.end(), s.begin(), lowerAscii);
        return s;
    }

    std::string trim (const std::string& s)
    {
        const auto first = s.find_first_not_of (" \t");
        if (first == std::string::npos)
            return {};
        // Only spaces and tabs are trimmed; an all-blank string becomes empty before substr could
        // be given npos.
        return s.substr (first, s.find_last_not_of (" \t") - first + 1);
    }

    // Digits only, no sign, no overflow.
    bool parseNumber (const std::string& s, std::uint64_t& out)
    {
        // At most 19 digits keeps the value below 10^19, under the uint64 maximum of about 1.8 ×
        // 10^19, so out * 10 + digit cannot wrap.
        if (s.empty() || s.size() > 19)
            return false;
        out = 0;
        for (char c : s)
        {
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + static_cast<std::uint64_t> (c - '0');
        }
        return true;
    }

    // none: no usable range, so the whole body is served; satisfiable: first and last were set;
    // unsatisfiable: a 416 is due.
    enum class RangeKind { none, satisfiable, unsatisfiable };

    // One "bytes=" range; anything else is ignored, as a server may.
    RangeKind parseRange (const std::string& header, std::uint64_t total, std::uint64_t& first, std::uint64_t& last)
    {
        const auto eq = header.find ('=');
        // The unit before '=' must be bytes, in any case; any other unit, and a list of several
        // ranges, falls back to none.
        if (eq == std::string::npos || ! equalsIgnoreCase (trim (header.substr (0, eq)), "bytes"))
            return RangeKind::none;

        const auto spec = trim (header.substr (eq + 1));
        const auto dash = spec.find ('-');
        if (dash == std::string::npos || spec.find (',') != std::string::npos)
            return RangeKind::none;

        const auto a = trim (spec.substr (0, dash)), b = trim (spec.substr (dash + 1));
        std::uint64_t x = 0, y = 0;

        // Suffix form: "-500" on a 1200-byte body gives 700-1199, a suffix longer than the body
        // starts at 0, and "-0" or an empty body is unsatisfiable.
        if (a.empty())
        {
            if (! parseNumber (b, y))
                return RangeKind::none;
            if (y == 0 || total == 0)
                return RangeKind::unsatisfiable;
            first = total - std::min (y, total);
            last = total - 1;
            return RangeKind::satisfiable;
        }

        // A reversed range such as "9-3", or a bound that is not a number, is ignored rather than
        // refused.
        if (! parseNumber (a, x) || (! b.empty() && (! parseNumber (b, y) || y < x)))
            return RangeKind::none;
        // Start form: "100-" on 1200 bytes gives 100-1199, "100-5000" clamps to 1199, and "1200-"
        // is unsatisfiable.
        if (x >= total)
            return RangeKind::unsatisfiable;
        first = x;
        last = b.empty() ? total - 1 : std::min (y, total - 1);
        return RangeKind::satisfiable;
    }

    const char* reasonPhrase (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 303: return "See Other";
            case 307: return "Temporary Redirect";
            case 308: return "Permanent Redirect";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 405: return "Method Not Allowed";
            case 408: return "Request Timeout";
            case 416: return "Range Not Satisfiable";
            case 429: return "Too Many Requests";
            case 431: return "Request Header Fields Too Large";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            case 504: return "Gateway Timeout";
            default:  return "Status";
        }
    }

    // Spends one use of a fault count: 0 means used up, a negative count never runs out, and a
    // positive one is decremented, so a count of 2 allows two uses.
    bool useUp (int& count)
    {
        if (count == 0)
            return false;
        if (count > 0)
            --count;
        return true;
    }
}

//==============================================================================
std::optional<TestRequest> TestRequest::parse (const std::string& text)
{
    // Skips blank lines before the request line; when the text is nothing but CR and LF, head is
    // empty.
    const auto head = text.substr (std::min (text.size(), text.find_first_not_of ("\r\n")));

    std::vector<std::string> lines;
    // Splits on CRLF; the <= keeps a final line with no terminator, and an empty head still yields
    // one empty line, so lines.front() below always exists.
    for (std::size_t pos = 0; pos <= head.size();)
    {
        auto eol = head.find ("\r\n", pos);
        if (eol == std::string::npos)
            eol = head.size();
        lines.push_back (head.substr (pos, eol - pos));
        pos = eol + 2;
    }

    const auto& first = lines.front();
    // The method ends at the first space and the version starts after the last, so a target that
    // contains spaces stays whole; a line with only one space fails.
    const auto sp1 = first.find (' '), sp2 = first.rfind (' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return std::nullopt;

    TestRequest r;
    r.method = first.substr (0, sp1);
    r.target = first.substr (sp1 + 1, sp2 - sp1 - 1);
    // The query is dropped: "/f.bin?x=1" gives the path "/f.bin".
    r.path = r.target.substr (0, r.target.find ('?'));
    r.version = first.substr (sp2 + 1);

    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const auto colon = lines[i].find (':');
        // Lines without a colon are skipped, and repeated names are kept in order; header()
        // returns the first one.
        if (colon != std::string::npos)
            r.headers.push_back ({ trim (lines[i].substr (0, colon)), trim (lines[i].substr (colon + 1)) });
    }
    r.range = r.header ("Range");
    return r;
}

std::string TestRequest::header (const std::string& name) const
{
    for (auto& h : headers)
        if (equalsIgnoreCase (h.first, name))
            return h.second;
    return {};
}

bool TestRequest::hasHeader (const std::string& name) const
{
    return std::any_of (headers.begin(), headers.end(), [&] (auto& h) { return equalsIgnoreCase (h.first, name); });
}

bool TestRequest::wantsKeepAlive() const
{
    // Only HTTP/1.1 keeps the connection alive, and any Connection value containing "close", in
    // any case, turns that off.
    return version == "HTTP/1.1" && toLower (header ("Connection")).find ("close") == std::string::npos;
}

std::uint64_t TestRequest::bodyLength() const
{
    std::uint64_t n = 0;
    // A header that is absent, empty, signed or longer than 19 digits counts as no body.
    return parseNumber (header ("Content-Length"), n) ? n : 0;
}

//==============================================================================
TestReply TestReply::text (int status, std::string body)
{
    TestReply r;
    r.status = status;
    r.headers.push_back ({ "Content-Type", "text/plain" });
    // Content-Type is always headers[0] here, which answer relies on when it rewrites the type of
    // its HTML page.
    r.headers.push_back ({ "Content-Length", std::to_string (body.size()) });
    r.length = body.size();
    r.data = std::make_shared<const std::string> (std::move (body));
    return r;
}

std::string TestReply::headText() const
{
    // The status line always names HTTP/1.1; codes that reasonPhrase does not list get its generic
    // phrase.
    std::string head = "HTTP/1.1 " + std::to_string (status) + " " + reasonPhrase (status) + "\r\n";
    auto add = [&] (const std::string& name, const std::string& value)
    {
        head += (lowerCaseHeaders ? toLower (name) : name) + ": " + value + "\r\n";
    };

    for (auto& h : headers)
        add (h.first, h.second);
    // Connection: close goes after every other header, and lowerCaseHeaders applies to it too.
    if (closeAfter)
        add ("Connection", "close");
    return head + "\r\n";
}

void TestReply::fillBody (std::uint64_t bodyOffset, void* dest, std::size_t n) const
{
    // bodyOffset is counted from the start of this reply's body: with start 100, bodyOffset 10 is
    // byte 110 of the shared string or of the generated content.
    if (data != nullptr)
        std::memcpy (dest, data->data() + start + bodyOffset, n);
    else
        fillContent (seed, start + bodyOffset, dest, n);
}

//==============================================================================
TestResource TestResource::generated (std::uint64_t size, std::uint64_t seed)
{
    TestResource r;
    r.size = size;
    r.seed = seed;
    return r;
}

TestResource TestResource::bytes (std::string body)
{
    TestResource r;
    r.data = std::make_shared<const std::string> (std::move (body));
    return r;
}

TestResource TestResource::redirect (std::string location, int status)
{
    TestResource r;
    r.redirectTo = std::move (location);
    r.redirectStatus = status;
    return r;
}

TestReply TestResource::answer (const TestRequest& request)
{
    const bool head = request.method == "HEAD";

    // Every return goes through finish, so header casing, HEAD handling and the answer delay apply
    // to error replies too; answerDelayCount is spent only when a delay is set.
    auto finish = [&] (TestReply r)
    {
        r.lowerCaseHeaders = lowerCaseHeaders;
        r.headOnly = head;
        if (answerDelayMs > 0 && useUp (answerDelayCount))
            r.answerDelayMs = answerDelayMs;
        return r;
    };

    // The method is checked first, so a POST gets 405 even while other faults are set.
    if (request.method != "GET" && ! head)
    {
        auto r = TestReply::text (405, "method not allowed\n");
        r.headers.push_back ({ "Allow", "GET, HEAD" });
        return finish (r);
    }

    // The forced status comes before authorisation and redirects; with statusCount 2, the first
    // two GET or HEAD requests get it and later ones are answered normally.
    if (status != 0 && useUp (statusCount))
        return finish (TestReply::text (status, "status " + std::to_string (status) + "\n"));

    if (! basicUser.empty())
    {
        // The Authorization header must equal "Basic " plus the Base64 of user:password exactly.
        const auto expected = "Basic " + juce::Base64::toBase64 (juce::String (basicUser + ":" + basicPassword)).toStdString();
        if (request.header ("Authorization") != expected)
        {
            auto r = TestReply::text (401, "authorisation required\n");
            r.headers.push_back ({ "WWW-Authenticate", "Basic realm=\"qor-test\"" });
            return finish (r);
        }
    }

    if (! redirectTo.empty())
    {
        auto r = TestReply::text (redirectStatus, "moved\n");
        r.headers.push_back ({ "Location", redirectTo });
        return finish (r);
    }

    // Defaults to the whole body with status 200, the TestReply default.
    TestReply r;
    const auto total = bodySize();
    r.data = data;
    r.seed = seed;
    r.length = total;

    // These faults apply only to a GET with a Range header; a HEAD with Range skips them.
    if (! request.range.empty() && ! head)
    {
        if (htmlForRanged)
        {
            auto page = TestReply::text (200, "<html><body>Please use our download page</body></html>\n");
            page.headers[0].second = "text/html";
            return finish (page);
        }

        if (unsatisfiableTotal >= 0)
        {
            r = TestReply::text (416, {});
            r.headers = { { "Content-Range", "bytes */" + std::to_string (unsatisfiableTotal) }, { "Content-Length", "0" } };
            return finish (r);
        }

        if (maxRangedAtOnce > 0)
        {
            // With maxRangedAtOnce 2 and two ranged replies still counted, a third gets
            // overLimitStatus (503 unless changed); otherwise the reply takes a slot.
            if (rangedInFlight >= maxRangedAtOnce)
            {
                r = TestReply::text (overLimitStatus, "too many connections\n");
                if (! retryAfter.empty())
                    r.headers.push_back ({ "Retry-After", retryAfter });
                return finish (r);
            }
            ++rangedInFlight;
            r.holdsRangedSlot = true;
        }
    }

    // A validator that no longer matches: the whole (new) file.
    const auto ifRange = request.header ("If-Range");
    const bool staleValidator = ! ifRange.empty() && ifRange != etag;

    std::uint64_t first = 0, last = 0;
    // The Range is dropped, and the whole body is served with 200, when it is absent, when
    // ignoreRange is set, or when If-Range differs from etag, which includes any If-Range while
    // etag is empty.
    const auto kind = request.range.empty() || ignoreRange || staleValidator ? RangeKind::none
                                                                                  : parseRange (request.range, total, first, last);
    if (kind == RangeKind::unsatisfiable)
    {
        r = TestReply::text (416, {});
        r.headers = { { "Content-Range", "bytes */" + std::to_string (total) }, { "Content-Length", "0" } };
        return finish (r);
    }

    if (kind == RangeKind::satisfiable)
    {
        // ignoreRangeEnd stretches the end: "bytes=0-99" of a 1000-byte body comes back as 0-999.
        if (ignoreRangeEnd)
            last = total - 1;
        r.status = 206;
        r.start = first;
        // Bounds are inclusive, so 100-199 is 100 bytes.
        r.length = last - first + 1;
        // rangeTotalOffset makes Content-Range name a wrong total: a total of 1000 with offset 5
        // sends "/1005".
        r.headers.push_back ({ "Content-Range", "bytes " + std::to_string (first) + "-" + std::to_string (last) + "/"
                                                  + std::to_string (static_cast<std::int64_t> (total) + rangeTotalOffset) });
    }

    if (! etag.empty())
        r.headers.push_back ({ "ETag", etag });

    if (! contentType.empty())
        r.headers.push_back ({ "Content-Type", contentType });
    if (! contentDisposition.empty())
        r.headers.push_back ({ "Content-Disposition", contentDisposition });
    if (acceptRanges)
        r.headers.push_back ({ "Accept-Ranges", "bytes" });

    // chunked takes precedence over omitContentLength; otherwise Content-Length is the reply
    // length, which for a 206 is the length of the range.
    if (chunked)
    {
        r.chunked = true;
        r.headers.push_back ({ "Transfer-Encoding", "chunked" });
    }
    else if (omitContentLength)
    {
        // With no length given, closing the connection is what marks the end of the body.
        r.closeAfter = true;
    }
    else
    {
        r.headers.push_back ({ "Content-Length", std::to_string (r.length) });
    }

    for (auto& h : extraHeaders)
        r.headers.push_back (h);

    // Growth and the body faults apply only when a body is sent, so HEAD requests never spend
    // their counts.
    if (! head)
    {
        // The size grows after this reply was built, so the next request sees the larger body; a
        // resource built from bytes never grows.
        if (growPerRequest > 0 && data == nullptr)
            size += growPerRequest;

        r.bytesPerSecond = bytesPerSecond;

        // A drop is armed only when it cuts the body short: dropAfterBytes 500 on a 400-byte reply
        // is skipped, and its count is not spent.
        if (dropAfterBytes >= 0 && static_cast<std::uint64_t> (dropAfterBytes) < r.length && useUp (dropCount))
        {
            r.dropAfter = dropAfterBytes;
            r.closeAfter = true;
        }

        // Stalls follow the same rule, except that stallAfterBytes 0 always qualifies and pauses
        // right after the head, even when the body is empty.
        if (stallMs != 0 && (stallAfterBytes == 0 || stallAfterBytes < r.length) && useUp (stallCount))
        {
            r.stall = true;
            r.stallMs = stallMs;
            r.stallAfter = stallAfterBytes;
        }
    }

    return finish (r);
}


} // namespace qortest
