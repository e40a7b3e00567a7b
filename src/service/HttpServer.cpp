/*
 * Serves HTTP/1.1 over asio on the single thread that calls Server::start(). listen() binds an
 * acceptor, and accept() re-arms itself for each incoming socket. Each socket becomes a shared
 * Connection that feeds bytes to a RequestParser, calls the handler for the request's method,
 * writes the reply, and then either waits for the next request or closes. Connections register raw
 * pointers in Server::connections so makeRoomForConnection() and closeAll() can reach them, while
 * their lifetime is held by the shared_ptr captured in each pending read, write or timer wait.
 * stop() may come from any thread and only posts the closing onto the I/O thread.
 */
#include "service/HttpServer.h"

#include <asio.hpp>

#include <array>
#include <chrono>

namespace http
{

using asio::ip::tcp;

// Keeps the acceptor behind a type the header only declares, so the header names no asio socket
// types.
struct Server::Listener
{
    explicit Listener (asio::io_context& context) : acceptor (context) {}

    tcp::acceptor acceptor;
};

/** One accepted socket. Lives while an asynchronous operation or its timer
    holds it; everything runs on the I/O thread. */
class Server::Connection  : public std::enable_shared_from_this<Connection>
{
public:
    // The parser copies the config's limits here, so limits changed after a connection opens do
    // not reach it.
    Connection (Server& s, tcp::socket sock)
        : server (s),
          socket (std::move (sock)),
          timer (socket.get_executor()),
          parser (s.config.limits)
    {
    }

    // Runs when the last pending handler lets go of the shared_ptr; erasing a pointer that close()
    // already removed does nothing.
    ~Connection()
    {
        server.connections.erase (this);
    }

    // The object must be owned by a shared_ptr, since the reads and timer waits that
    // beginRequest() starts call shared_from_this(). Registering first makes the connection count
    // for makeRoomForConnection() and closeAll().
    void start()
    {
        server.connections.insert (this);
        beginRequest();
    }

    /** Shuts the socket down; whatever waits on it fails and lets go. */
    void close()
    {
        // Reached from timers, failed reads and writes, makeRoomForConnection() and closeAll(),
        // often more than once for one connection.
        if (closed)
            return;

        closed = true;
        server.connections.erase (this);
        cancelTimeout();

        asio::error_code ignored;
        // Errors are ignored because the connection is dropped either way; pending operations then
        // complete with an error and release their shared_ptr.
        socket.shutdown (tcp::socket::shutdown_both, ignored);
        socket.close (ignored);
    }

    /** Waiting for a request of which no byte has come yet. */
    bool isIdle() const noexcept    { return ! writing && parser.isIdle(); }

    // Updated after each read and each completed reply; makeRoomForConnection() prefers to close
    // the connection with the oldest value.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();

private:
    void beginRequest()
    {
        // One time-out for the whole header section, not one per read.
        setTimeout (server.config.requestTimeoutSeconds);
        // Frames any bytes already buffered after the previous request, so a pipelined request is
        // served without waiting for another read.
        frame (nullptr, 0);
    }

