/*
 * Runs an http::Server on its own thread on an ephemeral loopback port and talks to it through
 * LoopbackClient. The tests check framing, keep-alive, dropped requests, time-outs, the bound on
 * connections, and stop and restart. The fixture installs one handler per method: POST echoes the
 * body, SILENT writes nothing, and THROW writes a status line then throws. startServer() runs
 * start() through std::async and polls getBoundPort(). stopServer() calls stop() and waits up to
 * 10 s for start() to return an ok Result; the destructor calls it so no test leaves a server
 * thread running.
 */
#include "service/HttpServer.h"
#include "service/LoopbackClient.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using qortest::LoopbackClient;

namespace
{
    // The echo handler writes exactly this, so tests compare whole strings; reply("hello") carries
    // Content-Length: 5.
    std::string reply (const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
    }

    // version lets a case send HTTP/1.0. extraHeaders go in before Content-Length and must end in
    // CRLF.
    std::string post (const std::string& body, const std::string& extraHeaders = {}, const char* version = "1.1")
    {
        return std::string ("POST /p HTTP/") + version + "\r\nHost: 127.0.0.1\r\n" + extraHeaders
             + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
    }

    /** A server on an ephemeral port, running on a thread of its own; POST
        echoes the body, SILENT replies nothing, THROW throws. */
    class HttpServerTest  : public ::testing::Test
    {
    protected:
        HttpServerTest()
        {
            server.config.address = "127.0.0.1";
            server.config.port = 0;
            // A 1 s request time-out: tests that expect an immediate close wait only 800 ms, so a
            // close caused by this time-out would come too late to pass them.
            server.config.requestTimeoutSeconds = 1;
            // Handlers append raw bytes to the Response; the echo writes the whole reply itself,
            // status line included.
            server.defaultResource["POST"] = [] (http::Response& r, const http::Request& request) { r << reply (request.content); };
            server.defaultResource["SILENT"] = [] (http::Response&, const http::Request&) {};
            server.defaultResource["THROW"] = [] (http::Response& r, const http::Request&)
            {
                // These bytes, written before the throw, must never reach the client: the drop
                // test expects an empty read.
                r << "HTTP/1.1 200 OK\r\n";
                throw std::runtime_error ("handler failed");
            };
        }

        ~HttpServerTest() override
        {
            stopServer();
        }

