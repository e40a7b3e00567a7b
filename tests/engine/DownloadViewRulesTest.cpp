/*
 * Table-driven tests fix the rules behind the download list view. They cover which rows a search
 * text and queue filter keep, what a selection summary reports, how menu item ids pack queue ids
 * and speed limits and decode back, and which selected rows shift when moved up or down. Each test
 * loops over a list of cases and streams the failing input next to the mismatch.
 */
#include "engine/DownloadFilter.h"
#include "engine/DownloadMenuIds.h"
#include "engine/SelectionMoves.h"
#include "engine/SelectionSummary.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a state that carries only the fields these rules read. The destination goes through
    // fromUTF8, so the byte escapes in the cases become real non-ASCII characters, not Latin-1
    // bytes.
    DownloadState download (const char* destination, int queueId, int state = stateWaiting, bool paused = false)
    {
        DownloadState s;
        s.state = state;
        s.info.destination = juce::String::fromUTF8 (destination);
        s.info.queueId = queueId;
        s.info.paused = paused;
        return s;
    }
}

TEST (DownloadFilter, SearchesFileNamesCaseSensitivelyAndFiltersQueues)
{
    // Row 1 has "PDF" only in its folder and row 2 has it only in upper case, so a search that
    // wrongly looked at folders or ignored case would show up as an extra index.
    const std::vector<DownloadState> states { download ("/home/u/report.pdf", 1),
                                              download ("/home/PDF files/notes.txt", 2),
                                              download ("/home/u/Big.PDF", 2),
                                              download ("/home/\xc3\x84rger/stra\xc3\x9f" "e.zip", 1),   // Ärger/straße.zip
                                              download ("plain.iso", 2) };

    struct Case { const char* search; int queue; std::vector<size_t> rows; };
    // Queue 0 and queue -1 both keep every row, and an unknown queue such as 99 keeps none. The
    // expected vectors are indices into states in their original order, so the filter must not
    // reorder rows.
    for (auto& c : { Case { "", 0, { 0, 1, 2, 3, 4 } },
                     Case { "", -1, { 0, 1, 2, 3, 4 } },
                     Case { "", 2, { 1, 2, 4 } },
                     Case { "", 99, {} },
                     Case { "PDF", 0, { 2 } },          // not report.pdf, not the folder
                     Case { "pdf", 0, { 0 } },
                     Case { "home", 0, {} },            // folders are not searched
                     Case { ".", 1, { 0, 3 } },
                     Case { "PDF", 1, {} },
                     Case { "\xc3\x9f" "e.", 0, { 3 } },     // ße. inside the name
                     Case { "\xc3\x84", 0, {} },             // Ä only in the folder
                     Case { "plain", 0, { 4 } } })            // no folder at all
    {
        DownloadFilter filter { juce::String::fromUTF8 (c.search), c.queue };
        EXPECT_EQ (filter.apply (states), c.rows) << '"' << c.search << "\" queue " << c.queue;
    }
}

TEST (SelectionSummary, FinishedDownloadsOnlyCount)
{
    struct Case { std::vector<DownloadState> selection; bool paused, notPaused, failed; int count; };
    // A finished download adds to count but never sets the paused or not-paused flags, even when
    // its paused field is true. A failed one counts as both failed and not paused, as the last
    // case shows.
    for (auto& c : { Case { {}, false, false, false, 0 },
                     Case { { download ("/a", 1, stateFinished) }, false, false, false, 1 },
                     Case { { download ("/a", 1, stateFinished, true) }, false, false, false, 1 },
                     Case { { download ("/a", 1, statePaused, true) }, true, false, false, 1 },
                     Case { { download ("/a", 1, stateDownloading) }, false, true, false, 1 },
                     Case { { download ("/a", 1, statePaused, true), download ("/b", 1, stateDownloading) }, true, true, false, 2 },
                     Case { { download ("/a", 1, stateFailed), download ("/b", 1, stateFinished) }, false, true, true, 2 } })
    {
        const auto s = SelectionSummary::of (c.selection);
        EXPECT_EQ (s.anyPaused, c.paused);
        EXPECT_EQ (s.anyNotPaused, c.notPaused);
        EXPECT_EQ (s.anyFailed, c.failed);
        EXPECT_EQ (s.count, c.count);
    }
}

TEST (DownloadMenuIds, EncodesAndDecodesQueuesAndRates)
{
    using Ids = DownloadMenuIds;
    // Queue items sit on a base of 1600000000 and speed items on a base of 800000000. For example,
    // speedItem(131072) is 800000000 + 131072, and the -1 speed maps to the base itself.
    EXPECT_EQ (Ids::queueItem (1), 1600000001);
    EXPECT_EQ (Ids::speedItem (-1), 800000000);
    EXPECT_EQ (Ids::speedItem (131072), 800131072);
    EXPECT_EQ (Ids::rates.front(), 131072);
    // The rate list runs from 131072 up to 32 * 1024 * 1024, which is 33554432.
    EXPECT_EQ (Ids::rates.back(), 32 * 1024 * 1024);

    struct Case { int id; Ids::Decoded::Kind kind; int value; };
    // The largest queue id, 99999999, must still decode as a queue. 833554432 must decode as speed
    // 33554432, not spill into the queue range. Ids below both bases come back unchanged as plain
    // commands.
    for (auto c : { Case { 1600000001, Ids::Decoded::queue, 1 },
                    Case { 1600000000 + 99999999, Ids::Decoded::queue, 99999999 },
                    Case { 800000000, Ids::Decoded::speed, -1 },
                    Case { 833554432, Ids::Decoded::speed, 33554432 },
                    Case { 5, Ids::Decoded::command, 5 },
                    Case { 0, Ids::Decoded::command, 0 } })
    {
        const auto d = Ids::decode (c.id);
        EXPECT_EQ (d.kind, c.kind) << c.id;
        EXPECT_EQ (d.value, c.value) << c.id;
    }
}

TEST (SelectionMoves, RowsThatMove)
{
    struct Case { std::vector<int> rows; int numRows; std::vector<int> up, down; };
    // Rows may come in any order. Both outputs are in descending row order, as {0, 2} moving down
    // gives {2, 0}. A row already at the edge, such as row 0 going up or row 4 of 5 going down, is
    // left out, and so is any row blocked by selected rows stacked behind it.
    for (auto& c : { Case { { 0, 1 }, 5, {}, { 1, 0 } },
                     Case { { 0, 2 }, 5, { 2 }, { 2, 0 } },
                     Case { { 2, 0 }, 5, { 2 }, { 2, 0 } },          // order of selection does not matter
                     Case { { 3, 4 }, 5, { 3, 4 }, {} },              // a block at the bottom stays
                     Case { { 1, 4 }, 5, { 1, 4 }, { 1 } },
                     Case { {}, 5, {}, {} } })
    {
        EXPECT_EQ (SelectionMoves::rowsMovingUp (c.rows), c.up);
        EXPECT_EQ (SelectionMoves::rowsMovingDown (c.rows, c.numRows), c.down);
    }
}
