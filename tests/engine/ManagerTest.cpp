/*
 * Drives the download Manager end to end against a local HTTP test server and a Storage in a
 * temporary folder, checking its scheduling passes, queue and download commands, persistence
 * across reopenings, shutdown and update checks. Each test gets a fresh Storage and Manager from
 * the fixture. Scheduling is driven either by hand, through runCycle with an injected clock that
 * pass() moves on, or by the manager's own thread on the real clock. Listener calls are posted, so
 * tests pump the JUCE message loop through waitUntil or deliveredFinished before reading the
 * Recorder. A resource that sends 64 KiB and then holds the connection gives downloads that run
 * until the manager stops them, which makes stop reasons and saved progress predictable.
 */
#include "engine/Manager.h"
#include "engine/RequestOptions.h"
#include "records/Database.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

using qortest::TestHttpServer;
using qortest::TestResource;

namespace
{
    // Binary units, so 1 mib is 1024 * 1024 = 1048576 bytes; resource sizes and queue rate limits
    // below are built from them.
    constexpr std::uint64_t kib = 1024, mib = 1024 * kib;

    // The stalled resource: one 4 MiB chunk of which each request gets 64 KiB
    // and then nothing until the client leaves, so a download runs until it
    // is stopped (and many restarts are needed to finish it).
    constexpr juce::int64 stallSize = 4 * (juce::int64) mib;
    // Every run of the stalled resource therefore settles at exactly 65536 downloaded bytes, the
    // number later tests compare against stored rows.
    constexpr juce::int64 stallAt = 64 * (juce::int64) kib;

    // Enabled with every day off: the window never opens.
    const juce::String blockingSchedule = "1,0,0,0,0,0,0,0,900,1700";
    // The same fields as blockingSchedule but switched off; CommandsOnStoppedDownloads expects
    // updateDownload to store such a schedule as an empty string.
    const juce::String disabledSchedule = "0,1,1,1,1,1,1,1,900,1700";

    // Collects the listener calls that tests inspect. The calls arrive through the message loop,
    // so the vectors fill only after something has pumped it, as waitUntil and deliveredFinished
    // do.
    struct Recorder  : Manager::Listener
    {
        // Only a count is kept: BlockedDownloadsStopAndShowWhy checks the total after all its
        // cases.
        void queuesChanged() override                                 { ++queueChanges; }
        void downloadFinished (DownloadState s) override              { finished.push_back (s); }
        // Stores the version and whether the user asked, so a test can compare a whole call
        // against a pair such as (42, false).
        void updateCheckFinished (const UpdateInfo& u, bool user) override { updates.push_back ({ u.latestVersion, user }); }

        int queueChanges = 0;
        std::vector<DownloadState> finished;
        std::vector<std::pair<int, bool>> updates;
    };

    // Owns one test's temporary folder, log capture, HTTP server, storage and manager, plus
    // helpers that read states, stored rows and log lines by the short names the tests give their
    // downloads.
    class ManagerTest  : public ::testing::Test
    {
    protected:
        // Settings are cleared before the new Storage is made, so none from an earlier test reach
        // this one.
        void SetUp() override
        {
            clearMemorySettings();
            storage = std::make_unique<Storage> (temp.file ("qor.db"));
            ASSERT_TRUE (storage->initialise().wasOk());
            ASSERT_TRUE (server.start());

            // Seed 9 fixes the generated content; stallMs of -1 together with stallAfterBytes
            // gives the endless stall described beside stallSize.
            auto stall = TestResource::generated ((std::uint64_t) stallSize, 9);
            stall.stallMs = -1;
            stall.stallAfterBytes = (std::uint64_t) stallAt;
            server.setResource ("/stall", stall);

            // The manager is opened last, over the initialised storage and after the server has
            // its resources.
            openManager();
        }

        // The manager is closed before the server stops and the storage goes, so no transfer is
        // left talking to a stopped server or writing to a freed store.
        void TearDown() override
        {
            closeManager();   // stops whatever still runs
            server.stop();
            // The captured log is printed only for failed tests, where it shows which stops and
            // errors happened.
            if (HasFailure())
                for (auto& line : logger.getLines())
                    std::cerr << "  log: " << line << "\n";
            storage.reset();   // uninstalls itself as the settings store
            clearMemorySettings();
        }

        /** A manager over the test's storage, driven by the test's clock. */
        void openManager()
        {
            // The fixture owns this manager; manager points at it so the helpers work the same way
            // over the process-wide one.
            ownManager = std::make_unique<Manager> (*storage);
            manager = ownManager.get();
            // The manager reads time only through this lambda, so passes become due only when a
            // test moves clockMs; the atomic load lets the manager read it from another thread.
            manager->setClock ([this] { return clockMs.load(); });
            manager->addListener (&recorder);
            // Queues are loaded before downloads, whose queue ids are resolved against them:
            // LoadingFollowsTheStoredOrder expects an unknown queue id to become queue 1.
            ASSERT_TRUE (manager->loadQueues());
            ASSERT_TRUE (manager->loadDownloads());
        }

        /** A manager that will run its own thread on the real clock. */
        void openThreadedManager (Manager::UpdateChecker checker)
        {
            // The manager from SetUp is closed first; the new one runs over the same storage and
            // keeps its own clock, since setClock is not called.
            closeManager();
            ownManager = std::make_unique<Manager> (*storage);
            manager = ownManager.get();
            manager->addListener (&recorder);
            // The checker is given before loading and before start(), so the first check the
            // manager makes already uses it.
            manager->setUpdateChecker (std::move (checker));
            ASSERT_TRUE (manager->loadQueues());
            ASSERT_TRUE (manager->loadDownloads());
        }

        /** The process-wide manager over the process-wide storage (in the
            test's own home) in place of the test's own, on the real clock. */
        void openInstance()
        {
            // The test's Storage is released so that the process-wide Storage can initialise in
            // its place as the settings store.
            closeManager();
            storage.reset();
            ASSERT_TRUE (Storage::getInstance().initialise().wasOk());
            manager = &Manager::getInstance();
            // Tells closeManager to delete both singletons, which the fixture does not own through
            // ownManager.
            usingInstance = true;
            manager->addListener (&recorder);
            // A checker that answers with no info: the first check is answered at once, and
            // NoDownloadStartsBeforeTheFirstUpdateCheckHasAnswered shows no download starts before
            // that.
            manager->setUpdateChecker ([] { return std::unique_ptr<UpdateInfo>(); });
            ASSERT_TRUE (manager->loadQueues());
            ASSERT_TRUE (manager->loadDownloads());
        }

        void closeManager()
        {
            // The raw pointer is cleared first, so no helper can reach a manager being destroyed.
            manager = nullptr;
            ownManager.reset();
            // std::exchange clears the flag and returns its old value, so the singletons are
            // deleted once even when a test closes the manager and TearDown closes it again.
            if (std::exchange (usingInstance, false))
            {
                // The manager goes before the storage it works over.
                Manager::deleteInstance();
                Storage::deleteInstance();
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);   // drop stale deliveries
        }

        /** One scheduling pass: the clock moves on a second and one cycle runs. */
        void pass()
        {
            // One second is the smallest step that makes the next pass due:
            // RampsUpOneStartPerSecond shows that 999 ms is not enough.
            clockMs = clockMs + 1000.0;
            manager->runCycle();
        }

        /** A probed, resumable record of a resource, to name + ".bin". */
        DownloadInfo probedRecord (const std::string& path, juce::int64 length, const juce::String& name,
                                   int queueId = QueueInfo::mainQueueId)
        {
            // The record is set up as if a probe had already run: no info request is needed, the
            // length is known and resuming is allowed.
            auto r = DownloadInfo::createForUrl (server.url (path), temp.file (name + ".bin").getFullPathName(), queueId);
            r.needsInfo = false;
            r.length = length;
            r.chunkSize = chooseChunkSize (length);
            r.canResume = true;
            // Called after length and chunkSize are set, so the chunk list matches them; tests
            // that need progress overwrite chunks afterwards.
            r.resetChunks();
            return r;
        }

        /** A probed record of the stalled resource. */
        DownloadInfo stalledRecord (const juce::String& name, int queueId = QueueInfo::mainQueueId)
        {
            return probedRecord ("/stall", stallSize, name, queueId);
        }

        /** Adds a download, known to the test by a short name. */
        juce::String add (const juce::String& name, DownloadInfo r)
        {
            // Lets list(), running() and failure messages show "a,b,c" in place of long ids.
            names[r.id] = name;
            manager->addDownload (r);
            // Progress is stored only once synced to disk; syncing on every
            // pass lets the tests see it without waiting half a minute.
            manager->withDownload (r.id, [] (Download& d) { d.setSyncIntervalMs (0); });
            return r.id;
        }

        juce::String addStalled (const juce::String& name, int queueId = QueueInfo::mainQueueId)
        {
            return add (name, stalledRecord (name, queueId));
        }

        std::string nameOf (const juce::String& id)
        {
            auto found = names.find (id);
            // An id the test never named prints as itself, so a stray download still shows up in a
            // failed comparison.
            return found != names.end() ? found->second.toStdString() : id.toStdString();
        }

        /** The short names of the downloads in list order, optionally only the running ones. */
        std::string list (bool onlyRunning = false)
        {
            // getAllDownloadStates gives the downloads in list order, so the joined names show the
            // order the manager keeps.
            juce::StringArray result;
            for (auto& s : manager->getAllDownloadStates())
                if (! onlyRunning || isRunning (s.info.id))
                    result.add (nameOf (s.info.id));
            return result.joinIntoString (",").toStdString();
        }

