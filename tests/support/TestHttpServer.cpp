/*
 * Runs a loopback HTTP/1.1 server for tests. An asio accept loop runs on its own io_context thread
 * and hands each accepted socket to a Connection with a dedicated thread. That thread reads
 * request heads, looks up a registered resource, logs the request and streams the reply. One mutex
 * guards resources, the log, the counters and the connection list, and one condition variable
 * wakes waiters on stop, new requests and connection changes. Finished connection threads are
 * joined on the next accept or by stop(). Replies can be delayed, throttled, stalled, cut off or
 * chunked, and their body bytes are credited to a log entry by index and epoch.
 */
#include "support/TestHttpServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qortest
{

namespace
{
    // Once more than 256 KiB are buffered without a blank line, the request gets 431 and the
    // connection closes. The check runs before each read, so up to one 16 KiB read more can be
    // buffered first.
    constexpr std::size_t maxRequestHead = 256 * 1024;
    // Largest body slice per write. Unthrottled replies use it as is; throttled ones use a
    // twentieth of their rate, clamped to 1..maxBlock.
    constexpr std::size_t maxBlock = 64 * 1024;
    // Longest single sleep in waitUnlessStopping, so a client that hangs up during a long stall is
    // noticed within about 50 ms.
    constexpr auto waitSlice = std::chrono::milliseconds (50);
}

//==============================================================================
struct TestHttpServer::Connection
{
    // Takes the accepted socket; connectionId is copied into every TestRequest served on this
    // connection.
    Connection (asio::ip::tcp::socket s, std::uint64_t connectionId)
        : socket (std::move (s)), id (connectionId) {}

    asio::ip::tcp::socket socket;
    const std::uint64_t id;
    // Runs serve(). It is joined by reapFinished once finished is set, or by stop().
    std::thread thread;
    bool open = true;       // under the server's lock: the socket is closed only there
    bool finished = false;  // under the server's lock: the thread is about to return
    std::string pending;    // bytes read past the last request head (connection thread only)
};

//==============================================================================
TestHttpServer::TestHttpServer() = default;

// Joins every thread before the members they use are destroyed.
TestHttpServer::~TestHttpServer()
{
    stop();
}

// The lock is held throughout, so two starts cannot both pass the running check.
bool TestHttpServer::start (std::uint16_t wantedPort)
{
    std::lock_guard<std::mutex> g (lock);
    if (running)
    {
        lastError = "already running";
        return false;
    }

    io = std::make_unique<asio::io_context>();
    acceptor = std::make_unique<asio::ip::tcp::acceptor> (*io);

    std::error_code ec;
    const asio::ip::tcp::endpoint endpoint (asio::ip::address_v4::loopback(), wantedPort);
    acceptor->open (endpoint.protocol(), ec);
    // Lets a fixed port be bound again right after an earlier run's sockets closed.
    if (! ec) acceptor->set_option (asio::socket_base::reuse_address (true), ec);
    if (! ec) acceptor->bind (endpoint, ec);
    if (! ec) acceptor->listen (asio::socket_base::max_listen_connections, ec);
    // With wantedPort 0 the OS picks the port; it is read back so getPort and url report the real
    // one.
    if (! ec) port = acceptor->local_endpoint (ec).port();

    // On any failed step the acceptor and io_context are dropped and running stays false, so
    // stop() does nothing.
    if (ec)
    {
        lastError = ec.message();
        acceptor.reset();
        io.reset();
        return false;
    }

    running = true;
    stopping = false;
    // The first accept is queued before run(), so run() has work and does not return at once.
    acceptNext();
    ioThread = std::thread ([this] { io->run(); });
    return true;
}

void TestHttpServer::stop()
{
    {
        std::lock_guard<std::mutex> g (lock);
        if (! running)
            return;
        // Makes waitUnlessStopping return false, and makes any accept completing from now on drop
        // its socket.
        stopping = true;
        changed.notify_all();
    }

    // The io thread is joined first, so no accept handler can add a connection while the list is
    // taken below.
    io->stop();
    ioThread.join();
    std::error_code ec;
    acceptor->close (ec);

    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> g (lock);
        // Wakes blocking reads and writes; the connection threads close their sockets.
        for (auto& c : connections)
            if (c->open)
                ::shutdown (c->socket.native_handle(), SHUT_RDWR);
        // The list is swapped out under the lock and the threads are joined without it, because
        // each thread needs the lock in closeConnection to finish.
        all.swap (connections);
    }

    for (auto& c : all)
        c->thread.join();

    // Sockets go before the io_context they were made on.
    all.clear();
    acceptor.reset();
    io.reset();

    // running is cleared only after teardown, so a start() during stop fails with "already
    // running".
    std::lock_guard<std::mutex> g (lock);
    running = false;
    stopping = false;
}

