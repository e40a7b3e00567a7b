#pragma once

#include "service/RequestParser.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace asio
{
    class io_context;
}

namespace http
{

struct Config
{
    uint16_t port = 80;
    std::string address;                // empty: every IPv4 interface
    int requestTimeoutSeconds = 5;      // to receive a request's header section
    int contentTimeoutSeconds = 300;    // for each body read and for writing a reply
    Limits limits;
    size_t maxConnections = 64;         // past it the oldest idle connection is closed
    bool reuseAddress = true;
};

/** What a handler writes: the complete reply, status line and headers
    included. The server adds nothing to it. */
class Response
{
public:
    Response& operator<< (const std::string& text)  { data += text; return *this; }
    const std::string& getData() const noexcept     { return data; }

private:
    std::string data;
};

/** Runs on the I/O thread. The reply is sent when the handler returns; a
    handler that writes nothing, or throws, leaves the client without a
    reply and its connection is closed at once. */
using Handler = std::function<void (Response&, const Request&)>;

/** A small HTTP/1.1 server on asio. All of its I/O and every handler run on
    the one thread inside start(), one request at a time; every failure
    drops the connection without a byte. It never logs. */
class Server
{
public:
    explicit Server (Config = {});

    /** start() must have returned (stop it and join its thread first). */
    ~Server();

    /** Set before start(). */
    Config config;

    /** Method (exact case) to handler; the path is not consulted. Other
        methods get no reply and their connection is closed. Set before
        start(). */
    std::map<std::string, Handler> defaultResource;

    /** Binds, listens and serves on the calling thread until stop(). Fails
        with a text that begins with the failed step ("address", "open",
        "set_option", "bind" or "listen"). Returns at once when a stop() came
        before it. May be called again after it returned. */
    juce::Result start();

    /** Any thread. Closes the listener and every connection and makes
        start() return. The closing runs on the I/O thread; a stop that comes
        while start() is not running makes the next start() return at once. */
    void stop();

    /** The port being listened on, or 0 when not listening. */
    uint16_t getBoundPort() const noexcept      { return boundPort.load(); }

private:
    class Connection;
    friend class Connection;

    juce::Result listen();
    void accept();
    void closeAll();
    void makeRoomForConnection();

    // The members below are used on the I/O thread only, except where noted.
    std::unique_ptr<asio::io_context> io;   // made by start(), guarded by stateMutex for stop()
    struct Listener;
    std::unique_ptr<Listener> listener;
    std::set<Connection*> connections;      // open ones; each removes itself when closed
    std::atomic<uint16_t> boundPort { 0 };

    std::mutex stateMutex;
    bool running = false;       // under stateMutex
    bool stopPending = false;   // under stateMutex

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Server)
};

} // namespace http