        std::string running()    { return list (true); }

        // Stays false unless the lambda runs and reports a running transfer, so an unknown or
        // removed id reads as not running.
        bool isRunning (const juce::String& id)
        {
            bool result = false;
            manager->withDownload (id, [&] (Download& d) { result = d.isRunning(); });
            return result;
        }

        // -1 stands for "no such download", a value no test expects as a state.
        int stateOf (const juce::String& id)
        {
            for (auto& s : manager->getAllDownloadStates())
                if (s.info.id == id)
                    return s.state;
            return -1;
        }

        // Tests capture the log id before a stop, since the stop line names the run that was
        // stopped.
        juce::String logIdOf (const juce::String& id)
        {
            juce::String result;
            manager->withDownload (id, [&] (Download& d) { result = d.getLogId(); });
            return result;
        }

        /** Log lines containing the fragment, from line `from` on. */
        int countLines (const juce::String& fragment, int from = 0) const
        {
            // auto makes a copy, so lines logged by transfer threads during the scan cannot shift
            // the indexes being read.
            const auto lines = logger.getLines();
            int n = 0;
            // from lets a case count only what it logged itself, as BlockedDownloads does with
            // linesBefore.
            for (int i = from; i < lines.size(); ++i)
                n += lines[i].contains (fragment) ? 1 : 0;
            return n;
        }

        // Gives the index of the first matching line, or -1; comparing two indexes checks in which
        // order two stops were logged.
        int lineIndex (const juce::String& fragment) const
        {
            const auto lines = logger.getLines();
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains (fragment))
                    return i;
            return -1;
        }

        // Reads the rows from storage, not the manager's state, so a check sees what a restart
        // would load. EXPECT_TRUE marks a failed read without ending the test.
        std::vector<DownloadInfo> rows()
        {
            std::vector<DownloadInfo> all;
            EXPECT_TRUE (storage->getAllDownloads (all).wasOk());
            return all;
        }

        std::optional<DownloadInfo> row (const juce::String& id)
        {
            for (auto& r : rows())
                if (r.id == id)
                    return r;
            return std::nullopt;
        }

        // A default DownloadInfo stands in for an unknown id, so its fields compare as empty or
        // zero.
        DownloadInfo infoOf (const juce::String& id)
        {
            const auto state = manager->getDownloadState (id);
            return state.has_value() ? state->info : DownloadInfo();
        }

        // Polls the predicate and pumps the message loop for 10 ms between checks, so posted
        // listener calls get delivered while waiting; false once timeoutMs has passed.
        template <typename Predicate>
        static bool waitUntil (Predicate done, int timeoutMs = 10000)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
            while (! done())
            {
                if (juce::Time::getMillisecondCounterHiRes() > end)
                    return false;
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
            return true;
        }

        /** The stalled downloads' current runs are transferring and have at
            least the bytes one request gets, synced to disk (their log ids are
            those of the current runs). Progress is stored only once synced, so
            live bytes alone would let a save race the run's next sync. */
        bool stalled (std::initializer_list<juce::String> ids)
        {
            return waitUntil ([&]
            {
                for (auto& id : ids)
                {
                    bool done = false;
                    manager->withDownload (id, [&] (Download& d)
                    {
                        // Chunk 0 running ties the check to a live transfer, and the two byte
                        // counts cover both the live progress and what a save would store.
                        done = d.isChunkRunning (0) && d.getInfo().getDownloadedBytes() >= stallAt
                                && d.getInfoForSave().getDownloadedBytes() >= stallAt;
                    });
                    if (! done)
                        return false;
                }
                return true;
            });
        }

        /** Waits until the stalled progress of a download has also been
            synced, so that a save stores it (the sync runs after the data
            arrived, on the download's thread). */
        bool synced (const juce::String& id)
        {
            return waitUntil ([&]
            {
                bool done = false;
                manager->withDownload (id, [&] (Download& d)
                {
                    done = d.getInfoForSave().getDownloadedBytes() >= stallAt;
                });
                return done;
            });
        }

        /** Delivers posted listener calls until n downloadFinished have arrived. */
        bool deliveredFinished (size_t n)
        {
            // Five seconds suffice for posted calls, which need only the message loop to be
            // pumped.
            return waitUntil ([&] { return recorder.finished.size() >= n; }, 5000);
        }

        qortest::TempFolder temp;
        // Holds the log lines that countLines, lineIndex and contains search, and that TearDown
        // prints on failure.
        qortest::CapturingLogger logger;
        TestHttpServer server;
        std::unique_ptr<Storage> storage;
        Recorder recorder;
        // Declared after recorder, so even without TearDown the manager is destroyed before the
        // listener it was given.
        std::unique_ptr<Manager> ownManager;
        Manager* manager = nullptr;     // ownManager, or the process-wide one
        bool usingInstance = false;
        // Atomic because the manager may read the clock from another thread, as when
        // NoDownloadStartsBeforeTheFirstUpdateCheck runs runCycle on one; only the test thread
        // writes it.
        std::atomic<double> clockMs { 0.0 };
        // Download id to the short name a test gave it, filled by add().
        std::map<juce::String, juce::String> names;
    };

    // A rate of -1 leaves the queue unlimited, the same value PauseStopAndQuit writes to lift a
    // limit.
    QueueInfo queueNamed (const juce::String& name, int rate = -1)
    {
        QueueInfo q;
        q.name = name;
        q.maxDownloadRate = rate;
        return q;
    }
}

//==============================================================================
TEST_F (ManagerTest, RampsUpOneStartPerSecondOfTheClockToTheMaximum)
{
    // With a cap of three and five downloads, the last two must wait.
    setSetting ("max_concurrent_downloads", "3");
    for (auto name : { "a", "b", "c", "d", "e" })
        addStalled (name);

    // The clock is still at 0, so no pass is due and nothing starts.
    manager->runCycle();
    EXPECT_EQ (running(), "") << "no pass before a second has gone by";

    pass();
    EXPECT_EQ (running(), "a");

    // Passes follow the injected monotonic clock and nothing else.
    clockMs = clockMs + 999.0;
    manager->runCycle();
    EXPECT_EQ (running(), "a");
    clockMs = clockMs + 1.0;
    manager->runCycle();
    EXPECT_EQ (running(), "a,b");

    pass();
    EXPECT_EQ (running(), "a,b,c");
    // Two more passes with d and e waiting show that the cap holds.
    pass();
    pass();
    EXPECT_EQ (running(), "a,b,c") << "never above max_concurrent_downloads";
    EXPECT_EQ (list(), "a,b,c,d,e");
}

// Only a running download can be stopped: a pass with none running does not
// hand the whole list to the stop rules (with a long list, every idle
// second would pay for it).
TEST_F (ManagerTest, APassWithNothingRunningOnlyLooksForAStart)
{
    // One slot for two downloads, so after the first pass there is one running and one waiting.
    setSetting ("max_concurrent_downloads", "1");
    addStalled ("a");
    addStalled ("b");

    int before = manager->getFullWalkCount();
    // Nothing runs yet, so only the start rule walks the list: one walk.
    pass();
    EXPECT_EQ (manager->getFullWalkCount() - before, 1) << "the start rule only";
    EXPECT_EQ (running(), "a");

    before = manager->getFullWalkCount();
    pass();
    EXPECT_EQ (manager->getFullWalkCount() - before, 3) << "one running: both stop rules, then the start rule";
    EXPECT_EQ (running(), "a");
}

// The footer asks for the total speed four times a second: with a long list
// and little running, only the running downloads may be looked at. The
// first one receives a steady trickle, so its speed shows in the total.
TEST_F (ManagerTest, TheTotalSpeedAndTheRunningCountLookOnlyAtRunningDownloads)
{
    // Seed 5 and 64 KiB per second give a steady slow transfer, so the running download has a
    // speed above zero without finishing during the test.
    auto trickle = TestResource::generated ((std::uint64_t) stallSize, 5);
    trickle.bytesPerSecond = 64 * kib;
    server.setResource ("/trickle", trickle);

    setSetting ("max_concurrent_downloads", "1");
    const auto a = add ("a", probedRecord ("/trickle", stallSize, "a"));
    for (auto name : { "b", "c", "d" })
        addStalled (name);

    // zero requires exactly 0.0, moving requires more than 0.0, and any checks nothing.
    enum Speed { zero, moving, any };
    struct Step { const char* name; std::function<void()> change; int running; Speed speed; };
    for (auto& step : std::vector<Step> {
            { "none started", [] {}, 0, zero },
            { "the trickle started", [&] { pass(); }, 1, moving },
            { "it was removed", [&] { manager->removeDownload (a); manager->runCycle(); }, 0, zero },
            { "a stalled one started", [&] { pass(); }, 1, any } })   // its 64 KiB may make a sample or not
    {
        // The removal step runs runCycle without moving the clock: it applies the removal but no
        // pass is due, so b has not yet started.
        step.change();
        // The speed is a mean of samples of a second or more each.
        if (step.speed == moving)
            waitUntil ([this] { return manager->totalSpeed() > 0.0; });

        // runningCount and totalSpeed each look once at every running download, so one running
        // download gives 2 looks and none gives 0.
        const int before = manager->getRunningLookCount();
        EXPECT_EQ (manager->runningCount(), step.running) << step.name;
        const double speed = manager->totalSpeed();
        if (step.speed == zero)
        {
            EXPECT_EQ (speed, 0.0) << step.name;
        }
        else if (step.speed == moving)
        {
            EXPECT_GT (speed, 0.0) << step.name;
        }
        EXPECT_EQ (manager->getRunningLookCount() - before, 2 * step.running) << step.name;
    }
    // b is the first stalled download and starts in the last step, once a is gone.
    EXPECT_EQ (running(), "b");
}

