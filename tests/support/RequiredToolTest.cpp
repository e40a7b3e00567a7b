/*
 * Checks installed() both ways: a shell found on PATH, and a made-up program whose failure message
 * names its package.
 */
#include "support/RequiredTool.h"

TEST (RequiredTool, AMissingToolFailsNamingItsPackage)
{
    EXPECT_TRUE (qortest::installed ("sh", "dash"));

    const auto missing = qortest::installed ("qor-no-such-tool", "qor-tools");
    EXPECT_FALSE (missing);
    EXPECT_STREQ (missing.message(), "qor-no-such-tool is missing: install the package qor-tools (scripts/setup.sh installs it)");
}