bool TestHttpServer::isRunning() const
{
    std::lock_guard<std::mutex> g (lock);
    return running;
}

std::uint16_t TestHttpServer::getPort() const
{
    std::lock_guard<std::mutex> g (lock);
    return port;
}

std::string TestHttpServer::url (const std::string& path) const
{
    // Reports port 0 before any successful start.
    return "http://127.0.0.1:" + std::to_string (getPort()) + path;
}

std::string TestHttpServer::getLastError() const
{
    std::lock_guard<std::mutex> g (lock);
    return lastError;
}

//==============================================================================
void TestHttpServer::setResource (const std::string& path, TestResource resource)
{
    std::lock_guard<std::mutex> g (lock);
    // Replaces any resource already registered at that path.
    resources[path] = std::move (resource);
}

void TestHttpServer::updateResource (const std::string& path, const std::function<void (TestResource&)>& change)
{
    std::lock_guard<std::mutex> g (lock);
    auto it = resources.find (path);
    // An unregistered path leaves change uncalled.
    if (it != resources.end())
        change (it->second);
}

std::optional<TestResource> TestHttpServer::getResource (const std::string& path) const
{
    std::lock_guard<std::mutex> g (lock);
    auto it = resources.find (path);
    if (it == resources.end())
        return std::nullopt;
    return it->second;
}

void TestHttpServer::removeResource (const std::string& path)
{
    std::lock_guard<std::mutex> g (lock);
    resources.erase (path);
}

std::vector<TestRequest> TestHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> g (lock);
    return requests;
}

std::vector<TestRequest> TestHttpServer::getRequests (const std::string& path) const
{
    std::lock_guard<std::mutex> g (lock);
    std::vector<TestRequest> out;
    // Matches on the query-less path, so "/a?x=1" and "/a" both count for "/a".
    std::copy_if (requests.begin(), requests.end(), std::back_inserter (out), [&] (auto& r) { return r.path == path; });
    return out;
}

std::size_t TestHttpServer::getRequestCount (const std::string& path) const
{
    std::lock_guard<std::mutex> g (lock);
    auto it = requestsPerPath.find (path);
    return it == requestsPerPath.end() ? 0 : it->second;
}

std::size_t TestHttpServer::getTotalRequestCount() const
{
    std::lock_guard<std::mutex> g (lock);
    return requests.size();
}

bool TestHttpServer::waitForRequests (std::size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g (lock);
    // The predicate is checked first, so this returns true at once when enough requests are
    // already logged.
    return changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&] { return requests.size() >= n; });
}

int TestHttpServer::getOpenConnections() const
{
    std::lock_guard<std::mutex> g (lock);
    return openConnections;
}

int TestHttpServer::getPeakConnections() const
{
    std::lock_guard<std::mutex> g (lock);
    return peakConnections;
}

std::uint64_t TestHttpServer::getTotalConnections() const
{
    std::lock_guard<std::mutex> g (lock);
    return totalConnections;
}

bool TestHttpServer::waitForOpenConnectionsAtMost (int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g (lock);
    return changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&] { return openConnections <= n; });
}

std::uint64_t TestHttpServer::getBytesSent() const
{
    std::lock_guard<std::mutex> g (lock);
    return bytesSent;
}

void TestHttpServer::limitRangedSlots (int slots, int status, std::string retryAfter)
{
    std::lock_guard<std::mutex> g (lock);
    rangedSlots = slots;
    overSlotsStatus = status;
    overSlotsRetryAfter = std::move (retryAfter);
}

void TestHttpServer::clearLog()
{
    std::lock_guard<std::mutex> g (lock);
    requests.clear();
    requestsPerPath.clear();
    bytesSent = 0;
    totalConnections = 0;
    // The peak restarts from the connections still open; for example, with 2 open it becomes 2.
    peakConnections = openConnections;
    // Replies still in flight captured the old epoch, so they stop stamping or counting into
    // entries that are gone.
    ++logEpoch;
}

