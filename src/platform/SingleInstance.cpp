/*
 * Keeps the program to one running instance. An exclusive flock on qor.lock picks the first start,
 * and only the holder of that lock listens on the Unix socket qor.sock. A Server thread accepts
 * each connection, checks that the peer runs as the same user, posts anotherStartReported to the
 * message thread and replies with one byte. A later start that finds the lock taken connects
 * instead: it retries while the first start is still setting up its socket and waits for the byte
 * until a single deadline. The destructor stops the thread, closes and removes the socket, then
 * releases the lock.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // The only byte the server sends back; a later start counts as having told the running
    // instance only when it reads this value.
    constexpr char wakeReply = '1';

    juce::String errorText (int error)
    {
        char buffer[256] {};
        return juce::String::fromUTF8 (::strerror_r (error, buffer, sizeof (buffer)));
    }

    juce::String describeFailure (const juce::String& what, const juce::File& file, int error)
    {
        return what + " " + file.getFullPathName() + ": " + errorText (error);
    }

    void logFailure (const juce::String& what, const juce::File& file, int error)
    {
        juce::Logger::writeToLog ("Single instance: " + describeFailure (what, file, error));
    }

    /** The socket's address. sun_path holds only 108 bytes; a longer path is
        reached through /proc/self/fd and an open handle of its folder. */
    class SocketAddress
    {
    public:
        explicit SocketAddress (const juce::File& socketFile)
        {
            address.sun_family = AF_UNIX;

            auto path = socketFile.getFullPathName().toStdString();

            // The test is >= because the memcpy below also copies the terminating zero. A longer
            // path is replaced by the folder's descriptor, for example /proc/self/fd/7/qor.sock.
            if (path.size() >= sizeof (address.sun_path))
            {
                // O_PATH opens the folder only so it can be named through /proc; the handle stays
                // open until this object is destroyed, so the address works only while it lives.
                folderFd = ::open (socketFile.getParentDirectory().getFullPathName().toRawUTF8(),
                                   O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (folderFd < 0)
                    return;

                path = "/proc/self/fd/" + std::to_string (folderFd) + "/" + socketFile.getFileName().toStdString();
                // A long file name alone can still overflow; valid then stays false and callers
                // log ENAMETOOLONG or give up.
                if (path.size() >= sizeof (address.sun_path))
                    return;
            }

            std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
            valid = true;
        }

        ~SocketAddress()
        {
            if (folderFd >= 0)
                ::close (folderFd);
        }

        bool isValid() const noexcept               { return valid; }
        const sockaddr* get() const noexcept        { return reinterpret_cast<const sockaddr*> (&address); }
        socklen_t size() const noexcept             { return (socklen_t) sizeof (address); }

    private:
        sockaddr_un address {};
        int folderFd = -1;
        bool valid = false;

        JUCE_DECLARE_NON_COPYABLE (SocketAddress)
    };
}

//==============================================================================
/** Accepts the connections of later starts. Blocks in poll, so it is stopped
    through a pipe rather than by time-out. */
class SingleInstance::Server  : private juce::Thread
{
public:
    Server (int socketFd, juce::WeakReference<SingleInstance> ownerRef)
        : juce::Thread ("QOR_SingleInstance"), listenFd (socketFd), owner (std::move (ownerRef))
    {
    }

    ~Server() override
    {
        // A valid write end means begin got past pipe2. Otherwise there is no thread to stop, and
        // nothing in the pipe to close.
        if (stopPipe[1] >= 0)
        {
            signalThreadShouldExit();
            const char stop = 0;
            if (::write (stopPipe[1], &stop, 1) < 0) {}   // a full pipe wakes poll just the same
            waitForThreadToExit (-1);   // poll returns at once; answer() never blocks
        }

        for (auto fd : stopPipe)
            if (fd >= 0)
                ::close (fd);
    }

    bool begin()
    {
        if (::pipe2 (stopPipe, O_CLOEXEC) != 0)
            return false;

        return startThread();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd fds[2] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                juce::Logger::writeToLog ("Single instance: waiting for connections failed: " + errorText (errno));
                return;
            }

            // A stop request wins over a waiting connection, which is left unaccepted until the
            // socket closes.
            if (fds[1].revents != 0)
                return;

            if ((fds[0].revents & POLLIN) != 0)
            {
                // No peer address is requested: the peer is identified by its credentials in
                // answer.
                const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0)
                {
                    answer (connection);
                    ::close (connection);
                }
            }
        }
    }

    void answer (int connection)
    {
        ucred peer {};
        socklen_t length = sizeof (peer);

        // SO_PEERCRED gives the uid of the connecting process. A connection from another user gets
        // no reply, and run closes it.
        if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
             || peer.uid != ::geteuid())
        {
            juce::Logger::writeToLog ("Single instance: ignored a connection from another user");
            return;
        }

        // Captures the weak reference, so the posted call does nothing once the SingleInstance has
        // been destroyed.
        juce::MessageManager::callAsync ([ref = owner]
        {
            if (auto* instance = ref.get())
                instance->anotherStartReported();
        });

        // The later start may already have given up waiting: never block here.
        if (::send (connection, &wakeReply, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {}
    }

    const int listenFd;
    const juce::WeakReference<SingleInstance> owner;
    int stopPipe[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Server)
};

