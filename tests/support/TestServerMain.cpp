// The loopback test server on its own, for manual checks with curl or the app.
//
//   qor_test_server [--port N] [--rate BYTES_PER_S] [--no-ranges] [--quiet]
//                   [--gen PATH=SIZE[@SEED]]... [--file PATH=LOCAL_FILE]...
//                   [--auth PATH=USER:PASSWORD]...
//
// SIZE takes a k, m or g suffix (powers of 1024). With no resource given it
// serves /1m (1 MiB generated). Prints each URL, then every request unless
// --quiet, and runs until SIGINT or SIGTERM.

#include "support/TestHttpServer.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
    // Accepts decimal digits with an optional k, m or g suffix in either case; for example, "4k"
    // gives 4096 and "2M" gives 2097152. A bare suffix such as "k" is refused.
    bool parseSize (const std::string& text, std::uint64_t& out)
    {
        if (text.empty())
            return false;

        std::uint64_t unit = 1;
        auto digits = text;
        switch (std::tolower (static_cast<unsigned char> (digits.back())))
        {
            case 'k': unit = 1ull << 10; break;
            case 'm': unit = 1ull << 20; break;
            case 'g': unit = 1ull << 30; break;
            default: break;
        }
        if (unit != 1)
            digits.pop_back();

        // The 15-digit cap keeps stoull from throwing on huge inputs.
        if (digits.empty() || digits.size() > 15 || digits.find_first_not_of ("0123456789") != std::string::npos)
            return false;
        out = std::stoull (digits) * unit;
        return true;
    }

    int usage()
    {
        std::fprintf (stderr, "usage: qor_test_server [--port N] [--rate BYTES_PER_S] [--no-ranges] [--quiet]\n"
                              "                       [--gen PATH=SIZE[@SEED]]... [--file PATH=LOCAL_FILE]...\n"
                              "                       [--auth PATH=USER:PASSWORD]...\n");
        // Returned from main as the exit status for bad arguments.
        return 2;
    }
}

int main (int argc, char** argv)
{
    std::uint64_t port = 0, rate = 0;
    bool ranges = true, quiet = false;
    std::vector<std::pair<std::string, qortest::TestResource>> resources;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;

        // These two flags take no value. Every other option consumes the next argument, and one
        // left without a value ends in usage.
        if (arg == "--no-ranges")        { ranges = false; continue; }
        if (arg == "--quiet")            { quiet = true; continue; }
        if (! hasValue)                  return usage();

        const std::string value = argv[++i];
        const auto eq = value.find ('=');

        if (arg == "--port")
        {
            // Values above 65535 are refused so the narrowing cast at start cannot change the
            // port; suffixes are allowed, so "1k" means 1024.
            if (! parseSize (value, port) || port > 65535)
                return usage();
        }
        else if (arg == "--rate")
        {
            if (! parseSize (value, rate))
                return usage();
        }
        else if (arg == "--gen" && eq != std::string::npos && value[0] == '/')
        {
            const auto at = value.find ('@', eq);
            std::uint64_t size = 0, seed = 1;
            // For example, "/big=2m@7" gives path "/big", 2 MiB and seed 7; without '@' the seed
            // stays 1.
            if (! parseSize (value.substr (eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1), size)
                || (at != std::string::npos && ! parseSize (value.substr (at + 1), seed)))
                return usage();
            resources.push_back ({ value.substr (0, eq), qortest::TestResource::generated (size, seed) });
        }
        else if (arg == "--file" && eq != std::string::npos && value[0] == '/')
        {
            juce::MemoryBlock bytes;
            // The whole file is read into memory at startup.
            if (! juce::File (value.substr (eq + 1)).loadFileAsData (bytes))
            {
                std::fprintf (stderr, "cannot read %s\n", value.substr (eq + 1).c_str());
                return 1;
            }
            resources.push_back ({ value.substr (0, eq),
                                   qortest::TestResource::bytes (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())) });
        }
        else if (arg == "--auth" && eq != std::string::npos && value.find (':', eq) != std::string::npos)
        {
            // Basic auth on a resource given before it.
            const auto path = value.substr (0, eq);
            const auto colon = value.find (':', eq);
            auto found = std::find_if (resources.begin(), resources.end(), [&] (auto& r) { return r.first == path; });
            // The path must match a --gen or --file given earlier on the command line.
            if (found == resources.end())
                return usage();
            // The user runs from '=' to the first ':' after it, and the password is the rest;
            // "/1m=bob:a:b" gives user "bob" and password "a:b".
            found->second.basicUser = value.substr (eq + 1, colon - eq - 1);
            found->second.basicPassword = value.substr (colon + 1);
        }
        else
        {
            return usage();
        }
    }

    if (resources.empty())
        resources.push_back ({ "/1m", qortest::TestResource::generated (1 << 20) });

    // Blocked before the server's threads exist, so they inherit the mask and
    // only sigtimedwait below sees these signals.
    sigset_t quitSignals;
    sigemptyset (&quitSignals);
    sigaddset (&quitSignals, SIGINT);
    sigaddset (&quitSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &quitSignals, nullptr);
    // A write to a client that has gone then fails with an error instead of ending the process.
    std::signal (SIGPIPE, SIG_IGN);

    qortest::TestHttpServer server;
    for (auto& [path, resource] : resources)
    {
        // The rate and range setting apply to every resource; --no-ranges also makes the resources
        // ignore Range headers.
        resource.bytesPerSecond = rate;
        resource.acceptRanges = ranges;
        resource.ignoreRange = ! ranges;
        server.setResource (path, resource);
    }

    if (! server.start (static_cast<std::uint16_t> (port)))
    {
        std::fprintf (stderr, "cannot listen: %s\n", server.getLastError().c_str());
        return 1;
    }

    for (auto& r : resources)
        std::printf ("%s (%llu bytes)\n", server.url (r.first).c_str(), static_cast<unsigned long long> (r.second.bodySize()));
    std::fflush (stdout);

    // Index of the first log entry not yet printed; each pass copies the whole log and prints from
    // there.
    std::size_t printed = 0;
    auto printNewRequests = [&]
    {
        const auto requests = server.getRequests();
        for (; printed < requests.size(); ++printed)
        {
            const auto& r = requests[printed];
            std::printf ("#%llu %s %s %d%s%s\n", static_cast<unsigned long long> (r.connectionId), r.method.c_str(),
                         r.target.c_str(), r.status, r.range.empty() ? "" : " range ", r.range.c_str());
        }
        std::fflush (stdout);
    };

    const timespec poll { 0, 200 * 1000 * 1000 };
    // sigtimedwait returns -1 after 200 ms with no quit signal, so new requests are printed about
    // five times a second until SIGINT or SIGTERM arrives.
    while (sigtimedwait (&quitSignals, nullptr, &poll) < 0)
        if (! quiet)
            printNewRequests();

    // Stopping first means every request the server read is in the log for the final print.
    server.stop();
    if (! quiet)
        printNewRequests();
    std::printf ("stopped after %zu requests, peak %d connections\n", server.getTotalRequestCount(), server.getPeakConnections());
    return 0;
}
