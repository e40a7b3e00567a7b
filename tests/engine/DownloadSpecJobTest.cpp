#include "engine/DownloadSpecJob.h"
#include "records/Settings.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

using qortest::TestHttpServer;
using qortest::TestResource;

TEST (DownloadSpecJob, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    clearMemorySettings();
    TestHttpServer server;
    ASSERT_TRUE (server.start());

    // A server sending Latin-1 where UTF-8 belongs: every such byte is one
    // U+FFFD, and nothing reads past the end of the text.
    auto r = TestResource::generated (100, 1);
    r.contentDisposition = "attachment; filename=\"r\xe9sum\xe9.pdf\"";
    r.contentType = "application/x-\xff\xfd";
    server.setResource ("/cv", r);

    const auto spec = DownloadSpecJob::probe (juce::String (server.url ("/cv")), {}, {}, {}, {}, [] { return false; });
    server.stop();

    const std::string bad = "\xef\xbf\xbd";
    EXPECT_EQ (spec.httpCode, 200);
    EXPECT_EQ (std::string (spec.fileName.toRawUTF8()), "r" + bad + "sum" + bad + ".pdf");
    EXPECT_EQ (std::string (spec.contentType.toRawUTF8()), "application/x-" + bad + bad);
}
