/*
 * Tests the texts shown for one download in the table and in the list: file name and extension
 * from a path, each table column's cell, and each list item's title, detail, status, progress
 * fraction and bar visibility. The fixture registers the real languages in a fresh
 * LanguageRegistry and deletes it afterwards. makeState builds a state with a fixed destination, a
 * length, and a single chunk holding the done bytes, so done is the downloaded count.
 */
#include "records/DownloadRowText.h"
#include "records/LanguageRegistry.h"

#include <gtest/gtest.h>

namespace
{
    constexpr juce::int64 mb = 1024 * 1024;

    class DownloadRowTextTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LanguageRegistry::deleteInstance();
            LanguageRegistry::getInstance().registerLanguages();
        }

        void TearDown() override  { LanguageRegistry::deleteInstance(); }
    };

    // Speed is in bytes per second, as the MB/s cells below show, and a length of -1 stands for a
    // size not yet known.
    DownloadState makeState (int state, juce::int64 length, juce::int64 done, double speed = 0)
    {
        DownloadState s;
        s.state = state;
        s.speed = speed;
        s.info.destination = "/home/u/Downloads/report.pdf";
        s.info.length = length;
        s.info.chunks = { done };
        return s;
    }
}

TEST (DownloadRowText, FileNameAndExtension)
{
    struct Case { const char* path; const char* name; const char* ext; };
    // The extension comes only from what follows the last dot in the file name, with its case
    // kept. A dot in a folder name counts for nothing, a leading dot gives "hidden", and a
    // trailing dot gives an empty extension.
    for (auto c : { Case { "/home/u/archive.tar.gz", "archive.tar.gz", "gz" },
                    Case { "/home/u/Report.PDF", "Report.PDF", "PDF" },
                    Case { "/a.b/file", "file", "" },
                    Case { "/a/noext", "noext", "" },
                    Case { "/a/.hidden", ".hidden", "hidden" },
                    Case { "/a/dot.", "dot.", "" },
                    Case { "plain.txt", "plain.txt", "txt" },
                    Case { "", "", "" } })
    {
        EXPECT_EQ (DownloadRowText::fileName (c.path), juce::String (c.name)) << c.path;
        EXPECT_EQ (DownloadRowText::extension (c.path), juce::String (c.ext)) << c.path;
    }
}

TEST_F (DownloadRowTextTest, TableCells)
{
    using R = DownloadRowText;
    struct Case { DownloadState s; int column; const char* text; };

    auto failed = makeState (stateFailed, 10 * mb, 0);
    failed.info.error = httpError;
    failed.info.httpErrorCode = 404;

    // Sizes use 1024-based units with two decimals unless the value is whole, so 1536 B shows as
    // 1.50 KB. With no length above 0, the size cell shows the downloaded bytes, or nothing when
    // none are downloaded. ETA is the remaining bytes over speed, so 7.5 MB at 2.5 MB/s gives
    // 3.00s, and an unknown length gives "?". Progress is done over length, so 3 of 8 gives
    // 37.50%, and any finished download shows 100%.
    for (auto& c : { Case { makeState (statePaused, 10 * mb, 0), R::filenameColumn, "report.pdf" },
                     Case { makeState (statePaused, 10 * mb, 0), R::sizeColumn, "10 MB" },
                     Case { makeState (statePaused, -1, 700 * 1024), R::sizeColumn, "700 KB" },
                     Case { makeState (statePaused, 0, 1536), R::sizeColumn, "1.50 KB" },
                     Case { makeState (statePaused, -1, 0), R::sizeColumn, "" },
                     Case { makeState (statePaused, 10 * mb, 0), R::downloadedColumn, "0 B" },
                     Case { makeState (statePaused, 10 * mb, 5 * mb / 2), R::downloadedColumn, "2.50 MB" },
                     Case { makeState (statePaused, 10 * mb, mb), R::speedColumn, "" },
                     Case { makeState (stateDownloading, 10 * mb, mb, 1.5 * mb), R::speedColumn, "1.50 MB/s" },
                     Case { makeState (statePaused, 10 * mb, mb), R::etaColumn, "" },
                     Case { makeState (stateDownloading, 10 * mb, 5 * mb / 2, 2.5 * mb), R::etaColumn, "3.00s" },
                     Case { makeState (stateDownloading, -1, mb, 1000), R::etaColumn, "?" },
                     Case { makeState (statePaused, 8, 3), R::progressColumn, "37.50%" },
                     Case { makeState (statePaused, 10 * mb, 0), R::progressColumn, "0.00%" },
                     Case { makeState (statePaused, 800, 1), R::progressColumn, "0.13%" },
                     Case { makeState (stateDownloading, -1, mb, 1000), R::progressColumn, "" },
                     Case { makeState (stateFinished, -1, mb), R::progressColumn, "100%" },
                     Case { makeState (stateFinished, 10 * mb, 3 * mb), R::progressColumn, "100%" },
                     // A known length of 0 is no length: no "nan%" and no "inf%".
                     Case { makeState (statePaused, 0, 0), R::progressColumn, "" },
                     Case { makeState (stateDownloading, 0, 500, 100), R::progressColumn, "" },
                     Case { makeState (statePaused, 1, 0), R::resumeColumn, "" },
                     Case { makeState (statePaused, 1, 0), R::statusColumn, "Paused" },
                     Case { makeState (stateWaiting, 1, 0), R::statusColumn, "Waiting" },
                     Case { makeState (stateDownloading, 1, 0), R::statusColumn, "Downloading" },
                     Case { makeState (stateFinished, 1, 0), R::statusColumn, "Finished" },
                     Case { failed, R::statusColumn, "HTTP Error (404)" },
                     Case { makeState (stateScheduled, 1, 0), R::statusColumn, "Scheduled" },
                     Case { makeState (stateQueuePaused, 1, 0), R::statusColumn, "Paused (Q)" },
                     Case { makeState (stateQueueScheduled, 1, 0), R::statusColumn, "Scheduled (Q)" },
                     Case { makeState (stateMoving, 1, 1), R::statusColumn, "Moving..." } })
        EXPECT_EQ (R::tableCell (c.s, c.column), juce::String (c.text)) << "state " << c.s.state << " column " << c.column;
}

