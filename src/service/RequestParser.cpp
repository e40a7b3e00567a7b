/*
 * Frames HTTP/1.1 requests from an incremental byte stream. feed() appends bytes to an internal
 * buffer and runs step(), a state machine that finds the header terminator, hands the header
 * section to parseHeaderSection(), and lets frameBody() choose between Content-Length, chunked
 * coding or no body. Body bytes are then collected by takeBodyBytes() and readChunkSize(). pos
 * marks the consumed prefix, which feed() erases after each step(), and scanned lets a repeated
 * search skip bytes already examined. Every failure goes through fail(), which empties the buffer
 * and leaves the parser failed until it is destroyed.
 */
#include "service/RequestParser.h"

#include <algorithm>
#include <limits>

namespace http
{

namespace
{
    char lowerAscii (char c) noexcept
    {
        // Changes only A to Z; every other byte, including non-ASCII, passes unchanged, so no
        // locale is consulted.
        return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }

    bool isBlank (char c) noexcept
    {
        // The same six characters as white space in the C locale, without any locale lookup.
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    int digitValue (char c, int base) noexcept
    {
        int v = -1;
        if (c >= '0' && c <= '9')       v = c - '0';
        else if (c >= 'a' && c <= 'f')  v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')  v = c - 'A' + 10;
        // A digit counts only below the base, so 'a' gives -1 in base 10 and 10 in base 16.
        return v < base ? v : -1;
    }

    /** Leading blanks skipped, digits up to the first other character (so a
        chunk extension is ignored). False without digits or past 64 bits. */
    bool parseUnsigned (const std::string& text, size_t from, size_t to, int base, uint64_t& result)
    {
        while (from < to && isBlank (text[from]))
            ++from;

        uint64_t value = 0;
        bool anyDigit = false;
        constexpr auto maxValue = std::numeric_limits<uint64_t>::max();

        for (; from < to; ++from)
        {
            const int d = digitValue (text[from], base);
            if (d < 0)
                break;

            const auto b = static_cast<uint64_t> (base);
            // value * base + d overflows exactly when value exceeds (max - d) / base. In base 10,
            // 18446744073709551615 parses, but 18446744073709551616 fails at its last digit.
            if (value > (maxValue - static_cast<uint64_t> (d)) / b)
                return false;

            value = value * b + static_cast<uint64_t> (d);
            anyDigit = true;
        }

        // Written even without digits, as 0, but the false return tells that case apart.
        result = value;
        return anyDigit;
    }

    std::string withoutTrailingCR (std::string line)
    {
        // Removes only one CR, the one left by a CR LF line end.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
}

bool CaseInsensitiveLess::operator() (const std::string& a, const std::string& b) const noexcept
{
    // Makes "content-length" and "Content-Length" the same key in HeaderFields.
    return std::lexicographical_compare (a.begin(), a.end(), b.begin(), b.end(),
                                         [] (char x, char y) { return lowerAscii (x) < lowerAscii (y); });
}

bool equalsIgnoreCase (const std::string& a, const std::string& b) noexcept
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(),
                       [] (char x, char y) { return lowerAscii (x) == lowerAscii (y); });
}

bool keepsAlive (const Request& request)
{
    // Within equal_range the fields keep arrival order. A value must equal a token exactly, so a
    // list such as "keep-alive, Upgrade" decides nothing and the loop moves on.
    const auto range = request.header.equal_range ("Connection");

    for (auto it = range.first; it != range.second; ++it)
    {
        if (equalsIgnoreCase (it->second, "close"))
            return false;
        if (equalsIgnoreCase (it->second, "keep-alive"))
            return true;
    }

    // A plain string comparison: "1.1" and "2" pass, while "1.0" does not.
    return request.httpVersion >= "1.1";
}

//==============================================================================
RequestParser::RequestParser (Limits l)
    : limits (l)
{
}

RequestParser::Status RequestParser::feed (const char* data, size_t size)
{
    // A failed parser does not even store new bytes.
    if (state == State::failed)
        return Status::failed;

    if (size > 0)
        buffer.append (data, size);

    const auto status = step();

    // Consumed bytes go at once, so the buffer never holds more than the
    // unframed rest of the stream.
    if (pos > 0)
    {
        // Erasing after step() rather than inside it keeps positions stable while one step() runs.
        buffer.erase (0, pos);
        pos = 0;
    }

    return status;
}

Request RequestParser::takeRequest()
{
    // Moves the request out, then resets it, so the next request starts from empty fields.
    Request done = std::move (request);
    request = {};
    // buffer and pos are kept, so bytes already received after this request start the next one.
    state = State::header;
    remaining = 0;
    scanned = 0;
    return done;
}

RequestParser::Status RequestParser::fail (Failure why)
{
    state = State::failed;
    failure = why;
    buffer.clear();
    // A failed parser never uses the buffer again, so its memory is released at once.
    buffer.shrink_to_fit();
    pos = 0;
    request = {};
    return Status::failed;
}

RequestParser::Status RequestParser::step()
{
    // Each pass handles one state; the loop continues until bytes are missing, the request is
    // complete, or framing fails.
    for (;;)
    {
        const size_t available = buffer.size() - pos;

        switch (state)
        {
            case State::header:
            {
                // Resume the search a little before where the last one ended:
                // the terminator may straddle two reads.
                const size_t from = pos + (scanned >= 3 ? scanned - 3 : 0);
                const auto end = buffer.find ("\r\n\r\n", from);

                if (end == std::string::npos)
                {
                    scanned = available;
                    // Only unconsumed bytes count: with the 64 KiB default, a header section still
                    // missing its terminator fails once more than 65536 bytes are waiting.
                    return available > limits.maxHeaderBytes ? fail() : Status::needMore;
                }

                const size_t sectionEnd = end + 4;
                // The bound includes the four terminator bytes, matching the check above.
                if (sectionEnd - pos > limits.maxHeaderBytes || ! parseHeaderSection (sectionEnd))
                    return fail();

                pos = sectionEnd;
                scanned = 0;

                // Keeps conflictingLengths when frameBody() set it, so the connection can send its
                // 400 reply; every other failure becomes malformed.
                if (! frameBody())
                    return fail (failure == Failure::none ? Failure::malformed : failure);
                break;
            }

            case State::body:
            case State::chunkData:
                if (available == 0)
                    return Status::needMore;

                takeBodyBytes();

                // A Content-Length body ends the request; a chunk must still be followed by CR LF.
                if (remaining == 0)
                    state = (state == State::body) ? State::complete : State::chunkEnd;
                break;

            case State::chunkSize:
            {
                // One byte back is enough, since a line end is two bytes long and only its CR can
                // end the earlier search.
                const size_t from = pos + (scanned >= 1 ? scanned - 1 : 0);
                const auto lineEnd = buffer.find ("\r\n", from);

                if (lineEnd == std::string::npos)
                {
                    scanned = available;
                    return available > limits.maxHeaderBytes ? fail() : Status::needMore;
                }

                // The bound counts the CR LF, as the header section's counts
                // its end, so where the reads split cannot change the outcome.
                scanned = 0;
                // The size line must also fit within maxHeaderBytes, including its CR LF.
                if (lineEnd + 2 - pos > limits.maxHeaderBytes || ! readChunkSize (lineEnd))
                    return fail();
                break;
            }

            case State::chunkEnd:
            case State::lastChunkEnd:
                if (available < 2)
                    return Status::needMore;

                // Chunk data must be followed by CR LF; trailer fields after
                // the last chunk are not supported.
                if (buffer.compare (pos, 2, "\r\n") != 0)
                    return fail();

                pos += 2;
                // After the zero-size chunk, its CR LF completes the request.
                state = (state == State::chunkEnd) ? State::chunkSize : State::complete;
                break;

            case State::complete:
                return Status::complete;

            case State::failed:
                return Status::failed;
        }
    }
}

bool RequestParser::parseHeaderSection (size_t end)
{
    size_t lineStart = pos;

    // Returns false for the last piece, which runs up to end without its own line feed; the
    // closing blank line still returns true with an empty line.
    auto nextLine = [&] (std::string& line)
    {
        auto lf = buffer.find ('\n', lineStart);
        if (lf == std::string::npos || lf >= end)
            lf = end;
        line = withoutTrailingCR (buffer.substr (lineStart, lf - lineStart));
        lineStart = lf + 1;
        return lf < end;
    };

    std::string line;
    nextLine (line);

    const auto methodEnd = line.find (' ');
    // Rejects a request line with no space, or one that ends right after the method.
    if (methodEnd == std::string::npos || methodEnd + 1 >= line.size())
        return false;

    const auto targetEnd = line.find (' ', methodEnd + 1);
    if (targetEnd == std::string::npos)
        return false;

    const auto protocolEnd = line.find ('/', targetEnd + 1);
    // The text between the second space and the first '/' after it must be exactly HTTP.
    if (protocolEnd == std::string::npos || line.compare (targetEnd + 1, protocolEnd - targetEnd - 1, "HTTP") != 0)
        return false;

    request.method = line.substr (0, methodEnd);

    const auto target = line.substr (methodEnd + 1, targetEnd - methodEnd - 1);
    // Splits at the last '?': "/a?b?c" gives path "/a?b" and query "c"; without a '?' the whole
    // target is the path.
    const auto query = target.rfind ('?');
    request.path = target.substr (0, query);
    request.queryString = query == std::string::npos ? std::string() : target.substr (query + 1);
    // Everything after the '/', for example "1.1".
    request.httpVersion = line.substr (protocolEnd + 1);

    while (nextLine (line))
    {
        const auto colon = line.find (':');
        // The closing blank line has no colon and ends the loop here.
        if (colon == std::string::npos)
            break;

        auto valueStart = colon + 1;
        // Leading spaces and tabs are dropped from the value; the name is kept exactly as sent.
        while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
            ++valueStart;

        // A multimap keeps equal keys in insertion order, which keepsAlive() and frameBody()
        // depend on.
        request.header.emplace (line.substr (0, colon), line.substr (valueStart));
    }

    return true;
}

bool RequestParser::frameBody()
{
    const auto length = request.header.equal_range ("Content-Length");
    const auto coding = request.header.equal_range ("Transfer-Encoding");
    const bool hasLength = length.first != length.second;
    const bool hasCoding = coding.first != coding.second;

    // Two framings would let a proxy and this parser disagree on where the
    // request ends.
    if (hasLength && hasCoding)
        return false;

    if (hasLength)
    {
        uint64_t size = 0;
        bool first = true;

        // Every value counts, repeated fields and list elements alike:
        // framing by the first of two differing ones is how one request
        // gets read as two.
        for (auto it = length.first; it != length.second; ++it)
        {
            const auto& text = it->second;
            bool fieldHasValue = false;

            // Runs up to size() inclusive, so the empty element after a trailing comma is visited
            // too. "5, 5" gives 5, while "5, 6" fails as conflictingLengths.
            for (size_t start = 0; start <= text.size();)
            {
                auto end = text.find (',', start);
                if (end == std::string::npos)
                    end = text.size();

                // Empty list elements are allowed and mean nothing.
                const bool blank = std::all_of (text.begin() + (std::ptrdiff_t) start,
                                                text.begin() + (std::ptrdiff_t) end, isBlank);
                if (! blank)
                {
                    uint64_t value = 0;
                    if (! parseUnsigned (text, start, end, 10, value))
                        return false;

                    if (! first && value != size)
                    {
                        failure = Failure::conflictingLengths;
                        return false;
                    }

                    size = value;
                    first = false;
                    fieldHasValue = true;
                }

                start = end + 1;
            }

            // A field whose elements are all blank gives no length and fails.
            if (! fieldHasValue)
                return false;
        }

        if (size > limits.maxBodyBytes)
            return false;

        // No reservation: memory follows the bytes that actually arrive.
        remaining = size;
        // A zero length completes the request without entering the body state.
        state = size > 0 ? State::body : State::complete;
        return true;
    }

    if (hasCoding)
    {
        // Exactly one field, and its value must be exactly "chunked", in this case.
        if (std::next (coding.first) != coding.second || coding.first->second != "chunked")
            return false;

        state = State::chunkSize;
        return true;
    }

    state = State::complete;
    return true;
}

bool RequestParser::readChunkSize (size_t lineEnd)
{
    uint64_t size = 0;
    if (! parseUnsigned (buffer, pos, lineEnd, 16, size))
        return false;

    // Checks against the room left in the body, and the subtraction cannot wrap because this check
    // keeps the content within maxBodyBytes. With the 4 MiB default and 4194000 bytes already
    // taken, a chunk may hold at most 304 bytes.
    if (size > limits.maxBodyBytes - request.content.size())
        return false;

    pos = lineEnd + 2;
    remaining = size;
    state = size > 0 ? State::chunkData : State::lastChunkEnd;
    return true;
}

void RequestParser::takeBodyBytes()
{
    // Takes as much as is both owed and buffered, so a body split across many reads is gathered a
    // piece at a time.
    const auto n = static_cast<size_t> (std::min<uint64_t> (remaining, buffer.size() - pos));
    request.content.append (buffer, pos, n);
    pos += n;
    remaining -= n;
}

} // namespace http
