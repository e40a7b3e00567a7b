#include "service/LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace qortest
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // Milliseconds left, clamped at 0, so a passed deadline makes poll return at once.
    int msLeft (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return left > 0 ? static_cast<int> (left) : 0;
    }
}

// On any failure fd stays -1, so send returns false and reads return nothing.
LoopbackClient::LoopbackClient (int port)
{
    fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        fd = -1;
    }
}

LoopbackClient::~LoopbackClient()
{
    if (fd >= 0)
        ::close (fd);
}

bool LoopbackClient::send (const std::string& bytes)
{
    size_t done = 0;

    while (fd >= 0 && done < bytes.size())
    {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t> (n);
    }

    return fd >= 0;
}

bool LoopbackClient::readSome (std::string& into, int timeoutMs)
{
    if (fd < 0 || peerClosed)
        return false;

    pollfd p { fd, POLLIN, 0 };
    // A time-out or poll error returns true: the connection is not known to be closed.
    if (::poll (&p, 1, timeoutMs) <= 0)
        return true;

    char buffer[65536];
    const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

    if (n > 0)
    {
        into.append (buffer, static_cast<size_t> (n));
        return true;
    }

    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;

    // A zero read and any other error both mark the peer closed.
    peerClosed = true;
    return false;
}

LoopbackClient::Received LoopbackClient::readUntilClosed (int timeoutMs)
{
    Received r;
    r.data = std::move (pending);
    pending.clear();

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    do
        readSome (r.data, msLeft (deadline));
    while (! peerClosed && msLeft (deadline) > 0);

    r.closed = peerClosed;
    return r;
}

std::string LoopbackClient::readReply (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        const auto headerEnd = pending.find ("\r\n\r\n");

        if (headerEnd != std::string::npos)
        {
            size_t length = 0;
            const auto field = pending.find ("Content-Length: ");
            // A Content-Length after the blank line belongs to the body and is ignored; without
            // the field the reply is the header alone.
            if (field != std::string::npos && field < headerEnd)
                length = std::strtoul (pending.c_str() + field + 16, nullptr, 10);

            const auto total = headerEnd + 4 + length;
            if (pending.size() >= total)
            {
                auto reply = pending.substr (0, total);
                pending.erase (0, total);
                return reply;
            }
        }

        // Returns empty on time-out and on close alike; incomplete bytes stay in pending for the
        // next read.
        if (msLeft (deadline) == 0 || ! readSome (pending, msLeft (deadline)))
            return {};
    }
}

bool LoopbackClient::waitForClose (int timeoutMs)
{
    return readUntilClosed (timeoutMs).closed;
}

} // namespace qortest
