#include "service/AddDownloadInfo.h"
#include "records/SafeFileName.h"

#include <gtest/gtest.h>

using Result = AddDownloadInfo::ParseResult;

TEST (AddDownloadInfo, SortsBodiesByShape)
{
    struct Case { std::string body; Result result; int links; const char* command; };

    for (auto& c : { Case { "{}", Result::noLinks, 0, "" },
                     Case { "null", Result::noLinks, 0, "" },
                     Case { " {\"links\":null} ", Result::noLinks, 0, "" },
                     Case { "{\"links\":{}}", Result::noLinks, 0, "" },
                     Case { "{\"links\":\"http://x\"}", Result::noLinks, 0, "" },
                     Case { "{\"links\":[]}", Result::links, 0, "add" },
                     Case { "{\"command\":5,\"links\":[]}", Result::links, 0, "add" },
                     Case { "{\"command\":\"queue\",\"links\":[null,{}]}", Result::links, 2, "queue" },
                     Case { "\xEF\xBB\xBF{\"links\":[{}]}", Result::links, 1, "add" },
                     Case { std::string ("{\"links\":[]}\0{", 13), Result::links, 0, "add" },
                     Case { "", Result::malformed, 0, "" },
                     Case { "   ", Result::malformed, 0, "" },
                     Case { "{\"links\":[", Result::malformed, 0, "" },
                     Case { "{} {}", Result::malformed, 0, "" },
                     Case { "[{\"links\":[]}]", Result::malformed, 0, "" },
                     Case { "\"text\"", Result::malformed, 0, "" },
                     Case { "42", Result::malformed, 0, "" },
                     Case { "true", Result::malformed, 0, "" },
                     Case { "{\"links\":[{}, \"http://x\"]}", Result::malformed, 0, "" },
                     Case { "{\"links\":[[]]}", Result::malformed, 0, "" },
                     Case { "{\"links\":[{\"headers\":\"a: b\"}]}", Result::malformed, 0, "" },
                     Case { "{\"links\":[{\"headers\":[{}, 7]}]}", Result::malformed, 0, "" },
                     Case { "{\"links\":[{\"url\":\"\xff\"}]}", Result::malformed, 0, "" } })
    {
        AddDownloadInfo info;
        info.command = "";
        ASSERT_EQ (AddDownloadInfo::parse (c.body, info), c.result) << c.body;
        EXPECT_EQ (info.links.size(), c.links) << c.body;
        EXPECT_EQ (info.command, juce::String (c.command)) << c.body;
    }
}

TEST (AddDownloadInfo, ReadsLinksAndTheirHeaders)
{
    const std::string body = R"({
        "links": [
            { "url": "https://example.com/a.zip", "filename": "a.zip", "referer": "https://example.com/",
              "headers": [ { "key": "Cookie", "value": "first" },
                           { "key": "Cookie", "value": "second" },
                           { "key": " X-Split\r\n", "value": "one\r\nInjected: yes" },
                           { "key": "X-Nul", "value": "ab\u0000\r\nInjected: yes" },
                           { "value": "no name" },
                           null ] },
            { "url": 17, "filename": null, "referer": ["r"],
              "headers": { "b": { "key": "K", "value": "from b" }, "a": { "key": "K", "value": "from a" } } },
            null
        ] })";

    AddDownloadInfo info;
    ASSERT_EQ (AddDownloadInfo::parse (body, info), Result::links);
    ASSERT_EQ (info.links.size(), 3);

    const auto& first = info.links.getReference (0);
    EXPECT_EQ (first.url, juce::String ("https://example.com/a.zip"));
    EXPECT_EQ (first.filename, juce::String ("a.zip"));
    EXPECT_EQ (first.referer, juce::String ("https://example.com/"));
    EXPECT_EQ (first.headers, (HeaderMap { { "Cookie", "second" },
                                           { "X-Split", "oneInjected: yes" },
                                           { "X-Nul", "ab" } }));

    // Wrong types read as empty; an object's entries come in name order.
    const auto& second = info.links.getReference (1);
    EXPECT_EQ (second.url, juce::String());
    EXPECT_EQ (second.filename, juce::String());
    EXPECT_EQ (second.referer, juce::String());
    EXPECT_EQ (second.headers, (HeaderMap { { "K", "from b" } }));

    const auto& third = info.links.getReference (2);
    EXPECT_TRUE (third.url.isEmpty() && third.filename.isEmpty() && third.referer.isEmpty() && third.headers.empty());
}