//==============================================================================
SingleInstance::SingleInstance (const juce::File& folderToUse, std::function<void()> callback)
    : folder (folderToUse), onAnotherStart (std::move (callback))
{
}

SingleInstance::~SingleInstance()
{
    server.reset();   // before the socket it polls is closed

    // The socket goes while the lock is still held, so it can never be a
    // newer instance's socket that is removed.
    if (listenFd >= 0)
    {
        ::close (listenFd);
        ::unlink (getSocketFile().getFullPathName().toRawUTF8());
    }

    if (lockFd >= 0)
        ::close (lockFd);   // releases the lock
}

juce::File SingleInstance::getLockFile() const     { return folder.getChildFile ("qor.lock"); }
juce::File SingleInstance::getSocketFile() const   { return folder.getChildFile ("qor.sock"); }

SingleInstance::Outcome SingleInstance::start()
{
    // Both members are still in their initial state only before the first call; a second call
    // would replace lockFd.
    jassert (lockFd < 0 && ! told);   // once only

    if (auto made = folder.createDirectory(); made.failed())
    {
        failure = "cannot create " + folder.getFullPathName() + ": " + made.getErrorMessage();
        juce::Logger::writeToLog ("Single instance: " + failure);
        return Outcome::failed;
    }

    // Close-on-exec: a lock inherited by a program we start (an opened file's
    // viewer) would outlive us and block every later start.
    const auto lockFile = getLockFile();
    // The lock file is created on the first start with 0600; its content is never used, only the
    // flock on it.
    lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (lockFd < 0)
    {
        failure = describeFailure ("cannot open", lockFile, errno);
        juce::Logger::writeToLog ("Single instance: " + failure);
        return Outcome::failed;
    }

    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting. The
    // descriptor is closed so this object holds no file.
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close (lockFd);
        lockFd = -1;

        if (error == EWOULDBLOCK)
            return tellRunningInstance();

        failure = describeFailure ("cannot lock", lockFile, error);
        juce::Logger::writeToLog ("Single instance: " + failure);
        return Outcome::failed;
    }

    // A failure to listen is only logged, and this start still counts as first. Later starts then
    // reach no listener and log that nobody answered.
    listen();
    return Outcome::first;
}

void SingleInstance::listen()
{
    const auto socketFile = getSocketFile();
    const auto path = socketFile.getFullPathName();

    // We hold the lock, so a socket found here was left by an instance that
    // crashed; nobody listens on it.
    ::unlink (path.toRawUTF8());

    const SocketAddress address (socketFile);
    if (! address.isValid())
    {
        logFailure ("cannot address", socketFile, ENAMETOOLONG);
        return;
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        logFailure ("cannot listen on", socketFile, errno);
        return;
    }

    // chmod follows bind because bind creates the socket file under the umask. On any failure
    // errno comes from the failing step, and the half-made file is removed.
    if (::bind (fd, address.get(), address.size()) != 0
         || ::chmod (path.toRawUTF8(), 0600) != 0
         || ::listen (fd, 8) != 0)
    {
        logFailure ("cannot listen on", socketFile, errno);
        ::close (fd);
        ::unlink (path.toRawUTF8());
        return;
    }

    // listenFd is kept even if the thread cannot start, so the destructor still closes the socket
    // and unlinks its file.
    listenFd = fd;
    server = std::make_unique<Server> (listenFd, juce::WeakReference<SingleInstance> (this));

    if (! server->begin())
    {
        juce::Logger::writeToLog ("Single instance: cannot start the listening thread");
        server.reset();
    }
}

SingleInstance::Outcome SingleInstance::tellRunningInstance()
{
    const auto socketFile = getSocketFile();
    const SocketAddress address (socketFile);
    // One deadline covers both the connect retries and the wait for the reply.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + connectTimeoutMs;

    while (address.isValid())
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;

        if (::connect (fd, address.get(), address.size()) == 0)
        {
            pollfd reply { fd, POLLIN, 0 };
            const auto left = juce::jmax (0, (int) (deadline - juce::Time::getMillisecondCounterHiRes()));
            char byte = 0;

            // The reply wait is never shorter than 100 ms: a connect that succeeds just at the
            // deadline still waits 100 ms. told needs exactly one byte equal to wakeReply.
            told = ::poll (&reply, 1, juce::jmax (left, 100)) == 1
                    && ::recv (fd, &byte, 1, 0) == 1
                    && byte == wakeReply;
            ::close (fd);
            break;
        }

        const int error = errno;
        ::close (fd);

        // The running instance takes its lock a moment before it listens.
        const bool notYetListening = error == ECONNREFUSED || error == ENOENT || error == EAGAIN;
        if (! notYetListening || juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            logFailure ("cannot connect to", socketFile, error);
            break;
        }

        // A socket whose connect failed has been closed, so each retry makes a fresh one after
        // this pause.
        juce::Thread::sleep (50);
    }

    if (! told)
        juce::Logger::writeToLog ("Single instance: the running instance did not answer");

    // The outcome is the same whether or not the message got through; told and the log line tell
    // the two apart.
    return Outcome::anotherRunning;
}

// Runs on the message thread and is reached only through the Server's posted call.
void SingleInstance::anotherStartReported()
{
    if (onAnotherStart != nullptr)
        onAnotherStart();
}
