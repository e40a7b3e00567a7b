// "Move to..." of a download whose thread does not run: the file is copied
// on a thread of its own, so these tests hold that copy at a block boundary
// (the download's copy hook) to look at everything while it is under way.

#include "engine/Manager.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    constexpr juce::int64 mib = 1024 * 1024;
    constexpr juce::int64 fileSize = 3 * mib;   // three blocks of the copy

    // Each byte is set from a formula of its index, so the content depends on position rather than
    // being one repeated value.
    juce::MemoryBlock content()
    {
        juce::MemoryBlock block ((size_t) fileSize);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        for (size_t i = 0; i < block.getSize(); ++i)
            bytes[i] = (juce::uint8) ((i * 131 + i / 4099) & 0xff);
        return block;
    }

    // True only when the file exists, can be read and equals expected byte for byte.
    bool holds (const juce::File& f, const juce::MemoryBlock& expected)
    {
        juce::MemoryBlock actual;
        return f.existsAsFile() && f.loadFileAsData (actual) && actual == expected;
    }

    /** Holds a copy before its first block until released (or 10 s). */
    struct CopyGate
    {
        // Only the first call waits. calls is atomic because the hook runs on the copy thread
        // while tests reset it on theirs, and setting it back to zero arms the gate again.
        std::function<void()> hook()
        {
            return [this]
            {
                if (calls++ == 0)
                {
                    if (onEnter)
                        onEnter();
                    entered.signal();
                    released.wait (10000);
                }
            };
        }

        std::atomic<int> calls { 0 };
        // Runs on the copy thread while the copy is held, letting a case change the file system
        // mid-copy.
        std::function<void()> onEnter;
        // A signal given before the hook waits is kept, which the failure test uses to let each
        // copy pass straight through.
        juce::WaitableEvent entered, released;
    };

    class ManagerMoveTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Settings are held in memory; clearing them here and in TearDown keeps values such as
            // max_concurrent_downloads from reaching the next test.
            clearMemorySettings();
            storage = std::make_unique<Storage> (temp.file ("qor.db"));
            ASSERT_TRUE (storage->initialise().wasOk());
            manager = std::make_unique<Manager> (*storage);
            // The manager reads time only through clockMs, so only pass advances it.
            manager->setClock ([this] { return clockMs; });
            ASSERT_TRUE (manager->loadQueues());
            ASSERT_TRUE (manager->loadDownloads());

            // Another file system, so the move is a copy: /tmp is on the disk here.
            if (juce::File ("/dev/shm").isDirectory())
                far = qortest::createUniqueFolder (juce::File ("/dev/shm"));
        }

        void TearDown() override
        {
            // The manager is destroyed before the storage it was built over.
            if (manager != nullptr)
                manager.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            // The captured log is printed only for failing tests.
            if (HasFailure())
                for (auto& line : logger.getLines())
                    std::cerr << "  log: " << line << "\n";
            storage.reset();
            clearMemorySettings();
            // far stays a default File when /dev/shm is missing, and then there is nothing to
            // delete.
            if (far != juce::File())
                far.deleteRecursively();
        }

        /** A download half done (so a pass would start it) whose file is written. */
        juce::String addDownload (const juce::String& name)
        {
            source = temp.file (name);
            EXPECT_TRUE (source.replaceWithData (data.getData(), data.getSize()));

            auto r = DownloadInfo::createForUrl ("http://127.0.0.1:9/" + name, source.getFullPathName(), 1);
            r.needsInfo = false;
            // Length and chunk size are twice the file, and chunks[0] marks the written 3 MiB as
            // done, so the record reads as half finished.
            r.length = 2 * fileSize;
            r.chunkSize = 2 * fileSize;
            r.canResume = true;
            r.resetChunks();
            r.chunks[0] = fileSize;
            manager->addDownload (r);
            // Every download added here gets this fixture's single gate.
            manager->withDownload (r.id, [this] (Download& d) { d.setCopyHook (gate.hook()); });
            return r.id;
        }

        void pass()
        {
            // Each pass moves the clock one second on before a manager cycle.
            clockMs += 1000.0;
            manager->runCycle();
        }

        DownloadInfo live (const juce::String& id)
        {
            DownloadInfo result;
            manager->withDownload (id, [&] (Download& d) { result = d.getInfo(); });
            return result;
        }

        juce::String storedDestination (const juce::String& id)
        {
            std::vector<DownloadInfo> all;
            EXPECT_TRUE (storage->getAllDownloads (all).wasOk());
            for (auto& r : all)
                if (r.id == id)
                    return r.destination;
            // A text no destination can equal, returned when the row is gone.
            return "(no row)";
        }

        int stateOf (const juce::String& id)
        {
            const auto s = manager->getDownloadState (id);
            // -1 when the manager has no such download.
            return s.has_value() ? s->state : -1;
        }

        bool isRunning (const juce::String& id)
        {
            bool running = false;
            manager->withDownload (id, [&] (Download& d) { running = d.isRunning(); });
            return running;
        }

        void waitForMove (const juce::String& id)
        {
            manager->withDownload (id, [] (Download& d) { EXPECT_TRUE (d.waitForMove (10000)); });
        }

        bool waitForLog (const juce::String& fragment)
        {
            // Polls every 10 ms for about 10 s, since the log line may come from another thread.
            for (int i = 0; i < 1000; ++i, juce::Thread::sleep (10))
                if (logger.contains (fragment))
                    return true;
            return false;
        }

        /** Temporary files of the copy left in the folder. */
        int leftovers (const juce::File& folder)
        {
            // Counts visible files plus hidden .qor-move-* temporaries; after a good move into far
            // only the moved file remains.
            return folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                 + folder.getNumberOfChildFiles (juce::File::findFiles, ".qor-move-*");
        }

        qortest::TempFolder temp;
        qortest::CapturingLogger logger;
        std::unique_ptr<Storage> storage;
        std::unique_ptr<Manager> manager;
        double clockMs = 0;
        juce::File far, source;
        const juce::MemoryBlock data = content();
        CopyGate gate;
    };
}

