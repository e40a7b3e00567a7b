#pragma once

#include "platform/ModifierKeyState.h"
#include "service/AddDownloadInfo.h"
#include "service/HttpServer.h"

#include <juce_events/juce_events.h>

/** The local HTTP service that browser extensions post links to. Runs an
    HTTP server on 127.0.0.1 on its own thread ("QOR_DownloadListener"); a
    taken request's links reach every registered juce::MessageListener as an
    AddDownloadMessage, handled on the message thread.

    The application: getInstance(), then start(); at shutdown
    deleteInstance() (after the main window, before Storage: a request in
    flight reads settings). */
class DownloadListener  : private juce::Thread
{
public:
    static constexpr int defaultPort = 35648;

    /** Made on first use (defaultPort, the desktop's key state) under a lock
        of its own; lives until deleteInstance(). */
    static DownloadListener& getInstance();
    static void deleteInstance();

    /** Port 0 takes any free port (tests; read it back with getPort()). */
    explicit DownloadListener (int port = defaultPort,
                               std::unique_ptr<ModifierKeyState> keys = ModifierKeyState::createForDesktop());

    /** Stops the service and waits for its thread. */
    ~DownloadListener() override;

    /** Starts the thread, which binds and serves. A failure to bind is
        logged and ends the thread; the program runs on without the service. */
    void start();

    /** Closes the server and every connection and waits for the thread,
        also when a request waits for the message thread (nothing is posted
        then). Blocks; may be called again, and start() again after it. */
    void stop();

    /** The port being listened on, 0 while not listening. Any thread. */
    int getPort() const noexcept;

    /** Message thread only. Not owned; a listener removes itself before it
        is destroyed. */
    void addListener (juce::MessageListener*);
    void removeListener (juce::MessageListener*);

    /** The intercept decision for a request arriving now, from
        "intercept_mode" and "intercept_key"; writes three log lines. */
    bool shouldIntercept();

    /** Whether the key chosen by "intercept_key" is held. */
    bool isInterceptKeyDown();

private:
    static constexpr const char* trueBody = "{\"Success\":true,\"Data\":null}";
    static constexpr const char* falseBody = "{\"Success\":false,\"Data\":null}";

    /** The whole reply: status line, Content-Length and the body, nothing else. */
    static std::string makeReply (const juce::String& body);

    void run() override;
    void handlePost (http::Response&, const http::Request&);

    enum class Reply { taken, notTaken, none };

    /** Parses the body and posts its links. none for a malformed body or when
        stopping; notTaken when no listener is registered or the request
        holds several links (the program takes one at a time), so the
        browser keeps its downloads. */
    Reply handleRequest (const std::string& body);
    Reply postAddDownloadMessage (const AddDownloadInfo&);

    const int port;
    std::unique_ptr<ModifierKeyState> keyState;
    std::unique_ptr<http::Server> server;   // one per run; changed under serverLock by start() and stop()
    mutable juce::CriticalSection serverLock;
    juce::Array<juce::MessageListener*> listeners;   // read under the message-manager lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadListener)
};