//==============================================================================
void TestHttpServer::acceptNext()
{
    acceptor->async_accept ([this] (std::error_code ec, asio::ip::tcp::socket socket)
    {
        // Comes when the acceptor is closed; returning without re-arming ends the accept loop.
        if (ec == asio::error::operation_aborted)
            return;

        // Each completion, whether it succeeded or failed, first joins threads that have finished,
        // so dead Connections do not pile up.
        reapFinished();

        if (! ec)
        {
            std::lock_guard<std::mutex> g (lock);
            // During stop, the new socket is dropped unserved and the loop is not re-armed.
            if (stopping)
                return;

            connections.push_back (std::make_unique<Connection> (std::move (socket), nextConnectionId++));
            auto* c = connections.back().get();
            ++totalConnections;
            // For example, with 2 open and a peak of 2, a third makes both 3.
            peakConnections = std::max (peakConnections, ++openConnections);
            changed.notify_all();
            // c stays valid for the thread: it is removed only by reapFinished after finished is
            // set, or by stop after joining.
            c->thread = std::thread ([this, c] { serve (*c); });
        }

        // Any other accept error is skipped and the loop continues.
        acceptNext();
    });
}

void TestHttpServer::reapFinished()
{
    std::list<std::unique_ptr<Connection>> done;
    {
        std::lock_guard<std::mutex> g (lock);
        for (auto it = connections.begin(); it != connections.end();)
        {
            auto next = std::next (it);
            if ((*it)->finished)
                done.splice (done.end(), connections, it);
            it = next;
        }
    }

    // Joined outside the lock, since a thread that has set finished may still hold it in
    // closeConnection.
    for (auto& c : done)
        c->thread.join();
}

void TestHttpServer::closeConnection (Connection& c)
{
    std::lock_guard<std::mutex> g (lock);
    // open guards against a second close, so openConnections drops once per connection and stop()
    // shuts down only live sockets.
    if (c.open)
    {
        std::error_code ec;
        c.socket.shutdown (asio::ip::tcp::socket::shutdown_both, ec);
        c.socket.close (ec);
        c.open = false;
        --openConnections;
    }
    // Set even if the socket was already closed, so the thread is always reaped.
    c.finished = true;
    changed.notify_all();
}

void TestHttpServer::serve (Connection& c)
{
    char buffer[16384];
    bool keepAlive = true;

    // A head and a short body go out as two writes; Nagle would hold the
    // second until the client's delayed ACK.
    std::error_code noDelayError;
    // A failure here is ignored; the connection works without the option.
    c.socket.set_option (asio::ip::tcp::no_delay (true), noDelayError);

    while (keepAlive)
    {
        std::size_t end;
        // Bytes of a pipelined request already left in pending are used before reading more.
        while ((end = c.pending.find ("\r\n\r\n")) == std::string::npos)
        {
            if (c.pending.size() > maxRequestHead)
            {
                auto reply = TestReply::text (431, "request head too large\n");
                reply.closeAfter = true;
                // A log index of npos matches no entry, so this reply updates no log entry.
                sendReply (c, reply, std::string::npos, 0);
                closeConnection (c);
                return;
            }

            std::error_code ec;
            const auto n = c.socket.read_some (asio::buffer (buffer), ec);
            // Includes end of file when the client closes, and the shutdown from stop().
            if (ec)
            {
                closeConnection (c);
                return;
            }
            c.pending.append (buffer, n);
        }

        auto head = c.pending.substr (0, end);
        // Drops the head and its 4-byte terminator. For example, "GET / HTTP/1.1\r\n\r\nGET"
        // leaves "GET" for the next round.
        c.pending.erase (0, end + 4);

        // False after a failed or cut-off write, or when the reply closes the connection.
        if (! handleRequest (c, std::move (head), keepAlive))
            break;
    }

    closeConnection (c);
}