TEST_F (ManagerMoveTest, TheCommandReturnsAtOnceAndTheRecordChangesOnlyOnceTheFileIsThere)
{
    if (far == juce::File())
        GTEST_SKIP() << "no /dev/shm";

    const auto id = addDownload ("a.bin");
    manager->moveDownloadFiles (id, far.getFullPathName());
    EXPECT_EQ (stateOf (id), stateMoving) << "the row shows the move from the call on";
    ASSERT_TRUE (gate.entered.wait (10000)) << "the copy runs on another thread";

    // Held half-way: nothing points at the target yet.
    const auto target = far.getChildFile ("a.bin");
    // Both the live record and the stored row still name the source, and the copy has not created
    // the target.
    EXPECT_EQ (live (id).destination, source.getFullPathName());
    EXPECT_EQ (storedDestination (id), source.getFullPathName());
    EXPECT_TRUE (holds (source, data));
    EXPECT_FALSE (target.exists());

    // Not started meanwhile, and a second target is refused.
    pass();
    EXPECT_FALSE (isRunning (id));
    EXPECT_EQ (stateOf (id), stateMoving);
    // A second move request while one is under way is refused and only logged; b.bin never
    // appears.
    manager->moveDownloadFiles (id, temp.file ("b.bin").getFullPathName());
    EXPECT_TRUE (logger.contains ("Unable to move to " + temp.file ("b.bin").getFullPathName() + ": the file is being moved"));

    // Releasing lets the copy finish; waitForMove waits up to 10 s for the move to end.
    gate.released.signal();
    waitForMove (id);

    EXPECT_EQ (live (id).destination, target.getFullPathName());
    EXPECT_EQ (storedDestination (id), target.getFullPathName());
    EXPECT_TRUE (holds (target, data));
    EXPECT_FALSE (source.exists());
    EXPECT_FALSE (temp.file ("b.bin").exists());
    EXPECT_EQ (leftovers (far), 1) << "the moved file alone";
    // Once moved, the download is back to waiting.
    EXPECT_EQ (stateOf (id), stateWaiting);
}

