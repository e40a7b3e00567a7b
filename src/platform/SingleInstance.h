#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** One running program per user. The first start holds an exclusive lock on
    "qor.lock" in the given folder and listens on the Unix socket "qor.sock"
    beside it. A later start finds the lock taken and connects to the socket;
    the first then calls its callback on the message thread. Connections from
    another user are ignored.

    Create, start and destroy on the message thread. Destruction stops the
    listening thread, removes the socket and releases the lock. */
class SingleInstance
{
public:
    enum class Outcome
    {
        first,            // this process holds the lock (and listens, unless that failed: logged)
        anotherRunning,   // another process of this user holds it; see wasRunningInstanceTold
        failed            // the lock file could not be made or locked (logged); nothing is held
    };

    /** onAnotherStart runs on the message thread once per later start that
        reached this instance; never after this object has gone. */
    SingleInstance (const juce::File& folder, std::function<void()> onAnotherStart);
    ~SingleInstance();

    /** Creates the folder when missing, then takes the lock or tells the
        running instance. Blocks for up to connectTimeoutMs when another
        instance holds the lock but does not answer. Call once. */
    Outcome start();

    /** After anotherRunning: whether the running instance acknowledged the wake-up. */
    bool wasRunningInstanceTold() const noexcept    { return told; }

    /** After failed: what could not be done, with the path and the reason. */
    const juce::String& getFailure() const noexcept  { return failure; }

    juce::File getLockFile() const;
    juce::File getSocketFile() const;

    static constexpr int connectTimeoutMs = 2000;

private:
    class Server;

    Outcome tellRunningInstance();
    void listen();
    void anotherStartReported();

    juce::File folder;
    std::function<void()> onAnotherStart;
    int lockFd = -1;
    int listenFd = -1;
    bool told = false;
    juce::String failure;
    std::unique_ptr<Server> server;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SingleInstance)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