// Nothing finished, failed or paused can start: once a pass found only such
// downloads, the next ones look at the list again only after a change.
TEST_F (ManagerTest, PassesOverDownloadsThatCannotStartLookAgainOnlyAfterAChange)
{
    const auto a = addStalled ("a");
    // With a paused, no download can start, so the first pass walks the list and finds nothing.
    manager->pauseDownload (a);

    struct Step { const char* name; std::function<void()> change; int walks; const char* running; };
    for (auto& step : std::vector<Step> {
            { "first pass", [] {}, 1, "" },
            { "nothing changed", [] {}, 0, "" },
            { "still nothing", [] {}, 0, "" },
            { "resumed", [&] { manager->resumeDownload (a); }, 1, "a" } })
    {
        // The change comes before the pass, so the walk counted is the one that reacts to it.
        step.change();
        const int before = manager->getFullWalkCount();
        pass();
        EXPECT_EQ (manager->getFullWalkCount() - before, step.walks) << step.name;
        EXPECT_EQ (running(), step.running) << step.name;
    }
}

TEST_F (ManagerTest, AWaitingDownloadMovedToTheTopPreemptsTheLastRunningOne)
{
    setSetting ("max_concurrent_downloads", "3");
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    const auto c = addStalled ("c");
    const auto d = addStalled ("d");

    // Three passes start a, b and c; the fourth leaves d waiting at the cap.
    for (int i = 0; i < 4; ++i)
        pass();
    ASSERT_EQ (running(), "a,b,c");
    ASSERT_TRUE (stalled ({ a, b, c }));

    // Taken before the move, since the stop line names c's current run.
    const auto logOfC = logIdOf (c);
    // moveDownloadToTop returns the new position, 0 for the top.
    EXPECT_EQ (manager->moveDownloadToTop (d), 0);
    pass();

    EXPECT_EQ (running(), "d,a,b") << "one stop and one start in the same pass";
    EXPECT_EQ (countLines ("(Too many or higher waiting)"), 1);
    EXPECT_TRUE (logger.contains ("Stopping download " + logOfC + " (Too many or higher waiting)"));
    // A preempted download goes back to waiting, not to paused, so it can start again later.
    EXPECT_EQ (stateOf (c), stateWaiting);
    EXPECT_EQ (stateOf (a), stateDownloading);

    // The stopped run is reported as it ended: while its thread still ran.
    ASSERT_TRUE (deliveredFinished (1));
    EXPECT_EQ (recorder.finished[0].info.id, c);
    // The report carries the state it had when its run ended, so it reads downloading rather than
    // waiting.
    EXPECT_EQ (recorder.finished[0].state, stateDownloading);
}

TEST_F (ManagerTest, LoweringTheMaximumStopsTheLowestRunningInOnePass)
{
    setSetting ("max_concurrent_downloads", "3");
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    const auto c = addStalled ("c");
    for (int i = 0; i < 3; ++i)
        pass();
    ASSERT_EQ (running(), "a,b,c");
    ASSERT_TRUE (stalled ({ a, b, c }));

    const auto logOfB = logIdOf (b), logOfC = logIdOf (c);
    // Going from three to one leaves two over the cap, and both must go in the next pass.
    setSetting ("max_concurrent_downloads", "1");
    pass();

    EXPECT_EQ (running(), "a");
    EXPECT_EQ (countLines ("(Too many or higher waiting)"), 2);
    const int stopC = lineIndex ("Stopping download " + logOfC + " (Too many or higher waiting)");
    const int stopB = lineIndex ("Stopping download " + logOfB + " (Too many or higher waiting)");
    EXPECT_GE (stopC, 0);
    // c is below b in the list, so its stop is logged first.
    EXPECT_GT (stopB, stopC) << "the lowest in the list goes first";

    // A further pass starts nothing, since the one slot is taken by a.
    pass();
    EXPECT_EQ (running(), "a");
}

TEST_F (ManagerTest, BlockedDownloadsStopAndShowWhyWhileOthersTakeTheirPlace)
{
    setSetting ("max_concurrent_downloads", "2");
    // Queue 1 is the main queue, so a new queue gets a higher id.
    const int q = manager->addQueue (queueNamed ("Q"));
    ASSERT_GT (q, 1);

    const auto x = addStalled ("x", q);
    const auto y = addStalled ("y", q);
    const auto z = addStalled ("z");

    // Takes a copy of the queue's record, changes its schedule and writes it back through
    // updateQueue.
    auto setQueueSchedule = [&] (const juce::String& text)
    {
        auto record = *manager->findQueue (q);
        record.schedule = text;
        EXPECT_TRUE (manager->updateQueue (record));
    };

    struct Case
    {
        const char* what;
        std::function<void()> block, unblock;
        std::vector<juce::String> stopped;
        int state;
    };

    // Each case lists how to block and unblock, which downloads the block must stop and the state
    // those downloads must then show.
    const std::vector<Case> cases {
        { "paused",         [&] { manager->pauseDownload (y); },                        [&] { manager->resumeDownload (y); },          { y },    statePaused },
        { "queue paused",   [&] { manager->pauseQueue (q); },                           [&] { manager->resumeQueue (q); },             { x, y }, stateQueuePaused },
        { "own schedule",   [&] { manager->setDownloadSchedule (x, blockingSchedule); }, [&] { manager->setDownloadSchedule (x, {}); }, { x },    stateScheduled },
        { "queue schedule", [&] { setQueueSchedule (blockingSchedule); },               [&] { setQueueSchedule ({}); },                { x, y }, stateQueueScheduled },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Both of the queue run, z waits below them.
        for (int i = 0; i < 5 && running() != "x,y"; ++i)
            pass();
        ASSERT_EQ (running(), "x,y");
        ASSERT_TRUE (stalled ({ x, y }));

        std::map<juce::String, juce::String> logIds;
        for (auto& id : c.stopped)
            logIds[id] = logIdOf (id);

        // Counts from before the block, so each case checks only the lines and reports it caused.
        const int linesBefore = logger.getLines().size();
        const auto reportsBefore = recorder.finished.size();
        c.block();
        pass();

        EXPECT_EQ (countLines ("(Should be stopped)", linesBefore), (int) c.stopped.size());
        for (auto& id : c.stopped)
        {
            EXPECT_TRUE (logger.contains ("Stopping download " + logIds[id] + " (Should be stopped)")) << nameOf (id);
            EXPECT_EQ (stateOf (id), c.state) << nameOf (id);
        }
        EXPECT_EQ (stateOf (z), stateDownloading) << "the freed place goes to z in the same pass";

        // Each stopped run is reported while its thread still ran.
        ASSERT_TRUE (waitUntil ([&]
        {
            size_t reported = 0;
            for (size_t i = reportsBefore; i < recorder.finished.size(); ++i)
                reported += (size_t) std::count (c.stopped.begin(), c.stopped.end(), recorder.finished[i].info.id);
            return reported == c.stopped.size();
        }, 5000));

        // One more pass checks that a blocked download is not started again.
        pass();
        for (auto& id : c.stopped)
            EXPECT_EQ (stateOf (id), c.state) << nameOf (id) << " must stay stopped";

        c.unblock();
    }

    // Unblocked, the higher ones displace z again.
    for (int i = 0; i < 5 && running() != "x,y"; ++i)
        pass();
    EXPECT_EQ (running(), "x,y");
    EXPECT_EQ (stateOf (z), stateWaiting);
    EXPECT_EQ (recorder.queueChanges, 2);

    // Each stop line must have its own finished report, and every report reads downloading, the
    // state at the end of its run.
    ASSERT_TRUE (deliveredFinished ((size_t) countLines ("Stopping download ")));
    for (auto& s : recorder.finished)
        EXPECT_EQ (s.state, stateDownloading) << nameOf (s.info.id);
}

TEST_F (ManagerTest, LoadingFollowsTheStoredOrderAndPutsUnknownQueuesIntoQueue1)
{
    // Inserted straight into storage, so the new manager meets the queue only when it loads.
    const int q = storage->insertQueue (queueNamed ("Kept"));
    ASSERT_GT (q, 1);

    std::vector<DownloadInfo> records;
    for (auto name : { "a", "b", "c", "d", "e" })
    {
        records.push_back (stalledRecord (name));
        names[records.back().id] = name;
    }
    // d is put in the kept queue and e in queue 77, which does not exist.
    records[3].queueId = q;
    records[4].queueId = 77;   // no such queue
    // The test expects 0 from updateDownloads once all five rows are written.
    ASSERT_EQ (storage->updateDownloads (records), 0);

    const auto& a = records[0].id;
    const auto& b = records[1].id;
    const auto& c = records[2].id;
    // The stored order holds c, an id that is no record's, a, c again, an empty token and b; d and
    // e are not listed.
    setSetting ("download_order", c + ",0123456789abcdef0123456789abcdef," + a + "," + c + ",," + b);

    // Reopening makes a new manager load the records and the order from storage.
    closeManager();
    openManager();

    const auto loaded = list();
    // The first mention counts, unknown ids are skipped, the unlisted follow.
    EXPECT_TRUE (loaded == "c,a,b,d,e" || loaded == "c,a,b,e,d") << loaded;
    EXPECT_EQ (infoOf (records[3].id).queueId, q);
    EXPECT_EQ (infoOf (records[4].id).queueId, QueueInfo::mainQueueId);
}

