#include "platform/DisplayLoss.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include "platform/X11Connection.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** An X server of the test's own, killed by the test: the display the
        children below lose. */
    class OwnXServer
    {
    public:
        OwnXServer()
        {
            static int nextTry = 0;
            for (int attempt = 0; attempt < 20 && display.empty(); ++attempt)
            {
                int fds[2];
                if (::pipe (fds) != 0)
                    return;
                const auto number = std::to_string (300 + ((int) ::getpid() * 7 + 13 * nextTry++) % 600);
                pid = ::fork();
                if (pid == 0)
                {
                    ::dup2 (fds[1], 1);
                    const int null = ::open ("/dev/null", O_WRONLY);
                    ::dup2 (null, 2);
                    ::execlp ("Xvfb", "Xvfb", (":" + number).c_str(), "-displayfd", "1", "-screen", "0", "640x480x24",
                              "-nolisten", "tcp", (char*) nullptr);
                    ::_exit (127);
                }
                ::close (fds[1]);

                // The number is written once clients are accepted; a taken
                // number ends the server with nothing written.
                pollfd p { fds[0], POLLIN, 0 };
                char buffer[32] = {};
                if (::poll (&p, 1, 60000) == 1 && ::read (fds[0], buffer, sizeof (buffer) - 1) > 0)
                    display = ":" + std::string (buffer).substr (0, std::string (buffer).find ('\n'));
                ::close (fds[0]);
                if (display.empty())
                    stop (SIGKILL);
            }
        }

        ~OwnXServer() { stop (SIGKILL); }

        void stop (int signal)
        {
            if (pid > 0)
            {
                ::kill (pid, signal);
                ::waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }

        std::string display;

    private:
        pid_t pid = -1;
    };

    struct Ending
    {
        bool exited = false;
        int status = -1;    // the exit status, or the signal
        std::string stderrText;
    };

    /** Runs body in a child on the server's display; the server is killed
        once the child said it is connected, and the child's end awaited for
        up to waitMs. fullStderr: the child's stderr is a pipe that nobody
        reads, filled before the loss. */
    Ending loseDisplayUnder (OwnXServer& server, const std::function<void (int readyFd)>& body, int waitMs,
                             bool fullStderr = false)
    {
        int ready[2], errors[2];
        Ending ending;
        if (::pipe (ready) != 0 || ::pipe (errors) != 0)
            return ending;

        const pid_t child = ::fork();
        if (child == 0)
        {
            ::setenv ("DISPLAY", server.display.c_str(), 1);
            ::dup2 (errors[1], 2);
            if (fullStderr)
            {
                ::fcntl (2, F_SETFL, O_NONBLOCK);
                const std::string block (4096, 'x');
                while (::write (2, block.data(), block.size()) > 0) {}
                ::fcntl (2, F_SETFL, 0);
            }
            ::close (ready[0]);
            ::close (errors[0]);
            body (ready[1]);
            ::_exit (99);
        }
        ::close (ready[1]);
        ::close (errors[1]);

        char c = 0;
        pollfd p { ready[0], POLLIN, 0 };
        if (::poll (&p, 1, 30000) == 1 && ::read (ready[0], &c, 1) == 1)
            server.stop (SIGKILL);

        // Read only when asked: a full pipe must stay full.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (done == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
        }
        else
        {
            ending.exited = WIFEXITED (status);
            ending.status = WIFEXITED (status) ? WEXITSTATUS (status) : WTERMSIG (status);
        }

        char buffer[4096];
        ::fcntl (errors[0], F_SETFL, O_NONBLOCK);
        ssize_t n = 0;
        while ((n = ::read (errors[0], buffer, sizeof (buffer))) > 0)
            ending.stderrText.append (buffer, (size_t) n);
        ::close (ready[0]);
        ::close (errors[0]);
        return ending;
    }

    int returningHandler (Display*) { return 0; }   // as the toolkit's, which only stops its loop

    /** Connected, says so on readyFd, then uses the connection until the
        server goes. */
    void useUntilLost (Display* display, int readyFd)
    {
        const char r = 'r';
        (void) ::write (readyFd, &r, 1);
        for (;;)
        {
            ::XSync (display, False);
            ::usleep (20000);
        }
    }

    const std::string lostLine = "was lost; stopping the downloads and quitting";
}

class DisplayLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (qortest::installed ("Xvfb", "xvfb"));
    }
};

// A connection of the program's own ends the process through DisplayLoss
// also while a handler that returns is the process-wide one (the toolkit's
// at its shutdown): Xlib's exit(1) must not follow.
TEST_F (DisplayLossTest, AConnectionOfOurOwnEndsInOrderWhateverHandlerIsInstalled)
{
    OwnXServer server;
    ASSERT_FALSE (server.display.empty()) << "no X server started";
    const auto ending = loseDisplayUnder (server, [] (int readyFd)
    {
        int stopped = 0;
        DisplayLoss::install ([&stopped] { ++stopped; std::fprintf (stderr, "stopped %d\n", stopped); });
        ::XSetIOErrorHandler (returningHandler);
        auto* display = x11::openDisplay();
        if (display == nullptr)
            ::_exit (98);
        useUntilLost (display, readyFd);
    }, 10000);

    EXPECT_TRUE (ending.exited);
    EXPECT_EQ (ending.status, 0) << ending.stderrText;
    EXPECT_NE (ending.stderrText.find (lostLine), std::string::npos) << ending.stderrText;
    EXPECT_NE (ending.stderrText.find ("stopped 1\n"), std::string::npos) << ending.stderrText;
}

// What must stop the downloads may hang, or throw; the process still ends,
// by status 1, saying so, within the time limit. A stderr that is a full
// pipe nobody reads neither keeps the downloads from being stopped nor the
// process from ending.
TEST_F (DisplayLossTest, ACallbackThatHangsOrThrowsStillEndsTheProcess)
{
    struct Case { const char* name; std::function<void()> callback; bool fullStderr; int status; const char* line; };
    const std::function<void()> hangs = [] { for (;;) ::pause(); };
    const Case cases[] = {
        { "hangs", hangs, false, 1, "did not stop in time" },
        { "throws", [] { throw std::runtime_error ("no"); }, false, 1, "could not be stopped in order" },
        { "hangs, stderr full", hangs, true, 1, nullptr },
        { "returns, stderr full", [] {}, true, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        OwnXServer own;
        ASSERT_FALSE (own.display.empty()) << "no X server started";
        const auto callback = c.callback;
        const auto ending = loseDisplayUnder (own, [callback] (int readyFd)
        {
            DisplayLoss::install (callback);
            auto* display = x11::openDisplay();
            if (display == nullptr)
                ::_exit (98);
            useUntilLost (display, readyFd);
        }, DisplayLoss::exitTimeoutMs + 5000, c.fullStderr);

        EXPECT_TRUE (ending.exited) << c.name << ": ended by signal " << ending.status;
        EXPECT_EQ (ending.status, c.status) << c.name << ": " << ending.stderrText.substr (0, 300);
        if (c.line != nullptr)
        {
            EXPECT_NE (ending.stderrText.find (c.line), std::string::npos) << c.name << ": " << ending.stderrText;
        }
    }
}