        void startServer()
        {
            // start() blocks for as long as it serves, so it runs on an async thread and its
            // Result is kept in result.
            result = std::async (std::launch::async, [this] { return server.start(); });

            // ASSERT_NE in this void helper returns only from the helper. A failed bind leaves
            // port at 0, and the calling test fails at its first send.
            for (int i = 0; i < 500 && server.getBoundPort() == 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

            port = server.getBoundPort();
            ASSERT_NE (port, 0);
        }

        /** Stops and waits for start() to return; false if it did not. */
        bool stopServer()
        {
            // No start yet, or get() already consumed the future, so there is nothing to stop;
            // this makes a second call from the destructor harmless.
            if (! result.valid())
                return true;

            server.stop();
            // Waits at most 10 s, so a start() that never returns fails the test by result.
            const bool ended = result.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
            if (ended)
            {
                EXPECT_TRUE (result.get().wasOk());
            }
            return ended;
        }

        http::Server server;
        std::future<juce::Result> result;
        int port = 0;
    };
}

// Exact bytes are checked for five cases: a body sent with its header, a body sent 200 ms later,
// two pipelined requests answered in order, a chunked body split mid-chunk, and a request with no
// framing fields, which counts as an empty body.
TEST_F (HttpServerTest, AnswersWithExactlyTheHandlersBytes)
{
    startServer();

    LoopbackClient client (port);
    ASSERT_TRUE (client.send (post ("hello")));
    EXPECT_EQ (client.readReply (5000), reply ("hello"));

    // A body that comes in a later segment than the header.
    const auto request = post ("{\"Success\":true,\"Data\":null}");
    // split is the index just past the blank line, so the first send is the whole header and the
    // second is only the body.
    const auto split = request.find ("\r\n\r\n") + 4;
    ASSERT_TRUE (client.send (request.substr (0, split)));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    ASSERT_TRUE (client.send (request.substr (split)));
    EXPECT_EQ (client.readReply (5000), reply ("{\"Success\":true,\"Data\":null}"));

    // Two requests in one segment are answered in order.
    ASSERT_TRUE (client.send (post ("one") + post ("two")));
    EXPECT_EQ (client.readReply (5000), reply ("one"));
    EXPECT_EQ (client.readReply (5000), reply ("two"));

    // A chunked body, sent in pieces.
    ASSERT_TRUE (client.send ("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWi"));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    ASSERT_TRUE (client.send ("ki\r\n0\r\n\r\n"));
    EXPECT_EQ (client.readReply (5000), reply ("Wiki"));

    // No framing at all: an empty body.
    ASSERT_TRUE (client.send ("POST / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ (client.readReply (5000), reply (""));
}

// HTTP/1.1 keeps the connection unless Connection says close, and HTTP/1.0 closes it unless the
// field says keep-alive. "Close" and "kEEp-AlIvE" show the tokens are matched without regard to
// letter case.
TEST_F (HttpServerTest, KeepsConnectionsByVersionAndConnectionField)
{
    startServer();

    struct Case { const char* version; const char* headers; bool keep; };

    for (auto c : { Case { "1.1", "", true },
                    Case { "1.1", "Connection: close\r\n", false },
                    Case { "1.1", "Connection: Close\r\n", false },
                    Case { "1.0", "", false },
                    Case { "1.0", "Connection: kEEp-AlIvE\r\n", true } })
    {
        // A fresh client per case, so one row's kept connection cannot affect the next.
        LoopbackClient client (port);
        ASSERT_TRUE (client.send (post ("x", c.headers, c.version)));
        ASSERT_EQ (client.readReply (5000), reply ("x")) << c.version << " " << c.headers;

        if (c.keep)
        {
            ASSERT_TRUE (client.send (post ("again")));
            EXPECT_EQ (client.readReply (5000), reply ("again")) << c.version << " " << c.headers;
        }
        else
        {
            // Well before the 1 s request time-out.
            const auto r = client.readUntilClosed (800);
            EXPECT_TRUE (r.closed) << c.version << " " << c.headers;
            EXPECT_EQ (r.data, "");
        }
    }
}

// Each request must end in a close with no byte sent, well within 800 ms. The list covers:
// unhandled methods, a lower-case method, a missing or wrong protocol, and non-text bytes. It also
// covers a non-numeric Content-Length, a Content-Length of 5000000, a chunk size of FFFFFFFF, and
// chunk data not followed by CRLF. Finally: an unknown Transfer-Encoding, both framings at once, a
// 70 KiB field, a handler that writes nothing, and one that throws.
TEST_F (HttpServerTest, DropsWhatItCannotServeWithoutAByte)
{
    startServer();

    // 70 * 1024 = 71,680 bytes in a single field value.
    const std::string hugeHeader = "POST / HTTP/1.1\r\nX-Big: " + std::string (70 * 1024, 'a') + "\r\n\r\n";

    for (const auto& request : { std::string ("GET / HTTP/1.1\r\n\r\n"),
                                 std::string ("OPTIONS / HTTP/1.1\r\n\r\n"),
                                 post ("x").replace (0, 4, "post"),
                                 std::string ("POST /\r\n\r\n"),
                                 std::string ("POST / FTP/1.1\r\n\r\n"),
                                 std::string ("\x16\x03\x01\x02\x00\r\n\r\n", 9),
                                 std::string ("POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n"),
                                 std::string ("POST / HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n"),
                                 std::string ("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n"),
                                 std::string ("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXX"),
                                 std::string ("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"),
                                 std::string ("POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
                                 hugeHeader,
                                 std::string ("SILENT / HTTP/1.1\r\n\r\n"),
                                 std::string ("THROW / HTTP/1.1\r\n\r\n") })
    {
        LoopbackClient client (port);
        client.send (request);

        // Closed at once: well before the 1 s request time-out.
        const auto r = client.readUntilClosed (800);
        EXPECT_TRUE (r.closed) << request.substr (0, 40);
        EXPECT_EQ (r.data, "") << request.substr (0, 40);
    }

    // Still serving.
    LoopbackClient client (port);
    ASSERT_TRUE (client.send (post ("alive")));
    EXPECT_EQ (client.readReply (5000), reply ("alive"));
}

// Two different Content-Length values get a 400 reply with Connection: close, then a close; the
// request pipelined after "hello" gets nothing.
TEST_F (HttpServerTest, RefusesDifferingContentLengthsWithBadRequest)
{
    startServer();

    const std::string head = "POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    {
        LoopbackClient client (port);
        client.send (head + "Content-Length: 5\r\nContent-Length: 10\r\n\r\nhelloPOST /p HTTP/1.1\r\n\r\n");

        const auto r = client.readUntilClosed (3000);
        EXPECT_TRUE (r.closed);
        EXPECT_EQ (r.data, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    // Equal values frame the body as one would.
    LoopbackClient client (port);
    client.send (head + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ (client.readReply (5000), reply ("hello"));
}

// The client sends one byte, waits up to 200 ms for a close, and repeats until closed. With 1 s
// allowed for the whole header, the close must come well under 3 s even though a byte arrives
// every 200 ms.
TEST_F (HttpServerTest, TimesOutTheWholeHeaderSectionNotEachRead)
{
    startServer();

    // One byte every 200 ms keeps the socket busy but never completes a
    // header within the 1 s allowed.
    LoopbackClient trickle (port);
    const std::string request = post ("x");
    bool closed = false;
    const auto started = std::chrono::steady_clock::now();

    for (size_t i = 0; i < request.size() && ! closed; ++i)
    {
        trickle.send (request.substr (i, 1));
        closed = trickle.waitForClose (200);
    }

    EXPECT_TRUE (closed);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (3));
}

TEST_F (HttpServerTest, StaysUpUnderTwoHundredConnections)
{
    // Only the bound on connections may close the crowd, not the time-out.
    server.config.requestTimeoutSeconds = 60;
    startServer();

    std::vector<std::unique_ptr<LoopbackClient>> crowd;
    // 200 connections that never send a byte.
    for (int i = 0; i < 200; ++i)
    {
        crowd.push_back (std::make_unique<LoopbackClient> (port));
        ASSERT_TRUE (crowd.back()->isConnected());
    }

    // The newcomer must still get its reply even though 200 idle connections are open.
    LoopbackClient newcomer (port);
    ASSERT_TRUE (newcomer.send (post ("served")));
    EXPECT_EQ (newcomer.readReply (5000), reply ("served"));

    // The oldest idle ones made room: at most 64 are open, the newcomer included.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int closed = 0;

    for (auto& c : crowd)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        // Only the first 137 closes are waited for, all sharing one 3 s deadline; after that each
        // client is checked without waiting. 137 = 200 + 1 - 64, the fewest closes that leave at
        // most 64 open.
        if (c->waitForClose (closed < 137 ? std::max (0, static_cast<int> (left.count())) : 0))
            ++closed;
    }

    EXPECT_GE (closed, 200 + 1 - 64);
    // The newest of the crowd must still be open, which shows the older ones were closed first.
    EXPECT_FALSE (crowd.back()->waitForClose (0));
}

// Three open connections: one that never sent, one holding 3 of a 10-byte body, and one kept alive
// after a reply. Stop must close each within 1 s, and the same object must serve again.
TEST_F (HttpServerTest, StopClosesOpenConnectionsAndCanStartAgain)
{
    startServer();

    LoopbackClient idle (port);
    LoopbackClient midBody (port);
    LoopbackClient kept (port);
    ASSERT_TRUE (midBody.send ("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
    ASSERT_TRUE (kept.send (post ("k")));
    ASSERT_EQ (kept.readReply (5000), reply ("k"));

    // stopServer() also expects start() to have returned an ok Result.
    ASSERT_TRUE (stopServer());
    EXPECT_EQ (server.getBoundPort(), 0);

    for (auto* c : { &idle, &midBody, &kept })
        EXPECT_TRUE (c->waitForClose (1000));

    // The same object serves again after a stop.
    startServer();
    LoopbackClient client (port);
    ASSERT_TRUE (client.send (post ("second run")));
    EXPECT_EQ (client.readReply (5000), reply ("second run"));
}

// A stop() before any start() makes the next start() return an ok Result within 10 s instead of
// serving.
TEST_F (HttpServerTest, StopBeforeStartIsNotLost)
{
    server.stop();

    // run is its own future, not result, so stopServer() never waits on it.
    auto run = std::async (std::launch::async, [this] { return server.start(); });
    ASSERT_EQ (run.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (run.get().wasOk());

    // Only that one start was stopped.
    startServer();
    LoopbackClient client (port);
    ASSERT_TRUE (client.send (post ("x")));
    EXPECT_EQ (client.readReply (5000), reply ("x"));
}

// Failures are prefixed with the failing step: a port already bound gives "bind: ", and an address
// holding a port gives "address: ".
TEST_F (HttpServerTest, ReportsTheStepThatFailed)
{
    startServer();

    http::Server second;
    second.config.address = "127.0.0.1";
    second.config.port = static_cast<uint16_t> (port);
    // This start() is expected to fail and return, so it runs on the test thread.
    const auto bound = second.start();
    EXPECT_TRUE (bound.getErrorMessage().startsWith ("bind: ")) << bound.getErrorMessage();

    http::Server badAddress;
    badAddress.config.address = "localhost:1";
    EXPECT_TRUE (badAddress.start().getErrorMessage().startsWith ("address: "));
}