TEST_F (ManagerTest, QueueNamesAreCutTo255Characters)
{
    const auto longName = juce::String::repeatedString ("n", 1000);
    const auto cut = juce::String::repeatedString ("n", 255);

    // Stored by an older version: cut when loaded.
    const int old = storage->insertQueue (queueNamed (longName));
    // Given to add and update: cut before it is stored.
    const int added = manager->addQueue (queueNamed (longName + "x"));
    const int updated = manager->addQueue (queueNamed ("short"));
    auto record = *manager->findQueue (updated);
    record.name = longName;
    ASSERT_TRUE (manager->updateQueue (record));

    // A name of exactly 255 characters is at the limit and must stay whole.
    const auto exact = juce::String::repeatedString ("e", 255);
    const int kept = manager->addQueue (queueNamed (exact));

    closeManager();
    openManager();

    struct Case { const char* what; int id; juce::String name; };
    for (auto& c : { Case { "old row", old, cut }, Case { "added", added, cut },
                     Case { "updated", updated, cut }, Case { "255 kept", kept, exact } })
        EXPECT_EQ (manager->findQueue (c.id)->name, c.name) << c.what;

    // The stored rows of the added and updated queues must hold the cut name too, not only the
    // manager's copies.
    std::vector<QueueInfo> rows;
    ASSERT_TRUE (storage->getAllQueues (rows).wasOk());
    for (auto& q : rows)
    {
        if (q.id == added || q.id == updated)
        {
            EXPECT_EQ (q.name, cut) << q.id;
        }
    }
}

TEST_F (ManagerTest, DeletingAQueueMovesItsDownloadsToQueue1)
{
    const int q2 = manager->addQueue (queueNamed ("Two"));
    const int q3 = manager->addQueue (queueNamed ("Three"));
    const auto x = add ("x", stalledRecord ("x", q2));
    const auto y = add ("y", stalledRecord ("y", q3));

    // Neither call may delete anything: one names the main queue, the other a queue that does not
    // exist.
    manager->deleteQueue (QueueInfo::mainQueueId);
    manager->deleteQueue (12345);
    EXPECT_EQ (manager->getQueues().size(), 3u) << "queue 1 and unknown ids are left alone";

    manager->deleteQueue (q2);
    EXPECT_FALSE (manager->findQueue (q2).has_value());
    EXPECT_EQ (manager->getQueues().size(), 2u);
    EXPECT_EQ (infoOf (x).queueId, QueueInfo::mainQueueId);
    // The move to queue 1 is also written to the stored row, so a restart sees it.
    EXPECT_EQ (row (x)->queueId, QueueInfo::mainQueueId);
    EXPECT_EQ (infoOf (y).queueId, q3);

    // And so it stays after a restart.
    closeManager();
    openManager();
    EXPECT_FALSE (manager->findQueue (q2).has_value());
    EXPECT_TRUE (manager->findQueue (q3).has_value());
    EXPECT_EQ (infoOf (x).queueId, QueueInfo::mainQueueId);
}

TEST_F (ManagerTest, ATransferGoesOnAfterItsQueueIsDeleted)
{
    const std::uint64_t size = 2 * mib;
    server.setResource ("/q.bin", TestResource::generated (size, 21));
    // A 1 MiB/s limit keeps the 2 MiB transfer going for about two seconds, long enough to delete
    // the queue while chunks are running.
    const int q = manager->addQueue (queueNamed ("Slow", (int) (1 * mib)));

    const auto id = add ("q", probedRecord ("/q.bin", (juce::int64) size, "q", q));

    pass();
    ASSERT_EQ (running(), "q");
    ASSERT_TRUE (waitUntil ([&] { return infoOf (id).getDownloadedBytes() > 0; }));

    // The running chunks throttle through the queue's limiter, which the
    // deletion must not free under them.
    manager->deleteQueue (q);
    EXPECT_EQ (infoOf (id).queueId, QueueInfo::mainQueueId);
    EXPECT_EQ (stateOf (id), stateDownloading);

    // Allows fifteen seconds for the transfer to finish after the deletion.
    ASSERT_TRUE (waitUntil ([&] { return ! isRunning (id); }, 15000));
    const auto info = infoOf (id);
    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (stateOf (id), stateFinished);
    EXPECT_EQ (juce::File (info.destination).getSize(), (juce::int64) size);
    // The tests take -1 from firstMismatch to mean no byte differs from the content generated with
    // seed 21.
    EXPECT_EQ (qortest::firstMismatch (juce::File (info.destination), 21, 0, size), -1);
}

TEST_F (ManagerTest, AnotherConnectionsLongWriteStallsNeitherTransfersNorStates)
{
    // 64 MiB at 1 MiB per second cannot finish during the test, so the transfer is still running
    // when the write is held up.
    const std::uint64_t size = 64 * mib;
    auto slow = TestResource::generated (size, 41);
    slow.bytesPerSecond = 1 * mib;
    server.setResource ("/slow.bin", slow);

    const auto id = add ("slow", probedRecord ("/slow.bin", (juce::int64) size, "slow"));
    const int other = manager->addQueue (queueNamed ("Other"));

    auto bytes = [&]
    {
        for (auto& s : manager->getAllDownloadStates())
            if (s.info.id == id)
                return s.info.getDownloadedBytes();
        return (juce::int64) -1;
    };

    pass();
    ASSERT_TRUE (waitUntil ([&] { return bytes() > 0; }));

    // Another connection holds a write transaction for 2 s; a setting write
    // and a queue command of ours wait for it inside Storage, holding
    // Storage's lock and the queues' write lock all the while.
    DatabaseConnection holder (storage->getDatabaseFile());
    holder.execute ("BEGIN IMMEDIATE");
    juce::WaitableEvent release;
    // Commits after two seconds, or sooner once release is signalled.
    std::thread holding ([&] { release.wait (2000); holder.execute ("COMMIT"); });

    std::atomic<int> writersEntered { 0 };
    std::atomic<bool> writerDone { false };
    std::thread writer ([&]
    {
        ++writersEntered;
        setSetting ("window_state", "written behind the other connection");
        writerDone = true;
    });
    std::thread queueWriter ([&]
    {
        ++writersEntered;
        manager->pauseQueue (other);
        writerDone = true;
    });
    // Waits until both threads have started; their writes then block behind the held transaction.
    while (writersEntered < 2)
        std::this_thread::yield();

    // The transfer reads settings on every pass of its loop: it must go on
    // and its state must be answered before the blocked write gets through.
    juce::int64 last = bytes();
    int advances = 0;
    // Counts three distinct increases in the stored progress, sampled every 20 ms, while neither
    // write has got through.
    while (advances < 3 && ! writerDone)
    {
        const auto now = bytes();
        if (now > last && ! writerDone)
            ++advances;
        last = now;
        juce::Thread::sleep (20);
    }
    // Fails only if a blocked write completed before the three increases were seen.
    const bool answeredInTheWindow = ! writerDone;

    release.signal();
    holding.join();
    writer.join();
    queueWriter.join();

    EXPECT_EQ (advances, 3);
    EXPECT_TRUE (answeredInTheWindow) << "progress or states waited for the blocked write";
    // Once the commit is done, both blocked writes must have gone through.
    EXPECT_EQ (getSetting ("window_state"), juce::String ("written behind the other connection"));
    EXPECT_TRUE (manager->isQueuePaused (other));
    EXPECT_EQ (stateOf (id), stateDownloading);
}

TEST_F (ManagerTest, ShutdownStopsEveryDownloadThenSavesEveryRecord)
{
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    auto pausedRecord = stalledRecord ("p");
    // A paused record does not run, so the shutdown must save it without a stop line.
    pausedRecord.paused = true;
    const auto p = add ("p", pausedRecord);

    pass();
    pass();
    ASSERT_EQ (running(), "a,b");
    ASSERT_TRUE (stalled ({ a, b }));
    const auto logOfA = logIdOf (a), logOfB = logIdOf (b);

    // Stops the running downloads and saves every record before logging that the manager is
    // shutting down.
    manager->shutDownDownloads();

    EXPECT_EQ (running(), "");
    const int stopA = lineIndex ("Stopping download " + logOfA + " (Shutting down)");
    const int stopB = lineIndex ("Stopping download " + logOfB + " (Shutting down)");
    const int end = lineIndex ("Manager shutting down");
    EXPECT_GE (stopA, 0);
    EXPECT_GE (stopB, 0);
    EXPECT_GT (end, std::max (stopA, stopB));
    EXPECT_EQ (countLines ("(Shutting down)"), 2) << "only running downloads are stopped";

    for (auto& id : { a, b, p })
    {
        const auto stored = row (id);
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (stored->chunks, infoOf (id).chunks) << nameOf (id);
    }
    // a had its 65536 bytes synced before the shutdown, so the saved row holds them.
    EXPECT_EQ (row (a)->getDownloadedBytes(), stallAt);
    EXPECT_TRUE (row (p)->paused);

    // Only a and b ran, so two reports arrive, each with the state its run had when it ended.
    ASSERT_TRUE (deliveredFinished (2));
    for (auto& s : recorder.finished)
        EXPECT_EQ (s.state, stateDownloading) << nameOf (s.info.id);
}

