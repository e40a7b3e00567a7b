/*
 * Drives a DownloadListener over real loopback sockets and checks three things: its replies, its
 * log lines, and the AddDownloadMessages it posts to listeners. The fixture clears the in-memory
 * settings and hands the listener a SettableModifierKeyState, keeping a raw pointer to it. It then
 * starts the listener on port 0 and polls until a port is bound. Each request goes out from a
 * LoopbackClient on a worker thread while the test thread pumps the JUCE message loop, where
 * posted messages are delivered to the Receiver. The cases vary settings, held keys, Origin fields
 * and bodies to pin down which requests get the true reply, the false reply, or a bare close.
 */
#include "records/Settings.h"
#include "service/AddDownloadMessage.h"
#include "service/DownloadListener.h"
#include "service/LoopbackClient.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using qortest::LoopbackClient;

namespace
{
    // Replies are compared byte for byte. 28 and 29 are the exact lengths of the two JSON bodies:
    // the false body is one character longer than the true one.
    const std::string trueReply = "HTTP/1.1 200 OK\r\nContent-Length: 28\r\n\r\n{\"Success\":true,\"Data\":null}";
    const std::string falseReply = "HTTP/1.1 200 OK\r\nContent-Length: 29\r\n\r\n{\"Success\":false,\"Data\":null}";

    // A minimal one-link request. The tests check that its url and filename come back unchanged in
    // the posted AddDownloadInfo.
    const std::string oneLink = R"({"command":"add","links":[{"url":"http://127.0.0.1:1/f","filename":"f","referer":"","headers":[]}]})";

    // Content-Length is computed from the body, so callers pass only the body; for example "{}"
    // gives "Content-Length: 2". extraHeaders are spliced in before Content-Length, so each must
    // end in CRLF.
    std::string post (const std::string& body, const std::string& extraHeaders = {})
    {
        return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders
             + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
    }

    /** Keeps what reaches it on the message thread. */
    class Receiver  : public juce::MessageListener
    {
    public:
        // Runs on the message thread once per posted message. ASSERT_ macros return from this void
        // function, so a message of any other type is recorded as a failure and is never stored.
        void handleMessage (const juce::Message& m) override
        {
            auto* qor = dynamic_cast<const QorMessage*> (&m);
            ASSERT_NE (qor, nullptr);
            ASSERT_EQ (qor->type, QorMessage::addDownload);

            // The type tag only claims an add message; this cast confirms it before info is
            // copied.
            auto* add = dynamic_cast<const AddDownloadMessage*> (&m);
            ASSERT_NE (add, nullptr);
            received.push_back (add->info);
        }

        // Filled in delivery order; tests clear it per case and index it to tell messages apart.
        std::vector<AddDownloadInfo> received;
    };

    class DownloadListenerTest  : public ::testing::Test
    {
    protected:
        // The order matters. Settings are cleared before the listener exists, so nothing from an
        // earlier test carries over. The key-state pointer is taken before ownership moves into
        // the listener. The receiver is added before start(). The log is cleared last, so each
        // test sees only the lines its own requests cause.
        DownloadListenerTest()
        {
            clearMemorySettings();

            // keys stays valid only as long as service owns the object; tests set held keys
            // through it.
            auto k = std::make_unique<SettableModifierKeyState>();
            keys = k.get();
            service = std::make_unique<DownloadListener> (0, std::move (k));
            service->addListener (&receiver);
            service->start();
            port = waitForPort (*service);
            log.clear();
        }

        // Reverses the constructor: the receiver is detached first, then the listener is
        // destroyed, then settings are cleared for the next test.
        ~DownloadListenerTest() override
        {
            service->removeListener (&receiver);
            service = nullptr;
            clearMemorySettings();
        }