TEST (AddDownloadInfo, ReferersCarryNoControlCharacters)
{
    struct Case { const char* given; const char* expected; };

    // As JSON string contents, escapes included.
    for (auto c : { Case { "https://example.com/page", "https://example.com/page" },
                    Case { "a\\r\\nX-Evil: 1", "aX-Evil: 1" },
                    Case { "a\\nX-Evil: 1\\r\\n\\r\\nbody", "aX-Evil: 1body" },
                    Case { "\\thttp://x/\\u0001y\\u001b[0m\\u007f ", "http://x/y[0m" },
                    Case { "\\r\\n", "" } })
    {
        const auto body = std::string ("{\"links\":[{\"referer\":\"") + c.given + "\"}]}";

        AddDownloadInfo info;
        ASSERT_EQ (AddDownloadInfo::parse (body, info), Result::links) << body;
        EXPECT_EQ (info.links.getReference (0).referer, juce::String (c.expected)) << c.given;
    }
}

TEST (AddDownloadInfo, FileNamesFromThePageAreSinglePlainNames)
{
    struct Case { const char* given; const char* expected; };

    for (auto c : { Case { "", "" },
                    Case { "report.pdf", "report.pdf" },
                    Case { "../../.config/autostart/evil.desktop", "evil.desktop" },
                    Case { "/etc/passwd", "passwd" },
                    Case { "..\\..\\x.exe", "x.exe" },
                    Case { "..", fallbackFileName } })
    {
        const auto body = std::string ("{\"links\":[{\"filename\":\"") + juce::String (c.given).replace ("\\", "\\\\").toStdString() + "\"}]}";

        AddDownloadInfo info;
        ASSERT_EQ (AddDownloadInfo::parse (body, info), Result::links) << body;
        EXPECT_EQ (info.links.getReference (0).filename, juce::String (c.expected)) << c.given;
    }
}

TEST (AddDownloadInfo, RefusesTextsPastTheirLimitsBeforeReadingThem)
{
    const auto text = [] (size_t n) { return "\"" + std::string (n, 'a') + "\""; };
    const auto header = [] (const std::string& key, const std::string& value)
    {
        return R"({"key":)" + key + R"(,"value":)" + value + "}";
    };

    struct Case { std::string link; const char* refused; };
    for (auto& c : { Case { R"({"url":)" + text (AddDownloadInfo::maxUrlBytes) + "}", nullptr },
                     Case { R"({"url":)" + text (AddDownloadInfo::maxUrlBytes + 1) + "}", "url" },
                     Case { R"({"referer":)" + text (AddDownloadInfo::maxUrlBytes) + "}", nullptr },
                     Case { R"({"referer":)" + text (AddDownloadInfo::maxUrlBytes + 1) + "}", "referer" },
                     Case { R"({"filename":)" + text (AddDownloadInfo::maxFileNameBytes) + "}", nullptr },
                     Case { R"({"filename":)" + text (AddDownloadInfo::maxFileNameBytes + 1) + "}", "filename" },
                     Case { R"({"filename":)" + text (2 * 1024 * 1024) + "}", "filename" },
                     Case { R"({"headers":[)" + header (text (AddDownloadInfo::maxHeaderBytes), text (AddDownloadInfo::maxHeaderBytes)) + "]}", nullptr },
                     Case { R"({"headers":[)" + header (text (AddDownloadInfo::maxHeaderBytes + 1), "\"v\"") + "]}", "headers" },
                     Case { R"({"headers":{"h":)" + header ("\"Cookie\"", text (AddDownloadInfo::maxHeaderBytes + 1)) + "}}", "headers" },
                     // Only texts count: a long member of another type is read as empty.
                     Case { R"({"url":[)" + text (AddDownloadInfo::maxUrlBytes + 1) + "]}", nullptr } })
    {
        // A long text in a later link refuses the whole request.
        const auto body = R"({"links":[{"url":"http://example.com/a"},)" + c.link + "]}";

        AddDownloadInfo info;
        juce::String refused;
        const auto result = AddDownloadInfo::parse (body, info, &refused);
        const auto label = c.link.substr (0, 40);

        EXPECT_EQ (result, c.refused != nullptr ? Result::tooLong : Result::links) << label;
        EXPECT_EQ (refused, juce::String (c.refused)) << label;
        EXPECT_EQ (info.links.size(), c.refused != nullptr ? 0 : 2) << label;
    }
}
