// qor_bench names [--bytes N]: the time to clean names and texts of N bytes
// (default 2 MiB) as they arrive from outside: a proposed file name, a link
// the name is taken from, a header line, a posted request. Thread CPU time,
// best of 5 rounds, so one preemption does not count.
#include "BenchSupport.h"
#include "engine/FileNaming.h"
#include "records/SafeFileName.h"
#include "records/TextHelpers.h"
#include "service/AddDownloadInfo.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
    // Times each of five runs with bench::threadCpuMs before and after and keeps the smallest
    // difference. The starting value of 1.0e30 is always beaten by the first round.
    double bestMs (const std::function<void()>& work)
    {
        double best = 1.0e30;
        for (int round = 0; round < 5; ++round)
        {
            const auto start = bench::threadCpuMs();
            work();
            best = std::min (best, bench::threadCpuMs() - start);
        }
        return best;
    }
}

int namesBench (const juce::StringArray& args)
{
    // --bytes is only recognised as the first argument, with its value next. Text that is not a
    // number gives 0, which shrinks every input to its fixed parts.
    int bytes = 2 * 1024 * 1024;
    if (args.size() >= 3 && args[1] == "--bytes")
        bytes = args[2].getIntValue();

    const auto plain = juce::String::repeatedString ("a", bytes) + ".zip";
    // Each repeated unit is divided into bytes so every input comes out near that size. The
    // three-byte character is repeated bytes / 3 times, "%41" bytes / 3, "a&" bytes / 2 and the
    // six-character header unit bytes / 6. With 2097152 bytes, 699050 characters make 2097150
    // bytes.
    const auto euros = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), bytes / 3);
    const auto tildes = juce::String::repeatedString ("~", bytes) + "x.bin";
    const auto link = "http://example.com/" + juce::String::repeatedString ("b", bytes) + ".iso";
    const auto escapedLink = "http://example.com/" + juce::String::repeatedString ("%41", bytes / 3);
    const auto queryLink = "http://example.com/f.iso?" + juce::String::repeatedString ("a&", bytes / 2);
    const auto header = "X-Long: " + juce::String::repeatedString ("\"a:b\" ", bytes / 6);
    // A JSON body whose one link carries a filename of `bytes` letters, to time the parser on a
    // long posted name.
    const std::string post = R"({"links":[{"url":"http://example.com/f","filename":")" + std::string ((size_t) bytes, 'n') + "\"}]}";

    // Each row's lambda captures the inputs by reference and discards the result, so only the
    // call's own work is timed.
    struct Row { const char* what; std::function<void()> work; };
    const Row rows[] = {
        { "makeSafeFileName, ASCII name", [&] { makeSafeFileName (plain); } },
        { "makeSafeFileName, 3-byte characters", [&] { makeSafeFileName (euros); } },
        { "makeSafeFileName, leading tildes", [&] { makeSafeFileName (tildes); } },
        { "suggestFileName of a link", [&] { suggestFileName (link, {}); } },
        { "suggestFileName of a link of %41 escapes", [&] { suggestFileName (escapedLink, {}); } },
        { "suggestFileName of a link of & parameters", [&] { suggestFileName (queryLink, {}); } },
        { "headerTextToMap of one line", [&] { HeaderMap h; headerTextToMap (h, header); } },
        { "AddDownloadInfo::parse, posted filename", [&] { AddDownloadInfo info; AddDownloadInfo::parse (post, info); } },
    };

    std::printf ("input of %d bytes, thread CPU ms, best of 5\n", bytes);
    for (auto& row : rows)
        std::printf ("%-42s %10.2f\n", row.what, bestMs (row.work));

    return 0;
}