TEST_F (ManagerTest, ShuttingDownTheInstanceStopsAndStoresItsDownloadsAndKeepsIt)
{
    // As at the display's end: the thread runs, and nothing deletes the
    // instance before the process ends.
    openInstance();
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    // Starts the manager's own thread, which makes passes on the real clock, hence the longer
    // wait.
    manager->start();
    ASSERT_TRUE (waitUntil ([&] { return running() == "a,b"; }, 20000)) << running();
    ASSERT_TRUE (stalled ({ a, b }));

    Manager::shutDownInstance();

    // Still there with its downloads: whatever runs on until the process
    // ends may ask it. (Asked through getInstance: a deleted one would leave
    // the test's pointer dangling.)
    auto& after = Manager::getInstance();
    // The same object must come back, so the test's raw pointer is still valid.
    EXPECT_EQ (&after, manager);
    ASSERT_EQ (after.getAllDownloadStates().size(), 2u) << "a new instance";

    EXPECT_EQ (running(), "");
    EXPECT_EQ (countLines ("(Shutting down)"), 2);
    EXPECT_TRUE (logger.contains ("Manager shutting down"));

    std::vector<DownloadInfo> stored;
    ASSERT_TRUE (Storage::getInstance().getAllDownloads (stored).wasOk());
    ASSERT_EQ (stored.size(), 2u);
    for (auto& r : stored)
    {
        // Each stored row holds the 65536 bytes its run had synced.
        EXPECT_EQ (r.getDownloadedBytes(), stallAt) << nameOf (r.id);
        EXPECT_EQ (r.chunks, infoOf (r.id).chunks) << nameOf (r.id);
    }

    // The second shutdown finds nothing running, so no new stop lines appear and the list stays.
    Manager::shutDownInstance();
    EXPECT_EQ (countLines ("(Shutting down)"), 2) << "a second shutdown finds nothing to stop";
    EXPECT_EQ (list(), "a,b");
}

TEST_F (ManagerTest, RemovingARunningDownloadStopsItAndLeavesItsFile)
{
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    pass();
    ASSERT_EQ (running(), "a");
    ASSERT_TRUE (stalled ({ a }));
    const auto logOfA = logIdOf (a);
    const juce::File file (infoOf (a).destination);

    // Called twice to show that a repeated removal is applied once.
    manager->removeDownload (a);
    manager->removeDownload (a);
    // A removal is applied by the next cycle, so a is still listed.
    EXPECT_EQ (list(), "a,b");
    manager->runCycle();

    EXPECT_EQ (countLines ("Stopping download " + logOfA + " (Deleted)"), 1);
    EXPECT_EQ (list(), "b");
    EXPECT_FALSE (row (a).has_value());
    EXPECT_TRUE (row (b).has_value());
    // The stored order now holds only b's id.
    EXPECT_EQ (getSetting ("download_order"), b);
    EXPECT_TRUE (file.existsAsFile()) << "the file on disk is not touched";

    ASSERT_TRUE (deliveredFinished (1));
    EXPECT_EQ (recorder.finished[0].info.id, a);
    EXPECT_EQ (recorder.finished[0].state, stateDownloading);
}

