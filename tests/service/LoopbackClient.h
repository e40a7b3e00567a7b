#pragma once

#include <string>

namespace qortest
{

/** A blocking TCP client on 127.0.0.1 that sends raw bytes and reads what
    comes back, for checking a server byte by byte. */
class LoopbackClient
{
public:
    explicit LoopbackClient (int port);
    ~LoopbackClient();

    bool isConnected() const noexcept   { return fd >= 0; }
    bool send (const std::string& bytes);

    struct Received
    {
        std::string data;
        bool closed = false;   // the peer closed or reset the connection
    };

    /** Reads until the peer closes or timeoutMs passes. */
    Received readUntilClosed (int timeoutMs);

    /** Reads one reply framed by Content-Length; empty when the connection
        closes or timeoutMs passes first. */
    std::string readReply (int timeoutMs);

    /** Whether the peer has closed, waiting at most timeoutMs (pending data
        is read and dropped). */
    bool waitForClose (int timeoutMs);

private:
    /** Appends what arrives within timeoutMs; false once closed. */
    bool readSome (std::string& into, int timeoutMs);

    int fd = -1;
    std::string pending;   // read past the end of the last reply
    bool peerClosed = false;

    LoopbackClient (const LoopbackClient&) = delete;
    LoopbackClient& operator= (const LoopbackClient&) = delete;
};

} // namespace qortest
