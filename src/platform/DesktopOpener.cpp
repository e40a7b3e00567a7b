#include "platform/DesktopOpener.h"

#include <csignal>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>

extern char** environ;

namespace
{
    // Starts the program with its arguments; waits for it when wait is set
    // and returns whether it exited with 0, else whether it started.
    bool spawn (const juce::StringArray& args, bool wait)
    {
        std::vector<std::string> strings;
        for (auto& a : args)
            strings.push_back (a.toStdString());

        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        // The program ignores SIGPIPE; an ignored signal stays ignored across
        // exec, and the opener and whatever it starts expect the default.
        posix_spawnattr_t attributes;
        sigset_t defaults;
        ::posix_spawnattr_init (&attributes);
        ::sigemptyset (&defaults);
        ::sigaddset (&defaults, SIGPIPE);
        ::posix_spawnattr_setsigdefault (&attributes, &defaults);
        ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const bool started = ::posix_spawnp (&pid, argv[0], nullptr, &attributes, argv.data(), environ) == 0;
        ::posix_spawnattr_destroy (&attributes);
        if (! started)
            return false;

        if (! wait)
        {
            // The opener lives on its own; reap it in the background.
            std::thread ([pid] { int status = 0; ::waitpid (pid, &status, 0); }).detach();
            return true;
        }

        int status = 0;
        if (::waitpid (pid, &status, 0) != pid)
            return false;
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}

bool DesktopOpener::open (const juce::File& file)
{
    return spawn ({ "xdg-open", file.getFullPathName() }, false);
}

bool DesktopOpener::openUrl (const juce::URL& url)
{
    const auto address = url.toString (true);
    const auto scheme = url.getScheme().toLowerCase();

    // The address may come from the database; only web pages go to the opener,
    // never a file, a script or an option.
    if (! address.startsWithIgnoreCase (scheme + "://") || (scheme != "http" && scheme != "https"))
    {
        juce::Logger::writeToLog ("Not a web address, not opened: " + address);
        return false;
    }

    return spawn ({ "xdg-open", address }, false);
}

bool DesktopOpener::reveal (const juce::File& file)
{
    // dbus-send splits array elements at commas.
    const auto uri = juce::URL (file).toString (false).replace (",", "%2C");
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();

    // The file manager may take a while to answer: the caller (the message
    // thread) does not wait for it.
    std::thread ([uri, folder]
    {
        if (! spawn ({ "dbus-send", "--session", "--print-reply", "--reply-timeout=2000",
                       "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                       "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:" }, true))
            open (folder);
    }).detach();

    return true;
}