TEST_F (DownloadRowTextTest, ListItems)
{
    auto failed = makeState (stateFailed, 10 * mb, mb);
    failed.info.error = cantWriteToDestination;

    struct Case { DownloadState s; const char* detail; const char* status; double progress; bool bar; };
    // The detail shows "done / length (percent)" only when the length is above 0, adding the ETA
    // while downloading, and otherwise shows just the done bytes. Progress is that fraction, -1
    // when the length is unknown and 1 when finished. The bar shows only while progress is known
    // and below 1. A failed item shows its error as the detail and "Failed" as the status, with 1
    // MB of 10 MB giving 0.1.
    for (auto& c : { Case { makeState (stateDownloading, 10 * mb, 5 * mb / 2, 2.5 * mb),
                            "2.50 MB / 10 MB (25.00%, ETA 3.00s)", "2.50 MB/s", 0.25, true },
                     Case { makeState (statePaused, 10 * mb, 5 * mb / 2), "2.50 MB / 10 MB (25.00%)", "Paused", 0.25, true },
                     Case { makeState (stateDownloading, -1, 700 * 1024, 1000), "700 KB", "1000 B/s", -1, false },
                     Case { makeState (stateWaiting, 0, 0), "0 B", "Waiting", -1, false },
                     Case { makeState (stateDownloading, 0, 300, 10), "300 B", "10 B/s", -1, false },
                     Case { makeState (stateFinished, 10 * mb, 10 * mb), "10 MB", "Finished", 1, false },
                     Case { makeState (stateFinished, -1, 700 * 1024), "700 KB", "Finished", 1, false },
                     Case { failed, "Can't write to destination", "Failed", 0.1, true },
                     Case { makeState (stateScheduled, 4, 1), "1 B / 4 B (25.00%)", "Scheduled", 0.25, true },
                     Case { makeState (stateQueuePaused, 4, 1), "1 B / 4 B (25.00%)", "Paused (Q)", 0.25, true },
                     Case { makeState (stateQueueScheduled, 4, 4), "4 B / 4 B (100.00%)", "Scheduled (Q)", 1, false },
                     Case { makeState (stateMoving, 4, 4), "4 B / 4 B (100.00%)", "Moving...", 1, false } })
    {
        const auto item = DownloadRowText::listItem (c.s);
        EXPECT_EQ (item.title, juce::String ("report.pdf"));
        EXPECT_EQ (item.detail, juce::String (c.detail)) << c.detail;
        EXPECT_EQ (item.status, juce::String (c.status)) << c.detail;
        EXPECT_DOUBLE_EQ (item.progress, c.progress) << c.detail;
        EXPECT_EQ (item.barVisible, c.bar) << c.detail;
    }
}
