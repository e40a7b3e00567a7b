#pragma once

#include "records/Settings.h"
#include "support/CapturingLogger.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qortest
{

/** A loopback HTTP server started for each test, in-memory settings cleared
    around it, and the captured log shown when the test failed. */
class LoopbackServerTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearMemorySettings();
        ASSERT_TRUE (server.start());
    }

    void TearDown() override
    {
        if (HasFailure())
            for (auto& line : logger.getLines())
                std::cerr << "  log: " << line << "\n";
        server.stop();
        clearMemorySettings();
    }

    TestHttpServer server;
    CapturingLogger logger;
};

} // namespace qortest
