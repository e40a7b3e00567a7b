#include "service/DownloadListener.h"

#include "records/Settings.h"
#include "records/TextHelpers.h"
#include "service/AddDownloadMessage.h"

namespace
{
    juce::CriticalSection instanceLock;
    DownloadListener* instance = nullptr;

    /** Any web page can post to a loopback port without JavaScript (a hidden
        form with a text/plain body needs no preflight). Browsers name the
        page in "Origin"; extensions and native clients send their own
        scheme or none. "null" is a sandboxed or file page. */
    bool isFromWebPage (const http::Request& request)
    {
        const auto range = request.header.equal_range ("Origin");

        for (auto it = range.first; it != range.second; ++it)
        {
            const auto origin = utf8Text (it->second.data(), it->second.size()).trim();

            if (origin.equalsIgnoreCase ("null")
                 || origin.startsWithIgnoreCase ("http://")
                 || origin.startsWithIgnoreCase ("https://"))
                return true;
        }

        return false;
    }
}

DownloadListener& DownloadListener::getInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        instance = new DownloadListener();
    return *instance;
}

void DownloadListener::deleteInstance()
{
    DownloadListener* old = nullptr;
    {
        const juce::ScopedLock sl (instanceLock);
        std::swap (old, instance);
    }
    delete old;   // blocks until the thread has ended: not under the lock
}

DownloadListener::DownloadListener (int p, std::unique_ptr<ModifierKeyState> keys)
    : juce::Thread ("QOR_DownloadListener"),
      port (p),
      keyState (std::move (keys))
{
    jassert (keyState != nullptr);
}

DownloadListener::~DownloadListener()
{
    stop();
}

void DownloadListener::start()
{
    const juce::ScopedLock sl (serverLock);

    if (isThreadRunning())
        return;

    // A server of its own for every run: a stop aimed at an earlier run can
    // never end this one.
    http::Config config;
    config.port = static_cast<uint16_t> (port);
    config.address = "127.0.0.1";

    server = std::make_unique<http::Server> (config);
    server->defaultResource["POST"] = [this] (http::Response& response, const http::Request& request)
    {
        handlePost (response, request);
    };

    startThread();
}

void DownloadListener::stop()
{
    const juce::ScopedLock sl (serverLock);

    if (server == nullptr)
        return;

    // The exit request also makes a request waiting for the message-manager
    // lock give up, so this cannot wait on a thread that waits for us.
    signalThreadShouldExit();
    server->stop();
    waitForThreadToExit (-1);
    server.reset();
}

int DownloadListener::getPort() const noexcept
{
    const juce::ScopedLock sl (serverLock);
    return server != nullptr ? server->getBoundPort() : 0;
}

void DownloadListener::addListener (juce::MessageListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (listener);
}

void DownloadListener::removeListener (juce::MessageListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeFirstMatchingValue (listener);
}

void DownloadListener::run()
{
    juce::Logger::writeToLog ("Attempting to listen on 127.0.0.1:" + juce::String (port));

    const auto result = server->start();

    if (result.failed())
    {
        const auto text = result.getErrorMessage();
        juce::Logger::writeToLog (text.isNotEmpty() ? text : juce::String ("Unknown exception"));
    }
}

void DownloadListener::handlePost (http::Response& response, const http::Request& request)
{
    if (isFromWebPage (request))
    {
        juce::Logger::writeToLog ("Refusing request from a web page");
        response << makeReply (falseBody);
        return;
    }

    if (! shouldIntercept())
    {
        response << makeReply (falseBody);
        return;
    }

    // A malformed body gets no reply at all, which the extensions take as
    // "not handled".
    switch (handleRequest (request.content))
    {
        case Reply::taken:     response << makeReply (trueBody); break;
        case Reply::notTaken:  response << makeReply (falseBody); break;
        case Reply::none:      break;
    }
}

bool DownloadListener::shouldIntercept()
{
    const bool keyDown = isInterceptKeyDown();
    const bool interceptAll = getSettingInt ("intercept_mode") == 1;

    juce::Logger::writeToLog (interceptAll ? "Intercepting all downloads unless bypass key is pressed"
                                           : "Ignoring all downloads unless bypass key is pressed");
    juce::Logger::writeToLog (keyDown ? "Intercept/bypass key pressed" : "Intercept/bypass key is not pressed");

    const bool intercept = keyDown != interceptAll;
    juce::Logger::writeToLog (intercept ? "Intercepting download" : "Ignoring download");
    return intercept;
}

bool DownloadListener::isInterceptKeyDown()
{
    const auto keys = keyState->getHeldKeys();

    switch (getSettingInt ("intercept_key"))
    {
        case 1:  return keys.alt;
        case 2:  return keys.ctrl;
        case 3:  return keys.shift;
        // Listed as "Windows" in the settings, but it has always tested Ctrl;
        // kept so that stored settings go on meaning the same key.
        case 4:  return keys.ctrl;
        default: return false;
    }
}

std::string DownloadListener::makeReply (const juce::String& body)
{
    const auto bytes = body.toStdString();
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (bytes.size()) + "\r\n\r\n" + bytes;
}

DownloadListener::Reply DownloadListener::handleRequest (const std::string& body)
{
    AddDownloadInfo info;
    juce::String refused;

    switch (AddDownloadInfo::parse (body, info, &refused))
    {
        case AddDownloadInfo::ParseResult::malformed:
            return Reply::none;

        // No reply, as for bad input; the log line names the member, or a
        // refused real link would vanish without a trace.
        case AddDownloadInfo::ParseResult::tooLong:
            juce::Logger::writeToLog ("Refusing request: a link's \"" + refused + "\" is longer than allowed");
            return Reply::none;

        case AddDownloadInfo::ParseResult::noLinks:
            juce::Logger::writeToLog ("Request contains no links, ignoring");
            return Reply::taken;

        case AddDownloadInfo::ParseResult::links:
            // The program adds a browser download one link at a time; told
            // "taken", the browser would cancel the lot and they would be lost.
            if (info.links.size() > 1)
            {
                juce::Logger::writeToLog ("Request holds " + juce::String (info.links.size())
                                          + " links, leaving the downloads to the browser");
                return Reply::notTaken;
            }

            // Taken only when the message reached the program (a stop may
            // have cut the wait for the message thread short).
            return postAddDownloadMessage (info);
    }

    return Reply::none;
}

DownloadListener::Reply DownloadListener::postAddDownloadMessage (const AddDownloadInfo& info)
{
    // Holding the lock keeps the message thread from changing the list or
    // destroying a listener while we post. It gives up when stop() asks the
    // thread to exit.
    const juce::MessageManagerLock mml (this);
    if (! mml.lockWasGained())
        return Reply::none;

    // A browser told "taken" cancels its own download: with nobody to take
    // the links, they would be lost.
    if (listeners.isEmpty())
    {
        juce::Logger::writeToLog ("Nothing takes links yet, leaving the download to the browser");
        return Reply::notTaken;
    }

    for (auto* listener : listeners)
        listener->postMessage (new AddDownloadMessage (info));
    return Reply::taken;
}
