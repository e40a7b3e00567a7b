#include <gtest/gtest.h>

// X last: its macros (None, Bool) clash with gtest's names.
#include "platform/SharedX11Connection.h"

namespace
{
    /** An opener that fails until told otherwise, and a clock set by hand:
        the connection is never used, so a stand-in pointer serves. */
    struct FakeServer
    {
        SharedX11Connection connection { [this] { ++opens; return accepts ? fake() : nullptr; },
                                         [this] { return nowMs; } };
        int opens = 0;
        bool accepts = false;
        double nowMs = 1000.0;

        static Display* fake()
        {
            static int standIn = 0;
            return reinterpret_cast<Display*> (&standIn);
        }

        /** The display fn got, or nullptr when it was not called. */
        Display* call()
        {
            return connection.withDisplay ((Display*) nullptr, [] (Display* d) { return d; });
        }
    };
}

// A server at its client limit refuses the first open: later calls try
// again, but at most once per interval, not at every call.
TEST (SharedX11Connection, AFailedOpenIsTriedAgainAfterTheIntervalOnly)
{
    FakeServer server;
    EXPECT_EQ (server.call(), nullptr);
    EXPECT_EQ (server.opens, 1) << "the first call opens";

    const double firstTry = server.nowMs;
    for (double after : { 0.0, 500.0, SharedX11Connection::retryIntervalMs - 1 })
    {
        server.nowMs = firstTry + after;
        EXPECT_EQ (server.call(), nullptr);
        EXPECT_EQ (server.opens, 1) << "tried again " << after << " ms after a failed open";
    }

    server.nowMs = firstTry + SharedX11Connection::retryIntervalMs;
    EXPECT_EQ (server.call(), nullptr);
    EXPECT_EQ (server.opens, 2) << "not tried again once the interval passed";
    EXPECT_EQ (server.connection.getOpenCount(), 0);

    // The interval counts from the last try, and an open that succeeds is
    // used by the very call that made it.
    server.accepts = true;
    server.nowMs += SharedX11Connection::retryIntervalMs - 1;
    EXPECT_EQ (server.call(), nullptr);
    EXPECT_EQ (server.opens, 2);
    server.nowMs += 1;
    EXPECT_EQ (server.call(), FakeServer::fake());
    EXPECT_EQ (server.opens, 3);
    EXPECT_EQ (server.connection.getOpenCount(), 1);
}

// Once open, the connection serves every later call, however soon.
TEST (SharedX11Connection, AnOpenConnectionIsKeptForEveryCall)
{
    FakeServer server;
    server.accepts = true;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (server.call(), FakeServer::fake());
        server.nowMs += i * SharedX11Connection::retryIntervalMs;
    }
    EXPECT_EQ (server.opens, 1);
    EXPECT_EQ (server.connection.getOpenCount(), 1);
}