// A move changes no record until it ends: a list kept by a view, last seen
// with a paused download, still shows the move at once, and its end.
TEST_F (ManagerMoveTest, AKeptListShowsTheMoveOfAPausedDownload)
{
    if (far == juce::File())
        GTEST_SKIP() << "no /dev/shm";

    const auto id = addDownload ("a.bin");
    // Paused before the view first reads its list, so the kept entry starts as paused.
    manager->pauseDownload (id);
    DownloadStateList kept;
    manager->refreshDownloadStates (kept);
    ASSERT_EQ (kept[0].state, statePaused);

    manager->moveDownloadFiles (id, far.getFullPathName());
    ASSERT_TRUE (gate.entered.wait (10000));
    // Refreshing the same list shows moving although no record has changed yet.
    manager->refreshDownloadStates (kept);
    EXPECT_EQ (kept[0].state, stateMoving);

    gate.released.signal();
    waitForMove (id);
    manager->refreshDownloadStates (kept);
    // After the move the entry returns to paused and carries the new destination.
    EXPECT_EQ (kept[0].state, statePaused);
    EXPECT_EQ (kept[0].info.destination, far.getChildFile ("a.bin").getFullPathName());
}

TEST_F (ManagerMoveTest, AFailedMoveLeavesFileAndRecordAndIsLogged)
{
    if (far == juce::File())
        GTEST_SKIP() << "no /dev/shm";

    struct Case { const char* name; juce::File target; std::function<void()> duringCopy; };
    const auto gone = far.getChildFile ("gone");
    const Case cases[] {
        // The temporary copy sits in the folder; the final link then has nowhere to go.
        { "target folder vanishes during the copy", gone.getChildFile ("x.bin"), [gone] { gone.deleteRecursively(); } },
        { "target folder missing",                  temp.file ("missing/x.bin"), {} },
        { "target file system not writable",        juce::File ("/proc/qor-move-test.bin"), {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // gone is recreated for each case because the first case deletes it during the copy.
        gone.createDirectory();
        logger.clear();
        gate.calls = 0;
        gate.onEnter = c.duringCopy;
        // Signalled in advance, so the gate only runs onEnter and lets the copy through.
        gate.released.signal();

        const auto id = addDownload ("f.bin");
        manager->moveDownloadFiles (id, c.target.getFullPathName());
        waitForMove (id);

        EXPECT_EQ (live (id).destination, source.getFullPathName());
        EXPECT_EQ (storedDestination (id), source.getFullPathName());
        EXPECT_TRUE (holds (source, data));
        EXPECT_FALSE (c.target.exists());
        EXPECT_TRUE (logger.contains ("Unable to move " + source.getFullPathName() + " to " + c.target.getFullPathName()));
        // A failed move also leaves the download waiting.
        EXPECT_EQ (stateOf (id), stateWaiting);

        // Each case's download is removed before the next adds its own f.bin.
        manager->removeDownload (id);
        manager->runCycle();
    }
    // None of the failures leaves a temporary copy in far.
    EXPECT_EQ (leftovers (far), 0);
}

TEST_F (ManagerMoveTest, ARemovalOrARestartWaitsForTheMove)
{
    if (far == juce::File())
        GTEST_SKIP() << "no /dev/shm";

    struct Case { const char* name; std::function<void (const juce::String&)> command; bool removed; };
    const Case cases[] {
        { "remove",  [this] (const juce::String& id) { manager->removeDownload (id); },  true },
        { "restart", [this] (const juce::String& id) { manager->restartDownload (id); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        gate.calls = 0;
        gate.entered.reset();
        gate.released.reset();
        setSettingInt ("max_concurrent_downloads", 0);   // nothing starts after the restart

        const auto id = addDownload (juce::String (c.name) + ".bin");
        const auto target = far.getChildFile (source.getFileName());
        manager->moveDownloadFiles (id, far.getFullPathName());
        ASSERT_TRUE (gate.entered.wait (10000));

        // The command comes while the copy is held. After two passes the download is still listed
        // and its file and progress are untouched, so the command waited.
        c.command (id);
        pass();
        pass();
        EXPECT_GE (manager->indexOf (id), 0);
        EXPECT_TRUE (holds (source, data)) << "a reset deletes the file, a removal ends the object";
        EXPECT_EQ (live (id).getDownloadedBytes(), fileSize);

        gate.released.signal();
        waitForMove (id);
        pass();

        // A removal ends with the row gone but the file at the target; a restart keeps the new
        // destination and zeroes the progress.
        if (c.removed)
        {
            EXPECT_EQ (manager->indexOf (id), -1);
            EXPECT_EQ (storedDestination (id), juce::String ("(no row)")) << "the move's save came before the row went";
            EXPECT_TRUE (holds (target, data)) << "the file stays where it was sent";
        }
        else
        {
            EXPECT_EQ (live (id).destination, target.getFullPathName());
            EXPECT_EQ (live (id).getDownloadedBytes(), 0);
            EXPECT_EQ (storedDestination (id), target.getFullPathName());
        }
        EXPECT_FALSE (source.exists());
    }
}

TEST_F (ManagerMoveTest, AMoveStartedWhileTheRemovalIsCarriedOutEndsBeforeTheRowGoes)
{
    const auto id = addDownload ("r.bin");
    // No skip is needed, as the target is in the same temporary folder.
    const auto target = temp.file ("moved.bin");   // the same file system: renamed at once

    // The move's save waits until the removal pass has settled: it returned
    // (the row waits for the move), or it is deleting the download, which
    // asks the move to stop.
    juce::WaitableEvent passReturned;
    manager->withDownload (id, [&] (Download& d)
    {
        // Replaces the storage write for this download. It waits in 20 ms steps, at most 500 of
        // them, and stops early if the thread is asked to exit.
        d.setSaveFunction ([&] (const DownloadInfo& record)
        {
            for (int i = 0; i < 500 && ! juce::Thread::currentThreadShouldExit(); ++i)
                if (passReturned.wait (20))
                    break;
            storage->updateDownloads ({ record });
        });
    });

    // The move is asked for when the removal has checked for one and not yet deleted.
    manager->setRemovalHook ([&] { manager->moveDownloadFiles (id, target.getFullPathName()); });
    manager->removeDownload (id);
    pass();
    // Cleared so later passes do not ask for the move again.
    manager->setRemovalHook ({});
    // Lets the held save go on now that the removal pass has returned.
    passReturned.signal();

    EXPECT_GE (manager->indexOf (id), 0) << "the removal waits for the move";
    waitForMove (id);
    pass();

    EXPECT_EQ (manager->indexOf (id), -1);
    EXPECT_EQ (storedDestination (id), juce::String ("(no row)")) << "the move's save came after the row went";
    EXPECT_TRUE (holds (target, data)) << "the file stays where it was sent";
    EXPECT_FALSE (source.exists());
}

TEST_F (ManagerMoveTest, AQuitDuringAMoveStopsItAndKeepsTheFileWhole)
{
    if (far == juce::File())
        GTEST_SKIP() << "no /dev/shm";

    struct Case { const char* name; std::function<void()> quit; };
    const Case cases[] {
        { "exit sequence of the manager loop", [this] { manager->shutDownDownloads(); } },
        { "manager deleted",                   [this] { manager.reset(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second case finds the manager deleted by the first and builds a new one over the
        // same storage, without setting the clock.
        if (manager == nullptr)
        {
            manager = std::make_unique<Manager> (*storage);
            ASSERT_TRUE (manager->loadQueues());
            ASSERT_TRUE (manager->loadDownloads());
        }
        logger.clear();
        gate.calls = 0;
        gate.entered.reset();
        gate.released.reset();

        const auto id = addDownload ("q.bin");
        manager->moveDownloadFiles (id, far.getFullPathName());
        ASSERT_TRUE (gate.entered.wait (10000));

        // Quitting runs on its own thread so this thread can watch for the stop request while the
        // copy is still held.
        std::thread quitting (c.quit);
        const bool asked = waitForLog ("Stopping the move to " + far.getChildFile ("q.bin").getFullPathName());
        // Released before the assert, so the quitting thread can finish and join returns.
        gate.released.signal();
        quitting.join();
        ASSERT_TRUE (asked);

        // A stopped move counts as a failed one: the source stays whole, nothing is left in far
        // and the row keeps the source.
        EXPECT_TRUE (holds (source, data));
        EXPECT_EQ (leftovers (far), 0) << "neither the target nor a part of it";
        EXPECT_EQ (storedDestination (id), source.getFullPathName());
        EXPECT_TRUE (logger.contains ("Unable to move " + source.getFullPathName()));

        // Only the case that kept its manager has a download left to remove.
        if (manager != nullptr)
        {
            manager->removeDownload (id);
            manager->runCycle();
        }
    }
}