TEST_F (ManagerTest, PauseStopAndQuitTakeNoMoreThanTheQueueLimitAllows)
{
    // A queue limited to 128 KiB/s while the loopback server fills the
    // sockets at full speed: what a stop writes must stay within one 128 KiB
    // block per connection, and one more for the command's own time, not
    // what the sockets hold.
    constexpr int limit = 128 * (int) kib, connections = 2;
    constexpr juce::int64 block = 128 * (juce::int64) kib;
    const std::uint64_t size = 24 * mib;
    server.setResource ("/limited.bin", TestResource::generated (size, 31));
    // Two connections per download, so the bound on a stop is (2 + 1) * 128 KiB = 393216 bytes.
    setSettingInt ("max_connections_per_download", connections);

    struct Case
    {
        const char* path;
        std::function<void (const juce::String& id, int queueId)> stop, resume;
    };
    // Each case stops the download a different way and resumes it; quit reopens the manager, which
    // loads the stored record, and the next pass starts it.
    const Case cases[] = {
        { "pause",
          [this] (const juce::String& id, int) { manager->pauseDownload (id); pass(); },
          [this] (const juce::String& id, int) { manager->resumeDownload (id); } },
        { "stop queue",
          [this] (const juce::String&, int q) { manager->pauseQueue (q); pass(); },
          [this] (const juce::String&, int q) { manager->resumeQueue (q); } },
        { "quit",   // what was stored is all the next start has
          [this] (const juce::String&, int) { closeManager(); openManager(); },
          [] (const juce::String&, int) {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        server.clearLog();
        // A new limited queue per case, so no case inherits another's queue or its state.
        const int q = manager->addQueue (queueNamed (juce::String ("Limited ") + c.path, limit));
        const auto id = add (c.path, probedRecord ("/limited.bin", (juce::int64) size, c.path, q));

        pass();
        ASSERT_TRUE (isRunning (id));
        // Far more is waiting in the sockets than the limit lets through.
        ASSERT_TRUE (waitUntil ([&] { return infoOf (id).getDownloadedBytes() > 0 && server.getBytesSent() >= 1 * mib; }));

        // Progress and log length are taken just before the stop, so only what the stop let
        // through is measured.
        const auto before = infoOf (id).getDownloadedBytes();
        const int firstLine = logger.getLines().size();
        c.stop (id, q);
        ASSERT_TRUE (waitUntil ([&] { return ! isRunning (id); }));

        const auto stopped = infoOf (id);
        // What arrives after the stop is bounded by the limiter, not by the megabyte already
        // waiting in the sockets.
        EXPECT_LE (stopped.getDownloadedBytes() - before, (connections + 1) * block);
        EXPECT_EQ (stopped.error, 0);
        EXPECT_EQ (countLines ("failed", firstLine), 0) << "a stop is no failure";
        // The stop is logged once as a plain stop, with no line containing "failed".
        EXPECT_EQ (countLines ("Stopped downloading", firstLine), 1);

        // Resumed at full speed from what was saved, the file is whole.
        QueueInfo unlimited = *manager->findQueue (q);
        unlimited.maxDownloadRate = -1;
        ASSERT_TRUE (manager->updateQueue (unlimited));
        c.resume (id, q);
        pass();
        // Waits up to thirty seconds for the whole file or an error, so a failing case ends early.
        ASSERT_TRUE (waitUntil ([&] { return infoOf (id).getDownloadedBytes() == (juce::int64) size || infoOf (id).error != 0; }, 30000));
        ASSERT_TRUE (waitUntil ([&] { return ! isRunning (id); }));
        EXPECT_EQ (infoOf (id).error, 0);
        EXPECT_EQ (qortest::firstMismatch (juce::File (infoOf (id).destination), 31, 0, size), -1);
    }
}

TEST_F (ManagerTest, RunningDownloadsAreSavedOnceAMinuteOfTheClockHasPassed)
{
    const auto a = addStalled ("a");
    pass();
    ASSERT_EQ (running(), "a");
    ASSERT_TRUE (stalled ({ a }));
    ASSERT_TRUE (synced (a));
    // The first save happened when the run began, before any bytes had arrived.
    EXPECT_EQ (row (a)->getDownloadedBytes(), 0) << "saved when the run began";

    // 59999 ms is short of a minute since clock 0, so no save is made.
    clockMs = 59999.0;
    manager->runCycle();
    EXPECT_EQ (row (a)->getDownloadedBytes(), 0);

    // At 61000 ms a full minute has passed even counted from the start of the run at 1000 ms.
    clockMs = 61000.0;
    manager->runCycle();
    EXPECT_EQ (row (a)->getDownloadedBytes(), stallAt);
    EXPECT_EQ (running(), "a");
}

TEST_F (ManagerTest, MovesReturnTheNewPositionAndWriteTheOrderOnlyWhenItChanges)
{
    // All are paused, so moves never interact with starts or stops.
    for (auto name : { "a", "b", "c" })
    {
        auto r = stalledRecord (name);
        r.paused = true;
        add (name, r);
    }
    // Reverses the names map, so a case can name its download by letter.
    const auto ids = [this]
    {
        std::map<std::string, juce::String> byName;
        for (auto& [id, name] : names)
            byName[name.toStdString()] = id;
        return byName;
    }();

    struct Case { const char* op; const char* who; int result; const char* order; bool writes; };
    // For an unknown id "?" the expected result is 0 for up and top and 2 for down and bottom,
    // with the order unchanged. From "a,b,c": a down gives "b,a,c", c to the top gives "c,b,a", c
    // to the bottom gives "b,a,c" again, and c up gives "b,c,a".
    const Case cases[] {
        { "up",     "a",  0, "a,b,c", false },
        { "down",   "c",  2, "a,b,c", false },
        { "up",     "?",  0, "a,b,c", false },
        { "down",   "?",  2, "a,b,c", false },
        { "top",    "?",  0, "a,b,c", false },
        { "bottom", "?",  2, "a,b,c", false },
        { "top",    "a",  0, "a,b,c", false },
        { "down",   "a",  1, "b,a,c", true },
        { "top",    "c",  0, "c,b,a", true },
        { "bottom", "c",  2, "b,a,c", true },
        { "up",     "c",  1, "b,c,a", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.op) + " " + c.who);
        // A marker value is stored before each case, so a write of the order shows as its
        // replacement.
        setSetting ("download_order", "untouched");

        const auto found = ids.find (c.who);
        // An id that no download has, used for "?".
        const auto id = found != ids.end() ? found->second : juce::String ("ffffffffffffffffffffffffffffffff");
        const std::string op = c.op;
        const int result = op == "up"   ? manager->moveDownloadUp (id)
                         : op == "down" ? manager->moveDownloadDown (id)
                         : op == "top"  ? manager->moveDownloadToTop (id)
                                        : manager->moveDownloadToBottom (id);

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (list(), c.order);

        if (c.writes)
        {
            juce::StringArray stored;
            // The stored ids are turned back into names so they compare with the expected order.
            for (auto& token : juce::StringArray::fromTokens (getSetting ("download_order"), ",", {}))
                stored.add (nameOf (token));
            EXPECT_EQ (stored.joinIntoString (",").toStdString(), c.order);
        }
        else
        {
            EXPECT_EQ (getSetting ("download_order"), juce::String ("untouched"));
        }
    }
}

TEST_F (ManagerTest, QueueCommandsFallBackToQueue1AndNameQueuesUniquely)
{
    // The languages are registered so that the main queue's display name resolves; they are
    // deleted at the end of the test.
    LanguageRegistry::getInstance().registerLanguages();

    const int q = manager->addQueue (queueNamed ("Queue # 1"));
    manager->addQueue (queueNamed ("Queue # 3"));
    // With numbers 1 and 3 taken, the lowest free number is 2.
    EXPECT_EQ (manager->uniqueQueueName (-1), juce::String ("Queue # 2"));
    EXPECT_EQ (manager->uniqueQueueName (q), juce::String ("Queue # 1")) << "its own name does not count";
    EXPECT_EQ (manager->uniqueQueueName (QueueInfo::mainQueueId), juce::String ("Main Download Queue"));
    EXPECT_EQ (Manager::queueDisplayName (*manager->findQueue (QueueInfo::mainQueueId)), juce::String ("Main Download Queue"));

    const auto id = addStalled ("a");
    struct Case { int asked, expected; };
    // Valid queue ids alternate with invalid ones (0, -5 and 999), so each fallback to queue 1 is
    // a real change from q.
    for (auto c : { Case { q, q }, Case { 0, 1 }, Case { q, q }, Case { -5, 1 }, Case { q, q }, Case { 999, 1 } })
    {
        manager->setDownloadQueue (id, c.asked);
        EXPECT_EQ (infoOf (id).queueId, c.expected) << c.asked;
        EXPECT_EQ (row (id)->queueId, c.expected) << c.asked;
    }

    EXPECT_FALSE (manager->findQueue (999).has_value());
    EXPECT_FALSE (manager->isQueuePaused (999));
    EXPECT_FALSE (manager->anyQueuePaused());
    // Pausing every queue leaves none running, and the pauses are written to storage.
    manager->pauseAllQueues();
    EXPECT_FALSE (manager->anyQueueRunning());

    // The pauses were written: a new manager loads them.
    closeManager();
    openManager();
    EXPECT_TRUE (manager->isQueuePaused (q));
    EXPECT_TRUE (manager->isQueuePaused (QueueInfo::mainQueueId));
    manager->resumeQueue (q);
    EXPECT_TRUE (manager->anyQueueRunning());
    // q runs again and queue 1 is still paused, so both answers are true.
    EXPECT_TRUE (manager->anyQueuePaused());

    LanguageRegistry::deleteInstance();
}

TEST_F (ManagerTest, CommandsOnStoppedDownloads)
{
    // updateDownload: a schedule that is switched off is stored empty.
    const auto a = addStalled ("a");
    // Takes the manager's current copy, changes only the schedule and referer, and writes it back.
    auto edited = infoOf (a);
    edited.schedule = disabledSchedule;
    edited.referer = "https://example.org/page";
    manager->updateDownload (edited);
    EXPECT_EQ (infoOf (a).schedule, juce::String());
    EXPECT_EQ (row (a)->schedule, juce::String());
    EXPECT_EQ (row (a)->referer, juce::String ("https://example.org/page"));

    edited.schedule = blockingSchedule;
    manager->updateDownload (edited);
    EXPECT_EQ (row (a)->schedule, blockingSchedule);
    EXPECT_EQ (stateOf (a), stateScheduled);

    // An id that no download has; the test expects nothing to be written for it.
    edited.id = "ffffffffffffffffffffffffffffffff";
    manager->updateDownload (edited);
    EXPECT_EQ (rows().size(), 1u) << "an unknown id writes nothing";

    // A finished download cannot be paused; it is still saved.
    auto done = stalledRecord ("done");
    // One chunk holding the whole length marks every byte as downloaded, so the download reads as
    // finished.
    done.chunks = { stallSize };
    const auto f = add ("done", done);
    ASSERT_EQ (stateOf (f), stateFinished);
    manager->pauseDownload (f);
    EXPECT_FALSE (infoOf (f).paused);
    EXPECT_EQ (stateOf (f), stateFinished);

    // Pausing one without ranges throws its progress and partial file away.
    const auto partialFile = temp.file ("plain.bin");
    ASSERT_TRUE (partialFile.replaceWithText ("partial"));
    auto plain = stalledRecord ("plain");
    plain.canResume = false;
    // Without ranges the whole length is one chunk, and the 7 bytes below stand for partial
    // progress.
    plain.chunkSize = plain.length;
    plain.chunks = { 7 };
    const auto n = add ("plain", plain);
    manager->pauseDownload (n);
    EXPECT_TRUE (infoOf (n).paused);
    EXPECT_EQ (infoOf (n).getDownloadedBytes(), 0);
    EXPECT_TRUE (infoOf (n).needsInfo);
    EXPECT_FALSE (partialFile.exists());
    EXPECT_TRUE (row (n)->paused);
    EXPECT_EQ (stateOf (n), statePaused);

    // A failed download is tried again once its error is cleared.
    auto failed = stalledRecord ("failed");
    // A stored HTTP failure with status 503, so the download shows as failed and does not start.
    failed.error = httpError;
    failed.httpErrorCode = 503;
    const auto e = add ("failed", failed);
    pass();
    // a is blocked by its schedule, done is finished, plain is paused and failed has an error.
    EXPECT_EQ (running(), "") << "a blocked, finished, paused and failed one do not start";
    EXPECT_EQ (stateOf (e), stateFailed);
    // Retrying clears the error and the status code in the stored row too.
    manager->retryDownload (e);
    EXPECT_EQ (row (e)->error, 0);
    EXPECT_EQ (row (e)->httpErrorCode, 0);
    pass();
    EXPECT_EQ (running(), "failed");
    manager->resumeDownload (n);
    EXPECT_FALSE (row (n)->paused);

    // Removing the completed ones leaves the rest.
    manager->removeCompletedDownloads();
    // Like a removal, this is applied by the next cycle.
    EXPECT_EQ (list(), "a,done,plain,failed") << "removed by the next cycle, not at once";
    manager->runCycle();
    EXPECT_EQ (list(), "a,plain,failed");
    EXPECT_FALSE (row (f).has_value());
    EXPECT_EQ (running(), "failed");
}

TEST_F (ManagerTest, UpdateWhileRunningKeepsTheTransfersOwnFieldsAndANewLinkRestarts)
{
    const auto a = addStalled ("a");
    const auto asAdded = infoOf (a);
    pass();
    ASSERT_EQ (running(), "a");
    ASSERT_TRUE (stalled ({ a }));
    ASSERT_TRUE (synced (a));
    const auto live = infoOf (a);

    // A copy taken before the transfer began (as a dialog holds one), with
    // the user's edits and with progress fields that no longer hold.
    auto edited = asAdded;
    edited.referer = "https://example.org/page";
    edited.username = "u";
    edited.password = "p";
    edited.maxDownloadRate = 5000;
    // Progress fields that no longer hold, which the update must not copy over the running
    // transfer's own.
    edited.length = 7;
    edited.chunkSize = 7;
    edited.chunks = {};
    edited.canResume = false;
    manager->updateDownload (edited);

    auto now = infoOf (a);
    EXPECT_EQ (now.referer, juce::String ("https://example.org/page"));
    EXPECT_EQ (now.username, juce::String ("u"));
    EXPECT_EQ (now.maxDownloadRate, 5000);
    // length, chunkSize, chunks, canResume and destination keep the live values, while referer,
    // credentials and rate take the edits.
    EXPECT_EQ (now.length, live.length);
    EXPECT_EQ (now.chunkSize, live.chunkSize);
    EXPECT_EQ (now.chunks, live.chunks);
    EXPECT_TRUE (now.canResume);
    EXPECT_EQ (now.destination, live.destination);
    EXPECT_EQ (row (a)->chunks, live.chunks);

    pass();
    EXPECT_EQ (running(), "a") << "edits alone do not stop it";
    EXPECT_EQ (countLines ("Stopping download"), 0);

    // A new link and destination: the download starts over with them.
    const std::uint64_t size = 300 * kib;
    server.setResource ("/other.bin", TestResource::generated (size, 33));
    const auto newFolder = temp.file ("moved");
    // The rate limit is lifted so the new transfer finishes quickly.
    edited.maxDownloadRate = -1;
    edited.source = server.url ("/other.bin");
    edited.destination = newFolder.getChildFile ("other.bin").getFullPathName();
    const auto logOfA = logIdOf (a);
    manager->updateDownload (edited);

    // The cycle applies the reset: the run is stopped with "(Reset)" and the progress from the old
    // link is dropped.
    manager->runCycle();
    EXPECT_TRUE (logger.contains ("Stopping download " + logOfA + " (Reset)"));
    EXPECT_FALSE (juce::File (live.destination).exists()) << "the partial file of the old link is removed";
    now = infoOf (a);
    EXPECT_EQ (now.source, edited.source);
    EXPECT_TRUE (now.needsInfo);
    EXPECT_EQ (now.getDownloadedBytes(), 0);
    EXPECT_EQ (row (a)->source, edited.source);

    pass();
    // Waits for either end, so a failure shows in the error check below.
    ASSERT_TRUE (waitUntil ([&] { return stateOf (a) == stateFinished || stateOf (a) == stateFailed; }));
    now = infoOf (a);
    EXPECT_EQ (now.error, 0);
    EXPECT_TRUE (juce::File (now.destination).isAChildOf (newFolder));
    EXPECT_EQ (juce::File (now.destination).getSize(), (juce::int64) size);
    EXPECT_EQ (qortest::firstMismatch (juce::File (now.destination), 33, 0, size), -1);
}

TEST_F (ManagerTest, AThousandRemovalsTakeOneCycleAndEachIsRemovedOnce)
{
    std::vector<DownloadInfo> records;
    for (int i = 0; i < 1000; ++i)
    {
        auto r = stalledRecord ("r" + juce::String (i));
        r.paused = true;
        records.push_back (r);
    }
    // Written straight to storage and reopened, so the manager loads all 1000 records.
    ASSERT_EQ (storage->updateDownloads (records), 0);
    closeManager();
    openManager();
    ASSERT_EQ (manager->getAllDownloadStates().size(), 1000u);

    // Repeated and overlapping removals are all queued and applied once each by the next cycle.
    manager->removeAllDownloads();
    manager->removeAllDownloads();
    manager->removeDownload (records[0].id);
    manager->removeCompletedDownloads();
    EXPECT_EQ (manager->getAllDownloadStates().size(), 1000u) << "still listed until the next cycle";

    manager->runCycle();
    EXPECT_TRUE (manager->getAllDownloadStates().empty());
    EXPECT_TRUE (rows().empty());
    // With every record gone, the stored order is empty.
    EXPECT_EQ (getSetting ("download_order"), juce::String());
    EXPECT_FALSE (manager->getDownloadState (records[0].id).has_value());
}

TEST_F (ManagerTest, ABatchOfLinksIsAddedInOrderAndStoredWhole)
{
    std::vector<DownloadInfo> records;
    for (int i = 0; i < 1000; ++i)
    {
        // Odd-numbered records name queue 77, which does not exist, so they must end up in queue
        // 1.
        auto r = stalledRecord ("b" + juce::String (i), i % 2 == 0 ? QueueInfo::mainQueueId : 77);   // 77: no such queue
        r.paused = true;
        records.push_back (r);
    }

    manager->addDownloads (records);
    // An empty batch must change nothing.
    manager->addDownloads ({});

    const auto states = manager->getAllDownloadStates();
    ASSERT_EQ (states.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ (states[i].info.id, records[i].id) << i;
        EXPECT_EQ (states[i].info.queueId, QueueInfo::mainQueueId) << i;
    }

    auto stored = rows();
    ASSERT_EQ (stored.size(), records.size());
    for (auto& r : stored)
        EXPECT_EQ (r.queueId, QueueInfo::mainQueueId) << "the resolved queue is what is stored";

    // They behave as any download: a removal takes them out again.
    manager->removeAllDownloads();
    manager->runCycle();
    EXPECT_TRUE (rows().empty());
}

//==============================================================================
TEST_F (ManagerTest, NoDownloadStartsBeforeTheFirstUpdateCheckHasAnswered)
{
    juce::WaitableEvent asked, answer;
    // The checker signals that it was called, then holds the cycle for up to ten seconds until the
    // test answers.
    manager->setUpdateChecker ([&]
    {
        asked.signal();
        answer.wait (10000);
        return std::unique_ptr<UpdateInfo>();
    });
    addStalled ("a");

    // A cycle with a pass due: the check comes first and holds the cycle.
    clockMs = clockMs + 1000.0;
    // runCycle runs on its own thread, because it stays blocked in the check until answer is
    // signalled.
    std::thread cycle ([this] { manager->runCycle(); });
    const bool wasAsked = asked.wait (10000);
    // Read while the cycle is still blocked in the check, so nothing may be running yet.
    const auto runningWhileAsked = running();

    answer.signal();
    cycle.join();
    ASSERT_TRUE (wasAsked);
    EXPECT_EQ (runningWhileAsked, "");
    EXPECT_EQ (running(), "a") << "the pass of the same cycle starts it";
    // An empty answer is logged as a failure and gives no updateCheckFinished call.
    EXPECT_TRUE (logger.contains ("Unable to get latest version info"));
    EXPECT_TRUE (recorder.updates.empty());
}

TEST_F (ManagerTest, EndToEndFiveDownloadsInTwoQueuesFinishAndTheQueueLimitHolds)
{
    openThreadedManager ([]
    {
        auto u = std::make_unique<UpdateInfo>();
        u->latestVersion = 42;
        return u;
    });
    setSetting ("max_concurrent_downloads", "5");

    // At 2 MiB per second the 15 MiB of the limited queue take at least seven and a half seconds,
    // while the unlimited files finish much sooner.
    constexpr int queueRate = (int) (2 * mib);
    const int q = manager->addQueue (queueNamed ("Limited", queueRate));

    struct File { std::string path; std::uint64_t size, seed; int queue; juce::String id; };
    std::vector<File> files {
        { "/l1.bin", 5 * mib, 101, q, {} },
        { "/l2.bin", 5 * mib, 102, q, {} },
        { "/l3.bin", 5 * mib, 103, q, {} },
        { "/u1.bin", 6 * mib, 201, QueueInfo::mainQueueId, {} },
        { "/u2.bin", 6 * mib, 202, QueueInfo::mainQueueId, {} },
    };

    std::uint64_t limitedTotal = 0;
    for (auto& f : files)
    {
        server.setResource (f.path, TestResource::generated (f.size, f.seed));
        // The destination is the folder: the probe names the file.
        f.id = add (f.path, DownloadInfo::createForUrl (server.url (f.path), temp.getFolder().getFullPathName(), f.queue));
        if (f.queue == q)
            limitedTotal += f.size;
    }

    auto limitedBytes = [&]
    {
        juce::int64 sum = 0;
        for (auto& s : manager->getAllDownloadStates())
            if (s.info.queueId == q)
                sum += s.info.getDownloadedBytes();
        return sum;
    };

    auto allEnded = [&]
    {
        for (auto& s : manager->getAllDownloadStates())
            if (s.state != stateFinished && s.state != stateFailed)
                return false;
        return true;
    };

    manager->start();

    // The queue's bytes on disk, sampled until everything has ended.
    std::vector<std::pair<double, juce::int64>> samples;
    // Samples the queue's bytes about every 50 ms for at most twenty seconds.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (! allEnded() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        samples.emplace_back (juce::Time::getMillisecondCounterHiRes(), limitedBytes());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    ASSERT_TRUE (allEnded());

    for (auto& f : files)
    {
        SCOPED_TRACE (f.path);
        const auto info = infoOf (f.id);
        EXPECT_EQ (info.error, 0);
        EXPECT_EQ (stateOf (f.id), stateFinished);
        EXPECT_EQ (juce::File (info.destination).getFileName(), juce::String (f.path.substr (1)));
        EXPECT_EQ (juce::File (info.destination).getSize(), (juce::int64) f.size);
        EXPECT_EQ (qortest::firstMismatch (juce::File (info.destination), f.seed, 0, f.size), -1);
    }

    // From a second after the queue's first byte, over three seconds.
    const auto first = std::find_if (samples.begin(), samples.end(), [] (auto& s) { return s.second > 0; });
    ASSERT_NE (first, samples.end());
    const auto from = std::find_if (first, samples.end(), [&] (auto& s) { return s.first >= first->first + 1000.0; });
    const auto to = std::find_if (from, samples.end(), [&] (auto& s) { return s.first >= from->first + 3000.0; });
    ASSERT_NE (to, samples.end()) << "the limited queue finished far too fast";
    // The window's end must come before the queue is done, or the measured rate would cover idle
    // time.
    EXPECT_LT (to->second, (juce::int64) limitedTotal) << "the limited queue finished within the window: far too fast";

    // The limit is a ceiling: a busy machine may hold the queue below it
    // (its real-time rate is measured by qor_bench limiter), never above.
    const double rate = (double) (to->second - from->second) / ((to->first - from->first) / 1000.0);
    EXPECT_LT (rate, queueRate * 1.25);

    ASSERT_TRUE (deliveredFinished (files.size()));
    for (auto& s : recorder.finished)
        EXPECT_EQ (s.state, stateFinished) << nameOf (s.info.id);

    EXPECT_TRUE (logger.contains ("Checking for latest version"));
    ASSERT_EQ (recorder.updates.size(), 1u);
    // The one update call carries version 42 and false, since no user asked for it.
    EXPECT_EQ (recorder.updates[0], std::make_pair (42, false));

    closeManager();
    EXPECT_TRUE (logger.contains ("Manager shutting down"));
}

TEST_F (ManagerTest, AFailedUpdateCheckIsPostedWithWhoAskedForIt)
{
    struct Failures  : Manager::Listener
    {
        void updateCheckFailed (bool user) override   { calls.push_back (user); }
        std::vector<bool> calls;
    } failures;

    manager->addListener (&failures);
    manager->setUpdateChecker ([] { return std::unique_ptr<UpdateInfo>(); });

    manager->runCycle();                  // the check pending since construction
    // A check the user asked for, so its failure must be reported with true.
    manager->requestUpdateCheck (true);   // the tray's item
    manager->runCycle();
    manager->runCycle();                  // nothing pending
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Two failed checks, in order: the one pending since construction (false) and the requested
    // one (true).
    EXPECT_EQ (failures.calls, (std::vector<bool> { false, true }));
    EXPECT_TRUE (recorder.updates.empty());
    manager->removeListener (&failures);
}

namespace
{
    // Compares field by field, so a failure names the field and the step where the kept and fresh
    // states differ.
    void expectSameState (const DownloadState& kept, const DownloadState& fresh, const std::string& step)
    {
        const auto& a = kept.info;
        const auto& b = fresh.info;
        EXPECT_EQ (kept.state, fresh.state) << step;
        EXPECT_EQ (kept.speed, fresh.speed) << step;
        EXPECT_EQ (a.id, b.id) << step;
        EXPECT_EQ (a.source, b.source) << step;
        EXPECT_EQ (a.original, b.original) << step;
        EXPECT_EQ (a.destination, b.destination) << step;
        EXPECT_EQ (a.referer, b.referer) << step;
        EXPECT_EQ (a.username, b.username) << step;
        EXPECT_EQ (a.password, b.password) << step;
        EXPECT_EQ (a.headers, b.headers) << step;
        EXPECT_EQ (a.queueId, b.queueId) << step;
        EXPECT_EQ (a.downloadOrder, b.downloadOrder) << step;
        EXPECT_EQ (a.length, b.length) << step;
        EXPECT_EQ (a.chunkSize, b.chunkSize) << step;
        EXPECT_EQ (a.chunks, b.chunks) << step;
        EXPECT_EQ (a.paused, b.paused) << step;
        EXPECT_EQ (a.canResume, b.canResume) << step;
        EXPECT_EQ (a.needsInfo, b.needsInfo) << step;
        EXPECT_EQ (a.error, b.error) << step;
        EXPECT_EQ (a.httpErrorCode, b.httpErrorCode) << step;
        EXPECT_EQ (a.maxDownloadRate, b.maxDownloadRate) << step;
        EXPECT_EQ (a.schedule, b.schedule) << step;
        EXPECT_EQ (a.validator, b.validator) << step;
    }
}

// Finished, failed and paused downloads that neither run nor move show what
// their records say: a kept list of only such is not walked again until a
// record, a file move or the list changes.
TEST_F (ManagerTest, ASettledListIsWalkedAgainOnlyAfterAChange)
{
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    manager->pauseDownload (a);
    // Filling the only chunk by hand marks b as finished without a transfer.
    manager->withDownload (b, [] (Download& d)
    {
        auto done = d.getInfo();
        done.chunks = { stallSize };
        d.setInfo (done);
    });

    using Change = DownloadStateList::Change;
    DownloadStateList kept;
    // The first refresh copies every record into the empty list.
    ASSERT_EQ (manager->refreshDownloadStates (kept), Change::records);

    // walks counts the manager's full walks over the list during the refresh: none while it is
    // settled, one after a change or while a download waits.
    struct Step { const char* name; std::function<void()> change; Change expected; int walks; };
    const std::vector<Step> steps {
        { "nothing", [] {}, Change::nothing, 0 },
        { "nothing again", [] {}, Change::nothing, 0 },
        { "moved to the top", [&] { manager->moveDownloadToTop (b); }, Change::records, 1 },
        { "settled again", [] {}, Change::nothing, 0 },
        { "resumed", [&] { manager->resumeDownload (a); }, Change::records, 1 },
        { "a waiting one is looked at", [] {}, Change::nothing, 1 },
        { "paused", [&] { manager->pauseDownload (a); }, Change::records, 1 },
        { "file moved", [&]
            {
                // The move runs on the download's side, so the test waits for it before
                // refreshing.
                manager->moveDownloadFiles (b, temp.file ("elsewhere.bin").getFullPathName());
                manager->withDownload (b, [] (Download& d) { d.waitForMove (10000); });
            }, Change::records, 1 },
        { "removed", [&] { manager->removeDownload (b); manager->runCycle(); }, Change::records, 1 },
        { "one left, settled", [] {}, Change::nothing, 0 },
    };

    for (auto& step : steps)
    {
        step.change();
        const int before = manager->getFullWalkCount();
        // The kept list must report the expected kind of change and then hold the same states as a
        // fresh list.
        EXPECT_EQ (manager->refreshDownloadStates (kept), step.expected) << step.name;
        EXPECT_EQ (manager->getFullWalkCount() - before, step.walks) << step.name;
        const auto fresh = manager->getAllDownloadStates();
        ASSERT_EQ (kept.size(), fresh.size()) << step.name;
        for (size_t i = 0; i < fresh.size(); ++i)
            expectSameState (kept[i], fresh[i], step.name + std::string (" #") + std::to_string (i));
    }
}

// A kept list copies only records whose revision moved: one change that
// missed the revision would leave a stale row in the views for good.
TEST_F (ManagerTest, AKeptStateListFollowsEveryChangeAsAFreshOneDoes)
{
    const auto a = addStalled ("a");
    const auto b = addStalled ("b");
    const auto c = addStalled ("c");
    const int q = manager->addQueue (queueNamed ("second"));
    ASSERT_GT (q, 0);

    using Change = DownloadStateList::Change;
    DownloadStateList kept;
    ASSERT_EQ (manager->refreshDownloadStates (kept), Change::records);

    struct Step { const char* name; std::function<void()> change; Change expected; };
    const std::vector<Step> steps {
        { "nothing", [] {}, Change::nothing },
        { "pause", [&] { manager->pauseDownload (b); }, Change::records },
        { "resume", [&] { manager->resumeDownload (b); }, Change::records },
        { "queue", [&] { manager->setDownloadQueue (c, q); }, Change::records },
        { "queue paused", [&] { manager->pauseQueue (q); }, Change::states },
        { "queue resumed", [&] { manager->resumeQueue (q); }, Change::states },
        { "nothing again", [] {}, Change::nothing },
        { "speed limit", [&] { manager->setDownloadSpeedLimit (a, 5000); }, Change::records },
        { "schedule", [&] { manager->setDownloadSchedule (a, blockingSchedule); }, Change::records },
        { "settings", [&]
            {
                auto edited = infoOf (b);
                edited.referer = "https://example.org/page";
                edited.username = "u";
                edited.headers["Cookie"] = "k=v";
                manager->updateDownloadSettings (edited);
            }, Change::records },
        { "file moved", [&]
            {
                manager->moveDownloadFiles (c, temp.file ("elsewhere.bin").getFullPathName());
                manager->withDownload (c, [] (Download& d) { d.waitForMove (10000); });
            }, Change::records },
        { "failed", [&]
            {
                manager->withDownload (a, [] (Download& d)
                {
                    // Repeated 412 answers without progress make the download fail, a change the
                    // kept list must follow.
                    for (int i = 0; i < Download::maxAttemptsWithoutProgress; ++i)
                        d.fileChangedOnServer (false, 412);
                });
            }, Change::records },
        { "retry", [&] { manager->retryDownload (a); }, Change::records },
        { "moved to the top", [&] { manager->moveDownloadToTop (c); }, Change::records },
        { "removed", [&] { manager->removeDownload (c); manager->runCycle(); }, Change::records },
        { "added", [&] { addStalled ("d"); }, Change::records },
        { "restarted", [&] { manager->restartDownload (b); manager->runCycle(); }, Change::records },
    };

    for (auto& step : steps)
    {
        step.change();
        EXPECT_EQ (manager->refreshDownloadStates (kept), step.expected) << step.name;
        const auto fresh = manager->getAllDownloadStates();
        ASSERT_EQ (kept.size(), fresh.size()) << step.name;
        for (size_t i = 0; i < fresh.size(); ++i)
            expectSameState (kept[i], fresh[i], step.name + std::string (" #") + std::to_string (i));
    }

    // A transfer thread's progress, its end and its finish reach the kept
    // list too: the running download's chunks are published as they arrive.
    pass();
    ASSERT_EQ (running(), "b");
    ASSERT_TRUE (stalled ({ b }));
    manager->refreshDownloadStates (kept);
    // Returns a default state if b is missing from the kept list.
    auto keptB = [&] { for (auto& s : kept.getStates()) if (s.info.id == b) return s; return DownloadState(); };
    EXPECT_EQ (keptB().state, stateDownloading);
    EXPECT_GE (keptB().info.getDownloadedBytes(), stallAt);

    manager->pauseDownload (b);
    pass();
    ASSERT_TRUE (waitUntil ([&] { return ! isRunning (b); }));
    manager->refreshDownloadStates (kept);
    EXPECT_EQ (keptB().state, statePaused);
    EXPECT_TRUE (keptB().info.paused);

    // The record is made finished and unpaused by hand, so only the finished test can change its
    // state.
    manager->withDownload (b, [] (Download& d)
    {
        auto done = d.getInfo();
        done.chunks = { stallSize };
        done.paused = false;
        d.setInfo (done);
    });
    manager->refreshDownloadStates (kept);
    EXPECT_EQ (keptB().state, stateFinished) << "the finished test follows the record";
}