        // Polls up to 500 times at 10 ms, about 5 s, because getPort() may still read 0 after
        // start() returns. On time-out the EXPECT records a failure and 0 is returned.
        static int waitForPort (DownloadListener& s)
        {
            for (int i = 0; i < 500 && s.getPort() == 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

            EXPECT_NE (s.getPort(), 0);
            return s.getPort();
        }

        /** Runs a client on another thread while this, the message thread,
            keeps dispatching: posting needs the message-manager lock. Then
            delivers what was posted. */
        template <typename Fn>
        auto withMessageLoop (Fn&& fn)
        {
            // std::launch::async forces a real thread; a deferred task would run on this thread
            // and never let the dispatch loop turn.
            auto done = std::async (std::launch::async, std::forward<Fn> (fn));

            // A zero wait means the loop never blocks longer than one 5 ms dispatch slice.
            while (done.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            // A further 50 ms of dispatch after the client returns, so messages posted just before
            // the reply are delivered before the test reads receiver.received.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            return done.get();
        }

        /** Sends one request; what came back before the connection closed or
            the reply was complete. */
        LoopbackClient::Received exchange (const std::string& request)
        {
            // Tries readReply first, for a framed reply, with up to 5 s. If nothing framed
            // arrives, it reads until close for up to 2 s, so a silent close yields empty data
            // with closed set.
            return withMessageLoop ([this, request]
            {
                LoopbackClient client (port);
                client.send (request);
                LoopbackClient::Received r;
                r.data = client.readReply (5000);
                if (r.data.empty())
                    r = client.readUntilClosed (2000);
                return r;
            });
        }

        // Declared before service, so it exists before the listener is created and logs anything.
        qortest::CapturingLogger log;
        Receiver receiver;
        // Non-owning; points into the object that service owns.
        SettableModifierKeyState* keys = nullptr;
        std::unique_ptr<DownloadListener> service;
        int port = 0;
    };
}

// Each case sets a mode and a key, holds some keys, then expects a reply, three exact log lines
// and a count of posted messages. From the table: mode 1 intercepts unless the key is held, mode 2
// ignores unless it is held, and mode 7 behaves as mode 2. Keys 4 and 2 both match Ctrl, and key 3
// matches Shift.
TEST_F (DownloadListenerTest, TakesOrRefusesByModeAndKey)
{
    struct Case { int mode, key; ModifierKeyState::Keys held; bool taken; const char* lines[3]; };

    // Keys is brace-initialised as ctrl, shift, alt; none leaves all three false.
    const ModifierKeyState::Keys none, ctrl { true, false, false }, shift { false, true, false };

    for (auto& c : { Case { 1, 4, none, true, { "Intercepting all downloads unless bypass key is pressed", "Intercept/bypass key is not pressed", "Intercepting download" } },
                     Case { 1, 4, ctrl, false, { "Intercepting all downloads unless bypass key is pressed", "Intercept/bypass key pressed", "Ignoring download" } },
                     Case { 2, 3, shift, true, { "Ignoring all downloads unless bypass key is pressed", "Intercept/bypass key pressed", "Intercepting download" } },
                     Case { 2, 3, ctrl, false, { "Ignoring all downloads unless bypass key is pressed", "Intercept/bypass key is not pressed", "Ignoring download" } },
                     Case { 7, 2, ctrl, true, { "Ignoring all downloads unless bypass key is pressed", "Intercept/bypass key pressed", "Intercepting download" } } })
    {
        // Each iteration resets the settings, the held keys, the log and received, so every
        // assertion sees only this case's request.
        setSettingInt ("intercept_mode", c.mode);
        setSettingInt ("intercept_key", c.key);
        keys->setHeldKeys (c.held);
        log.clear();
        receiver.received.clear();

        // A refused request is never parsed: its malformed body still gets
        // the false reply.
        const auto r = exchange (post (c.taken ? oneLink : "not json"));

        EXPECT_EQ (r.data, c.taken ? trueReply : falseReply) << c.mode << "/" << c.key;
        EXPECT_EQ (log.getLines(), juce::StringArray (c.lines, 3)) << c.mode << "/" << c.key;
        // ASSERT here ends the case before front() could be read on an empty vector.
        ASSERT_EQ (receiver.received.size(), c.taken ? 1u : 0u);

        if (c.taken)
        {
            const auto& info = receiver.received.front();
            EXPECT_EQ (info.command, juce::String ("add"));
            ASSERT_EQ (info.links.size(), 1);
            EXPECT_EQ (info.links[0].url, juce::String ("http://127.0.0.1:1/f"));
            EXPECT_EQ (info.links[0].filename, juce::String ("f"));
        }
    }
}

// An absent Origin and the three extension schemes are taken. The rest are refused with the false
// reply: the literal null origin in any letter case or with a trailing space, web origins
// including a loopback one, a non-UTF-8 origin, and a repeated Origin field.
TEST_F (DownloadListenerTest, RefusesRequestsFromWebPages)
{
    struct Case { const char* headers; bool taken; };

    for (auto c : { Case { "", true },
                    Case { "Origin: chrome-extension://abcdefghijklmnop\r\n", true },
                    Case { "Origin: moz-extension://0a1b2c3d-0000-1111-2222-333344445555\r\n", true },
                    Case { "Origin: safari-web-extension://ABC\r\n", true },
                    Case { "Origin: null\r\n", false },
                    Case { "Origin: NULL \r\n", false },
                    Case { "Origin: http://evil.example\r\n", false },
                    Case { "origin: HTTPS://evil.example\r\n", false },
                    Case { "Origin: http://127.0.0.1:8080\r\n", false },
                    Case { "Origin: https://\xe9vil.example\xff\r\n", false },     // not UTF-8
                    Case { "Origin: chrome-extension://abc\r\nOrigin: https://evil.example\r\n", false } })
    {
        receiver.received.clear();
        log.clear();

        // Content-Type: text/plain is appended to every row, so only the Origin field differs
        // between rows.
        const auto r = exchange (post (oneLink, std::string (c.headers) + "Content-Type: text/plain\r\n"));

        EXPECT_EQ (r.data, c.taken ? trueReply : falseReply) << c.headers;
        EXPECT_EQ (receiver.received.size(), c.taken ? 1u : 0u) << c.headers;

        // A refused page learns nothing of the key state; nothing is read.
        EXPECT_EQ (log.contains ("Intercepting all downloads"), c.taken) << c.headers;
    }
}

// The referer holds CR LF. The request is still taken, and the referer arrives with those two
// characters removed: "a\r\nX-Evil: 1" becomes "aX-Evil: 1", which cannot form a separate header
// line.
TEST_F (DownloadListenerTest, APostedRefererCannotAddHeaderLines)
{
    const auto r = exchange (post (R"({"links":[{"url":"http://127.0.0.1:1/f","referer":"a\r\nX-Evil: 1"}]})"));

    EXPECT_EQ (r.data, trueReply);
    ASSERT_EQ (receiver.received.size(), 1u);
    ASSERT_EQ (receiver.received[0].links.size(), 1);
    EXPECT_EQ (receiver.received[0].links[0].referer, juce::String ("aX-Evil: 1"));
}

// Each body is malformed: empty, truncated, an array, a bare string, a link given as a string, or
// headers given as a string. Each must get no reply at all, a closed connection, and nothing
// posted.
TEST_F (DownloadListenerTest, MalformedBodiesGetNoReplyAndPostNothing)
{
    for (const std::string body : { "", "{\"links\":[", "[]", "\"links\"", "{\"links\":[\"http://x\"]}",
                                    "{\"links\":[{\"headers\":\"Cookie: a\"}]}" })
    {
        log.clear();
        receiver.received.clear();

        const auto r = exchange (post (body));

        EXPECT_EQ (r.data, "") << body;
        EXPECT_TRUE (r.closed) << body;
        EXPECT_TRUE (receiver.received.empty()) << body;
        // Exactly three lines. That is one fewer than the absurd-field and several-links cases,
        // each of which logs one extra line of its own.
        EXPECT_EQ (log.getLines().size(), 3) << body;
    }
}

// Bodies that parse but lack a links array get the true reply and a log line, but nothing is
// posted.
TEST_F (DownloadListenerTest, DeliversToEveryListener)
{
    // A stack Receiver: it is removed before the test ends, while the service is still running.
    Receiver second;
    service->addListener (&second);

    // Without a "links" array: a log line, the true reply, nothing posted.
    for (const std::string body : { "{}", "null", "{\"links\":\"x\"}" })
    {
        log.clear();
        EXPECT_EQ (exchange (post (body)).data, trueReply) << body;
        EXPECT_TRUE (log.contains ("Request contains no links, ignoring")) << body;
    }
    EXPECT_TRUE (receiver.received.empty());
    EXPECT_TRUE (second.received.empty());

    // An empty array is still a message, to each listener its own.
    EXPECT_EQ (exchange (post ("{\"links\":[]}")).data, trueReply);
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);

    // Both receivers must hold both messages in sending order: the empty array first, then
    // oneLink.
    for (auto* r : { &receiver, &second })
    {
        ASSERT_EQ (r->received.size(), 2u);
        EXPECT_EQ (r->received[0].links.size(), 0);
        EXPECT_EQ (r->received[1].links.size(), 1);
    }

    // A listener that left gets nothing more.
    service->removeListener (&second);
    // The receiver goes from 2 to 3 messages while second stays at 2.
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
    EXPECT_EQ (receiver.received.size(), 3u);
    EXPECT_EQ (second.received.size(), 2u);
}

TEST_F (DownloadListenerTest, WithNoListenerTheBrowserKeepsItsDownload)
{
    service->removeListener (&receiver);

    // Links with nobody to take them: "not taken", so the browser goes on.
    for (const auto& body : { oneLink, std::string ("{\"links\":[]}") })
    {
        log.clear();
        EXPECT_EQ (exchange (post (body)).data, falseReply) << body;
        EXPECT_TRUE (log.contains ("Nothing takes links yet, leaving the download to the browser")) << body;
    }

    // The same running service takes links again once a listener is back, with no restart.
    service->addListener (&receiver);
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
    EXPECT_EQ (receiver.received.size(), 1u);
}

TEST_F (DownloadListenerTest, SeveralLinksAreLeftToTheBrowser)
{
    const std::string twoLinks = R"({"links":[{"url":"http://127.0.0.1:1/a"},{"url":"http://127.0.0.1:1/b"}]})";

    const auto r = exchange (post (twoLinks));

    // Nothing would add them: "taken" would make the browser drop both.
    EXPECT_EQ (r.data, falseReply);
    EXPECT_TRUE (receiver.received.empty());
    // Four lines: three for the key decision plus one naming the count, 2 here.
    EXPECT_EQ (log.getLines().size(), 4);
    EXPECT_TRUE (log.contains ("Request holds 2 links, leaving the downloads to the browser"));

    // The next single link is taken as before.
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
    EXPECT_EQ (receiver.received.size(), 1u);
}

// A request as a command-line client sends it, with extra fields, a Host carrying a port, and a
// form Content-Type. The form Content-Type does not stop the JSON body being read.
TEST_F (DownloadListenerTest, ServesWhatCurlSends)
{
    const auto r = exchange ("POST / HTTP/1.1\r\nHost: 127.0.0.1:35648\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
                             "Content-Length: " + std::to_string (oneLink.size()) + "\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n\r\n" + oneLink);
    EXPECT_EQ (r.data, trueReply);
    EXPECT_EQ (receiver.received.size(), 1u);

    // Chunked, as some clients send bodies of unknown length.
    const auto chunked = exchange ("POST /any/path?q=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "10\r\n" + oneLink.substr (0, 16) + "\r\n"
                                   + juce::String::toHexString (static_cast<int> (oneLink.size() - 16)).toStdString() + "\r\n"
                                   + oneLink.substr (16) + "\r\n0\r\n\r\n");
    // In the chunked request, 10 is hex for 16, the length of the first piece. The second size is
    // the rest of oneLink written in hex, and a 0 chunk ends the body. The path and query are not
    // /, and the reply is the same.
    EXPECT_EQ (chunked.data, trueReply);
    EXPECT_EQ (receiver.received.size(), 2u);
}

// Two connections are opened together: one never sends, the other gets one reply. The elapsed
// check of at least 4.5 s shows the closes come from the idle time-out, not at once.
TEST_F (DownloadListenerTest, ClosesSilentConnectionsAfterFiveSeconds)
{
    setSettingInt ("intercept_mode", 1);

    const auto started = std::chrono::steady_clock::now();
    LoopbackClient silent (port);
    LoopbackClient answered (port);

    // An HTTP/1.1 connection stays open after the reply...
    ASSERT_TRUE (answered.send (post ("{}")));
    ASSERT_EQ (answered.readReply (3000), trueReply);
    EXPECT_FALSE (answered.waitForClose (1000));

    // ...and both are closed once 5 s pass without a request.
    EXPECT_TRUE (silent.waitForClose (6000));
    EXPECT_TRUE (answered.waitForClose (2000));
    EXPECT_GE (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (4500));
}

// stop() must close both connections within 1 s and leave getPort() at 0. One connection sent
// nothing; the other stopped after 1 byte of a 100-byte body.
TEST_F (DownloadListenerTest, StopsWithOpenConnections)
{
    LoopbackClient idle (port);
    LoopbackClient midBody (port);
    ASSERT_TRUE (midBody.send ("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"));
    // Gives the server time to accept both connections and read the partial body before stop().
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    service->stop();
    EXPECT_EQ (service->getPort(), 0);
    EXPECT_TRUE (idle.waitForClose (1000));
    EXPECT_TRUE (midBody.waitForClose (1000));

    // And it serves again after a restart.
    service->start();
    // The port is read again: a restart on port 0 may bind a different one.
    port = waitForPort (*service);
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
}

TEST_F (DownloadListenerTest, StopsWhileARequestWaitsForTheMessageThread)
{
    // This thread is the message thread and does not dispatch: the request
    // waits for the message-manager lock until stop() asks the thread to exit.
    auto client = std::async (std::launch::async, [this]
    {
        LoopbackClient c (port);
        c.send (post (oneLink));
        return c.readUntilClosed (10000);
    });

    // Polls up to about 5 s for the decision line, so stop() comes only after the request has been
    // handled that far. The further 200 ms gives it time to move on.
    for (int i = 0; i < 500 && ! log.contains ("Intercepting download"); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (log.contains ("Intercepting download"));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // On the message thread, as at shutdown.
    service->stop();

    // get() blocks until the client sees the close or its 10 s run out; the close must have come.
    EXPECT_TRUE (client.get().closed);
    // Dispatches after the stop, so any message still posted would arrive here; none may.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (receiver.received.empty());
}

// A second listener on an already bound port must log its attempt and a line starting with "bind:
// ". The loop polls up to about 5 s because that line may come after start() returns.
TEST_F (DownloadListenerTest, LogsWhenThePortIsTaken)
{
    // The second listener gets its own key state; only its port clashes.
    DownloadListener second (port, std::make_unique<SettableModifierKeyState>());
    second.start();

    for (int i = 0; i < 500 && ! log.contains ("bind: "); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_TRUE (log.contains ("Attempting to listen on 127.0.0.1:" + juce::String (port)));
    EXPECT_TRUE (log.contains ("bind: "));
    second.stop();

    // The first one is unaffected.
    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
}

//==============================================================================
TEST (InterceptKey, TestsTheKeyTheSettingNames)
{
    // This plain TEST has no fixture, so it clears settings itself. The listener is never started;
    // only its key checks are exercised.
    clearMemorySettings();
    auto keys = std::make_unique<SettableModifierKeyState>();
    auto* held = keys.get();
    DownloadListener service (0, std::move (keys));

    struct Case { int setting; bool ctrl, shift, alt; bool down; };

    // 4 is offered as "Windows" and tests Ctrl; no other key ever counts.
    for (auto c : { Case { 1, false, false, true, true },
                    Case { 1, true, true, false, false },
                    Case { 2, true, false, false, true },
                    Case { 2, false, true, true, false },
                    Case { 3, false, true, false, true },
                    Case { 3, true, false, true, false },
                    Case { 4, true, false, false, true },
                    Case { 4, false, true, true, false },
                    Case { 0, true, true, true, false },
                    Case { 5, true, true, true, false } })
    {
        // From the table: 1 tests Alt, 2 tests Ctrl and 3 tests Shift. Settings 0 and 5 read as
        // not down even with all three keys held.
        setSettingInt ("intercept_key", c.setting);
        held->setHeldKeys ({ c.ctrl, c.shift, c.alt });
        EXPECT_EQ (service.isInterceptKeyDown(), c.down) << c.setting << c.ctrl << c.shift << c.alt;
    }

    // The default key is 4.
    clearMemorySettings();
    // With Ctrl held and default settings the key reads as down, yet shouldIntercept() is false.
    // Under the default mode, holding the key turns interception off.
    held->setHeldKeys ({ true, false, false });
    EXPECT_TRUE (service.isInterceptKeyDown());
    EXPECT_FALSE (service.shouldIntercept());
    // Cleared again so the next test does not inherit these settings.
    clearMemorySettings();
}

TEST (DownloadListener, StopRightAfterStartDoesNotHang)
{
    // The stop may come before the server has bound; it must still end the
    // run that binds afterwards.
    for (int i = 0; i < 20; ++i)
    {
        // Twenty start/stop pairs with nothing in between give the stop many chances to land
        // before the bind. Each stop must return and leave getPort() at 0.
        DownloadListener service (0, std::make_unique<SettableModifierKeyState>());
        service.start();
        service.stop();
        EXPECT_EQ (service.getPort(), 0);
    }
}

TEST_F (DownloadListenerTest, AbsurdFieldsAreRefusedWithOneLogLineAndTheServiceGoesOn)
{
    // A 2 MB proposed name once held the service for most of a minute.
    const auto body = R"({"links":[{"url":"http://127.0.0.1:1/f","filename":")" + std::string (2 * 1024 * 1024, 'n') + "\"}]}";

    // Expected: no reply, a closed connection and nothing posted. The follow-up request shows the
    // listener still serves afterwards.
    const auto r = exchange (post (body));

    EXPECT_EQ (r.data, "");
    EXPECT_TRUE (r.closed);
    EXPECT_TRUE (receiver.received.empty());
    ASSERT_EQ (log.getLines().size(), 4);
    // Index 3 is the one line this refusal adds to the three every request here logs first.
    EXPECT_EQ (log.getLines()[3], juce::String ("Refusing request: a link's \"filename\" is longer than allowed"));

    EXPECT_EQ (exchange (post (oneLink)).data, trueReply);
    EXPECT_EQ (receiver.received.size(), 1u);
}