bool TestHttpServer::handleRequest (Connection& c, std::string head, bool& keepAlive)
{
    auto parsed = TestRequest::parse (head);
    // An unparseable head gets 400 and is not logged; closeAfter makes sendReply return false,
    // which ends serve.
    if (! parsed)
    {
        keepAlive = false;
        auto reply = TestReply::text (400, "bad request line\n");
        reply.closeAfter = true;
        return sendReply (c, reply, std::string::npos, 0);
    }

    auto& request = *parsed;
    request.connectionId = c.id;
    request.time = std::chrono::steady_clock::now();
    keepAlive = request.wantsKeepAlive();

    // A request body is read and dropped so the next request starts where it should.
    const auto bodyLength = request.bodyLength();
    // A read error here ends the connection before the request is logged.
    while (c.pending.size() < bodyLength)
    {
        char buffer[16384];
        std::error_code ec;
        const auto n = c.socket.read_some (asio::buffer (buffer), ec);
        if (ec)
            return false;
        c.pending.append (buffer, n);
    }
    c.pending.erase (0, static_cast<std::size_t> (bodyLength));

    std::size_t logIndex;
    std::uint64_t epoch;
    TestReply reply;
    std::string resourceKey;
    bool holdsServerSlot = false;
    {
        std::lock_guard<std::mutex> g (lock);
        // The full target with its query is tried first, then the bare path.
        auto it = resources.find (request.target);
        if (it == resources.end())
            it = resources.find (request.path);

        // A slot is wanted only when a limit is set (at least 0) and the request is a GET carrying
        // a Range header.
        const bool wantsSlot = rangedSlots >= 0 && request.method == "GET" && ! request.range.empty();
        // For example, after limitRangedSlots(2), with two ranged GETs being answered with 2xx, a
        // third gets overSlotsStatus without its resource being consulted.
        if (wantsSlot && rangedSlotsInUse >= rangedSlots)
        {
            reply = TestReply::text (overSlotsStatus, "too many connections\n");
            if (! overSlotsRetryAfter.empty())
                reply.headers.push_back ({ "Retry-After", overSlotsRetryAfter });
        }
        else if (it != resources.end())
        {
            reply = it->second.answer (request);
            resourceKey = it->first;
            // Only a 2xx reply takes a server slot; error replies do not.
            holdsServerSlot = wantsSlot && reply.status >= 200 && reply.status < 300;
            if (holdsServerSlot)
                ++rangedSlotsInUse;
        }
        else
        {
            reply = TestReply::text (404, "not found\n");
            // A 404 to HEAD sends only its head.
            reply.headOnly = request.method == "HEAD";
        }

        request.status = reply.status;
        requests.push_back (request);
        ++requestsPerPath[request.path];
        // The index and epoch let sendReply and countSent update this entry later without holding
        // the lock during writes.
        logIndex = requests.size() - 1;
        epoch = logEpoch;
        changed.notify_all();
    }

    if (! keepAlive)
        reply.closeAfter = true;
    // A client asking to close forces closeAfter, and either way closeAfter ends the request loop.
    keepAlive = ! reply.closeAfter;

    const bool sent = sendReply (c, reply, logIndex, epoch);

    if (reply.holdsRangedSlot)
    {
        std::lock_guard<std::mutex> g (lock);
        // Looked up again by key, because the resource may have been removed or replaced while the
        // reply was sent; the > 0 check keeps a replaced resource's count from going below zero.
        if (auto it = resources.find (resourceKey); it != resources.end() && it->second.rangedInFlight > 0)
            --it->second.rangedInFlight;
    }

    // Released whether or not the reply was sent in full.
    if (holdsServerSlot)
    {
        std::lock_guard<std::mutex> g (lock);
        --rangedSlotsInUse;
    }

    return sent;
}