    void frame (const char* data, size_t size)
    {
        switch (parser.feed (data, size))
        {
            case RequestParser::Status::failed:
                // Only differing Content-Length values earn a reply; every other parse failure
                // drops the connection without a byte.
                if (parser.getFailure() == RequestParser::Failure::conflictingLengths)
                    refuse ("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                else
                    close();
                break;

            case RequestParser::Status::needMore:
                // Once the header is in, each needMore re-arms the timer, so every body read gets
                // its own contentTimeoutSeconds window and a slow but steady upload is not cut
                // off.
                if (! parser.isReadingHeader())
                    setTimeout (server.config.contentTimeoutSeconds);
                read();
                break;

            case RequestParser::Status::complete:
                // The handler runs synchronously; the write that follows arms its own time-out.
                cancelTimeout();
                dispatch();
                break;
        }
    }

    void read()
    {
        // The parser copies what it is fed, so the same 16 KiB buffer serves every read.
        socket.async_read_some (asio::buffer (readBuffer),
                                [self = shared_from_this()] (const asio::error_code& ec, size_t size)
                                {
                                    // closed may be set while the read is queued, for example by
                                    // makeRoomForConnection(); the chain ends here and the
                                    // shared_ptr is released.
                                    if (ec || self->closed)
                                    {
                                        self->close();
                                        return;
                                    }

                                    self->lastActivity = std::chrono::steady_clock::now();
                                    self->frame (self->readBuffer.data(), size);
                                });
    }

    void dispatch()
    {
        const auto request = parser.takeRequest();
        // Only the method selects a handler; the path plays no part.
        const auto handler = server.defaultResource.find (request.method);

        // An entry holding an empty std::function counts as missing.
        if (handler == server.defaultResource.end() || ! handler->second)
        {
            close();
            return;
        }

        Response response;

        try
        {
            // While the handler runs, no other connection is served, since everything shares the
            // one I/O thread.
            handler->second (response, request);
        }
        catch (const std::exception&)
        {
            // A reply cut off by the throw would be worse than none.
            close();
            return;
        }

        // A client left without a reply is not kept waiting for a time-out.
        if (response.getData().empty())
        {
            close();
            return;
        }

        // Copied into a member because asio::buffer only points at the bytes, and they must
        // outlive both the asynchronous write and the local response.
        outgoing = response.getData();
        writing = true;
        setTimeout (server.config.contentTimeoutSeconds);

        asio::async_write (socket, asio::buffer (outgoing),
                           [self = shared_from_this(), keep = keepsAlive (request)] (const asio::error_code& ec, size_t)
                           {
                               self->writing = false;
                               self->cancelTimeout();
                               self->outgoing.clear();

                               if (ec || self->closed || ! keep)
                               {
                                   self->close();
                                   return;
                               }

                               self->lastActivity = std::chrono::steady_clock::now();
                               // beginRequest() starts framing again from bytes already buffered,
                               // so a request that arrived during the write is served next.
                               self->beginRequest();
                           });
    }

    /** Sends the reply, then closes. */
    void refuse (const char* reply)
    {
        // Copied into outgoing so the bytes outlive the asynchronous write.
        outgoing = reply;
        writing = true;
        setTimeout (server.config.contentTimeoutSeconds);

        asio::async_write (socket, asio::buffer (outgoing),
                           [self = shared_from_this()] (const asio::error_code& ec, size_t)
                           {
                               self->writing = false;
                               self->outgoing.clear();

                               if (ec || self->closed)
                               {
                                   self->close();
                                   return;
                               }

                               // Closing with bytes unread resets the
                               // connection, which can throw the reply away
                               // on the client's side: end our half, then
                               // read until the client closes or times out.
                               asio::error_code ignored;
                               self->socket.shutdown (tcp::socket::shutdown_send, ignored);
                               // The header time-out bounds how long a client that never closes
                               // can keep a refused connection open.
                               self->setTimeout (self->server.config.requestTimeoutSeconds);
                               self->drain();
                           });
    }

    // Discards whatever arrives. The chain ends on end of file, which async_read_some reports as
    // an error, on the timer's close(), or on any other error.
    void drain()
    {
        socket.async_read_some (asio::buffer (readBuffer),
                                [self = shared_from_this()] (const asio::error_code& ec, size_t)
                                {
                                    if (ec || self->closed)
                                        self->close();
                                    else
                                        self->drain();
                                });
    }

    // Cancels any earlier time-out first, so at most one is live; zero or a negative value means
    // no time-out. A waiting timer also keeps the connection alive through its captured
    // shared_ptr.
    void setTimeout (int seconds)
    {
        cancelTimeout();

        if (seconds <= 0)
            return;

        timer.expires_after (std::chrono::seconds (seconds));
        timer.async_wait ([self = shared_from_this(), generation = timeoutGeneration] (const asio::error_code& ec)
                          {
                              // An expiry already queued when the time-out was
                              // replaced arrives without an error: the
                              // generation tells it apart.
                              if (! ec && generation == self->timeoutGeneration)
                                  self->close();
                          });
    }

    void cancelTimeout()
    {
        // Incrementing before cancel() makes an expiry that is already queued stale. For example,
        // a wait armed at generation 3 that completes just as cancelTimeout() moves the count to 4
        // compares 3 with 4 and does nothing.
        ++timeoutGeneration;
        timer.cancel();
    }

    Server& server;
    tcp::socket socket;
    asio::steady_timer timer;
    RequestParser parser;
    std::array<char, 16 * 1024> readBuffer;
    std::string outgoing;
    unsigned timeoutGeneration = 0;
    // While writing is set, isIdle() is false, so makeRoomForConnection() closes other idle
    // connections before this one.
    bool writing = false, closed = false;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

//==============================================================================
Server::Server (Config c)
    : config (std::move (c))
{
}

Server::~Server()
{
    // Everything asio owns is released when start() returns.
    jassert (! running);
}

juce::Result Server::start()
{
    {
        const std::lock_guard<std::mutex> sl (stateMutex);

        // Consumes an early stop(): the flag is cleared, so one stop() skips exactly one start().
        if (stopPending)
        {
            stopPending = false;
            return juce::Result::ok();
        }

        jassert (! running);
        // A fresh context on each call lets start() run again after it returned. It is made under
        // the mutex, so a concurrent stop() sees either no run or a context it can post to.
        io = std::make_unique<asio::io_context>();
        running = true;
    }

    auto result = listen();

    if (result.wasOk())
    {
        accept();
        // Blocks until the handler posted by stop() calls io->stop(), or until no work is left.
        io->run();
    }

    boundPort = 0;

    {
        const std::lock_guard<std::mutex> sl (stateMutex);
        // Cleared under the mutex before io is destroyed, so a stop() arriving from now on sets
        // stopPending instead of posting to a dying context.
        running = false;
    }

    // The acceptor goes before its context; the context's destruction drops
    // the handlers still queued and with them the last connections.
    listener.reset();
    io.reset();
    jassert (connections.empty());
    return result;
}

void Server::stop()
{
    const std::lock_guard<std::mutex> sl (stateMutex);

    if (running)
    {
        // Sockets and the acceptor belong to the I/O thread: close them there.
        asio::post (*io, [this]
        {
            closeAll();
            io->stop();
        });
    }
    else
    {
        // Makes the next start() return ok at once without binding.
        stopPending = true;
    }
}

juce::Result Server::listen()
{
    auto failure = [] (const char* step, const asio::error_code& ec)
    {
        // The text starts with the step's name followed by asio's message, for example "bind: "
        // and the message when the port is taken.
        return juce::Result::fail (juce::String (step) + ": " + juce::String (ec.message()));
    };

    asio::error_code ec;
    // The default endpoint is the IPv4 any-address; a non-empty config.address replaces it and may
    // be an IPv6 literal, which make_address accepts.
    tcp::endpoint endpoint (tcp::v4(), config.port);

    if (! config.address.empty())
    {
        const auto address = asio::ip::make_address (config.address, ec);
        if (ec)
            return failure ("address", ec);

        endpoint = tcp::endpoint (address, config.port);
    }

    // Made before any step can fail, so start() resets it on every path.
    listener = std::make_unique<Listener> (*io);
    auto& acceptor = listener->acceptor;

    if (acceptor.open (endpoint.protocol(), ec); ec)
        return failure ("open", ec);

    if (acceptor.set_option (tcp::acceptor::reuse_address (config.reuseAddress), ec); ec)
        return failure ("set_option", ec);

    if (acceptor.bind (endpoint, ec); ec)
        return failure ("bind", ec);

    if (acceptor.listen (asio::socket_base::max_listen_connections, ec); ec)
        return failure ("listen", ec);

    const auto local = acceptor.local_endpoint (ec);
    // With config.port 0 the system picks a free port, and local_endpoint() reports it for
    // getBoundPort(); if that query fails, the configured port is reported.
    boundPort = ec ? config.port : local.port();
    return juce::Result::ok();
}

void Server::accept()
{
    listener->acceptor.async_accept ([this] (const asio::error_code& ec, tcp::socket socket)
    {
        // Only an aborted accept or a closed acceptor ends the chain; any other error still
        // re-arms below.
        if (ec == asio::error::operation_aborted || ! listener->acceptor.is_open())
            return;

        // Re-armed before the socket is handled, so one failed accept never stops the listener.
        accept();

        if (ec)
            return;

        // Runs before the new connection registers, so at the limit an existing one is closed to
        // make room.
        makeRoomForConnection();

        asio::error_code ignored;
        // Disables Nagle's algorithm so small replies go out at once; a failure here is ignored.
        socket.set_option (tcp::no_delay (true), ignored);
        std::make_shared<Connection> (*this, std::move (socket))->start();
    });
}

void Server::makeRoomForConnection()
{
    // The empty() check keeps maxConnections 0 from looking for a victim in an empty set.
    if (connections.size() < config.maxConnections || connections.empty())
        return;

    // Idle connections go first, the longest unused first.
    Connection* victim = nullptr;

    // An idle connection beats a busy one; between two of the same kind, the earlier lastActivity
    // wins. For example, with busy A at t=1, idle B at t=5 and idle C at t=3, A is picked first, B
    // replaces it for being idle, and C replaces B for being older, so C is closed.
    for (auto* c : connections)
        if (victim == nullptr
             || (c->isIdle() && ! victim->isIdle())
             || (c->isIdle() == victim->isIdle() && c->lastActivity < victim->lastActivity))
            victim = c;

    victim->close();
}

void Server::closeAll()
{
    asio::error_code ignored;
    if (listener != nullptr)
        listener->acceptor.close (ignored);

    // Iterates a copy because each close() erases itself from connections.
    const auto open = connections;
    for (auto* c : open)
        c->close();
}

} // namespace http
