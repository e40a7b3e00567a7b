#pragma once

#include "engine/Manager.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"
#include "records/Storage.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace qortest
{

/** A real Manager over a temporary database, its thread never started and
    its scheduling pass never due (the clock stands still), English texts. */
class ViewTestFixture  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearMemorySettings();
        LanguageRegistry::deleteInstance();
        LanguageRegistry::getInstance().registerLanguages();
        storage = std::make_unique<Storage> (temp.file ("qor.db"));
        ASSERT_TRUE (storage->initialise().wasOk());
        manager = std::make_unique<Manager> (*storage);
        manager->setClock ([] { return 0.0; });
        ASSERT_TRUE (manager->loadQueues());
        ASSERT_TRUE (manager->loadDownloads());
    }

    void TearDown() override
    {
        manager.reset();
        runMessagesFor (1);
        storage.reset();
        clearMemorySettings();
        LanguageRegistry::deleteInstance();
    }

    enum Kind { waiting, paused, finished, failed };

    /** A download whose file name is name, in the temp folder's downloads. */
    juce::String add (const juce::String& name, Kind kind = waiting, int queueId = QueueInfo::mainQueueId,
                      const juce::String& url = {})
    {
        auto r = DownloadInfo::createForUrl (url.isNotEmpty() ? url : "http://127.0.0.1:1/" + name, downloads().getChildFile (name).getFullPathName(), queueId);
        r.needsInfo = false;
        r.length = 100;
        r.chunkSize = 100;
        r.canResume = true;
        r.chunks = { kind == finished ? 100 : 10 };
        r.paused = (kind == paused);
        if (kind == failed)
        {
            r.error = httpError;
            r.httpErrorCode = 500;
        }
        manager->addDownload (r);
        return r.id;
    }

    juce::File downloads() const
    {
        auto folder = temp.file ("downloads");
        folder.createDirectory();
        return folder;
    }

    /** Removals and resets take effect in a manager cycle. */
    void applyPending()    { manager->runCycle(); }

    juce::StringArray fileNamesInOrder()
    {
        juce::StringArray names;
        for (auto& s : manager->getAllDownloadStates())
            names.add (juce::File (s.info.destination).getFileName());
        return names;
    }

    TempFolder temp;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Manager> manager;
};

} // namespace qortest
