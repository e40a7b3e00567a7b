#include "engine/CurlHandles.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

TEST (CurlHandles, SafeDefaultsRestrictProtocolsAndReportRefusals)
{
    CurlEasyPtr easy (curl_easy_init());
    ASSERT_NE (easy, nullptr);
    ASSERT_TRUE (applySafeDefaults (easy.get()));

    // Another scheme never leaves the handle.
    curl_easy_setopt (easy.get(), CURLOPT_URL, "file:///etc/hostname");
    EXPECT_EQ (curl_easy_perform (easy.get()), CURLE_UNSUPPORTED_PROTOCOL);

    // A handle that refuses the options is reported unusable, and each
    // refused option is logged once however often it happens.
    qortest::CapturingLogger logger;
    EXPECT_FALSE (applySafeDefaults (nullptr));
    EXPECT_FALSE (applySafeDefaults (nullptr));
    int lines = 0;
    for (auto& line : logger.getLines())
        lines += line.startsWith ("libcurl refused ") ? 1 : 0;
    EXPECT_EQ (lines, 3);
    EXPECT_TRUE (logger.contains ("libcurl refused CURLOPT_PROTOCOLS_STR"));
}