bool TestHttpServer::sendReply (Connection& c, const TestReply& reply, std::size_t logIndex, std::uint64_t epoch)
{
    // The delay comes before the head; false if the server stops or the client hangs up first.
    if (reply.answerDelayMs > 0
         && ! waitUnlessStopping (c, std::chrono::steady_clock::now() + std::chrono::milliseconds (reply.answerDelayMs)))
        return false;

    {
        // Taken before the head goes out: a client that has read it and asks
        // again is logged later than this.
        std::lock_guard<std::mutex> g (lock);
        // Skipped when clearLog ran after this request was logged.
        if (logIndex < requests.size() && epoch == logEpoch)
            requests[logIndex].answered = std::chrono::steady_clock::now();
    }

    const auto head = reply.headText();
    if (! sendAll (c, head.data(), head.size()))
        return false;
    // A head-only reply keeps the connection unless closeAfter is set.
    if (reply.headOnly)
        return ! reply.closeAfter;

    // For example, 100000 B/s gives 5000-byte slices, about twenty writes a second; any rate above
    // 1310720 B/s is capped at 64 KiB.
    const auto block = reply.bytesPerSecond > 0 ? std::clamp<std::uint64_t> (reply.bytesPerSecond / 20, 1, maxBlock) : maxBlock;
    // The extra 32 bytes hold a chunk's size line and its trailing CRLF.
    std::vector<char> buffer (static_cast<std::size_t> (block) + 32);
    auto throttleStart = std::chrono::steady_clock::now();
    std::uint64_t sentAtThrottleStart = 0;
    bool stallPending = reply.stall;
    std::uint64_t sent = 0;

    for (;;)
    {
        // The stall happens once, when sent reaches stallAfter; a negative stallMs waits until
        // stop or hang-up.
        if (stallPending && sent >= reply.stallAfter)
        {
            stallPending = false;
            const auto until = reply.stallMs < 0 ? std::chrono::steady_clock::time_point::max()
                                                 : std::chrono::steady_clock::now() + std::chrono::milliseconds (reply.stallMs);
            if (! waitUnlessStopping (c, until))
                return false;

            // The stall is not paid back by a burst.
            throttleStart = std::chrono::steady_clock::now();
            sentAtThrottleStart = sent;
        }

        // Returning false right after dropAfter body bytes cuts the connection mid-body.
        if (reply.dropAfter >= 0 && sent >= static_cast<std::uint64_t> (reply.dropAfter))
            return false;
        if (sent == reply.length)
            break;

        // Slices are trimmed so they end exactly at dropAfter and stallAfter.
        auto n = std::min (block, reply.length - sent);
        if (reply.dropAfter >= 0)
            n = std::min (n, static_cast<std::uint64_t> (reply.dropAfter) - sent);
        if (stallPending)
            n = std::min (n, reply.stallAfter - sent);

        const auto count = static_cast<std::size_t> (n);
        char* body = buffer.data();
        std::size_t framed = count;
        if (reply.chunked)
        {
            char size[24];
            // The size is in hex; 5000 bytes gives "1388\r\n", so framed is 5000 + 6 + 2.
            const auto len = std::snprintf (size, sizeof (size), "%zx\r\n", count);
            body += len;
            std::memcpy (buffer.data(), size, static_cast<std::size_t> (len));
            framed += static_cast<std::size_t> (len) + 2;
        }

        reply.fillBody (sent, body, count);

        if (reply.chunked)
            std::memcpy (body + count, "\r\n", 2);

        // Counted before the write: a client that has its last byte must
        // find it counted.
        countSent (static_cast<std::int64_t> (n), logIndex, epoch);
        if (! sendAll (c, buffer.data(), framed))
        {
            // The failed slice is taken back off the count.
            countSent (-static_cast<std::int64_t> (n), logIndex, epoch);
            return false;
        }
        sent += n;

        if (reply.bytesPerSecond > 0)
        {
            // For example, at 100000 B/s, 50000 bytes after throttleStart are due 0.5 s after it;
            // sending waits until then.
            const auto seconds = static_cast<double> (sent - sentAtThrottleStart) / static_cast<double> (reply.bytesPerSecond);
            const auto due = throttleStart + std::chrono::nanoseconds (static_cast<std::int64_t> (seconds * 1.0e9));
            if (! waitUnlessStopping (c, due))
                return false;
        }
    }

    // The zero-length chunk ends a chunked body.
    if (reply.chunked && ! sendAll (c, "0\r\n\r\n", 5))
        return false;

    return ! reply.closeAfter;
}

void TestHttpServer::countSent (std::int64_t n, std::size_t logIndex, std::uint64_t epoch)
{
    std::lock_guard<std::mutex> g (lock);
    // A negative n wraps when cast to unsigned, so adding it subtracts modulo 2^64.
    bytesSent += static_cast<std::uint64_t> (n);
    if (logIndex < requests.size() && epoch == logEpoch)
        requests[logIndex].bodyBytesSent += static_cast<std::uint64_t> (n);
}

bool TestHttpServer::sendAll (Connection& c, const void* data, std::size_t n)
{
    std::error_code ec;
    // Loops until every byte is written or an error occurs.
    asio::write (c.socket, asio::buffer (data, n), ec);
    return ! ec;
}

// False when the server stops or the client has gone; a stalled reply must
// not keep a connection counted after its client left.
bool TestHttpServer::waitUnlessStopping (Connection& c, std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> g (lock);
    while (! stopping)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;

        // Waiting on changed lets stop() wake this at once; each sleep is capped at waitSlice so
        // the socket is checked regularly.
        changed.wait_until (g, std::min (until, now + waitSlice));

        // A zero timeout makes poll only look. POLLRDHUP reports that the peer closed its side.
        pollfd p { c.socket.native_handle(), POLLRDHUP, 0 };
        if (::poll (&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            return false;
    }
    // Reached only when stopping is set.
    return false;
}

} // namespace qortest
