#pragma once

#include "support/TestContent.h"
#include "support/TestHttpMessages.h"

#include <juce_core/juce_core.h>

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qortest
{

//==============================================================================
/** An HTTP/1.1 server on 127.0.0.1 for transfer tests: a thread accepting on
    its own io_context, and one thread per connection (keep-alive, pipelining,
    GET and HEAD). All members may be called from any thread; start and stop
    from one thread at a time (the test's). stop() wakes every wait, closes
    every socket and joins every thread; the destructor stops. */
class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();

    /** Binds 127.0.0.1:port (0: an ephemeral port) and starts serving.
        False, with getLastError(), when the port cannot be bound. */
    bool start (std::uint16_t port = 0);
    void stop();
    bool isRunning() const;

    std::uint16_t getPort() const;
    /** "http://127.0.0.1:PORT" + path. */
    std::string url (const std::string& path) const;
    std::string getLastError() const;

    // Resources, by exact path (the query is ignored when the target with it is not registered).
    void setResource (const std::string& path, TestResource resource);
    void updateResource (const std::string& path, const std::function<void (TestResource&)>& change);
    std::optional<TestResource> getResource (const std::string& path) const;
    void removeResource (const std::string& path);

    // Request log and counters.
    std::vector<TestRequest> getRequests() const;
    std::vector<TestRequest> getRequests (const std::string& path) const;
    std::size_t getRequestCount (const std::string& path) const;
    std::size_t getTotalRequestCount() const;
    /** Waits until at least n requests were read in total; false on time-out. */
    bool waitForRequests (std::size_t n, int timeoutMs) const;

    int getOpenConnections() const;
    int getPeakConnections() const;
    std::uint64_t getTotalConnections() const;
    /** Waits until at most n connections are open; false on time-out. */
    bool waitForOpenConnectionsAtMost (int n, int timeoutMs) const;
    /** Body bytes the sockets took, all requests; counted before a client
        can have them. */
    std::uint64_t getBytesSent() const;

    /** Clears the log and every counter except the open connections (the
        peak restarts from them). */
    void clearLog();

    /** A server-wide limit, all resources together: while `slots` ranged
        GETs are being answered with success, every further ranged GET gets
        `status` (503 or 429), with Retry-After when `retryAfter` is not
        empty. Requests without Range pass. -1: no limit; 0: every ranged
        GET is refused. */
    void limitRangedSlots (int slots, int status = 503, std::string retryAfter = {});

private:
    struct Connection;

    void acceptNext();
    void reapFinished();
    void serve (Connection&);
    bool handleRequest (Connection&, std::string head, bool& keepAlive);
    bool sendReply (Connection&, const TestReply&, std::size_t logIndex, std::uint64_t logEpochThen);
    bool sendAll (Connection&, const void* data, std::size_t n);
    void countSent (std::int64_t n, std::size_t logIndex, std::uint64_t epoch);
    bool waitUnlessStopping (Connection&, std::chrono::steady_clock::time_point until);
    void closeConnection (Connection&);

    mutable std::mutex lock;                    // everything below but the io objects
    mutable std::condition_variable changed;    // stop, requests, connection counts
    bool stopping = false, running = false;
    std::string lastError;
    std::uint16_t port = 0;

    std::map<std::string, TestResource> resources;
    std::vector<TestRequest> requests;
    std::map<std::string, std::size_t> requestsPerPath;
    int openConnections = 0, peakConnections = 0;
    std::uint64_t totalConnections = 0, nextConnectionId = 1, bytesSent = 0;
    std::uint64_t logEpoch = 0;                 // bumped by clearLog: stale log indices are dropped
    int rangedSlots = -1, rangedSlotsInUse = 0, overSlotsStatus = 503;
    std::string overSlotsRetryAfter;
    std::list<std::unique_ptr<Connection>> connections;

    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    std::thread ioThread;

    JUCE_DECLARE_NON_COPYABLE (TestHttpServer)
};

} // namespace qortest
