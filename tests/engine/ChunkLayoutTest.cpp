/*
 * Checks how ChunkLayout splits a file of a given length into byte-range chunks, and how it judges
 * progress from a table of bytes written per chunk. The first table of cases fixes the count and
 * inclusive bounds of the last chunk for each kind of record. The same inputs also go through
 * DownloadInfo::resetChunks, so the record's chunk table and the layout agree on the count. The
 * second test feeds written-byte tables to the completion queries, for a ranged layout and for
 * ones without ranges.
 */
#include "engine/ChunkLayout.h"

#include <gtest/gtest.h>

namespace
{
    // One mebibyte, 2^20 bytes, so sizes below read in whole MiB.
    constexpr juce::int64 mib = 1048576;
}

TEST (ChunkLayout, GeometryOfEveryKindOfRecord)
{
    // Expected geometry per record: count is the number of chunks, and lastStart and lastEnd are
    // the inclusive bounds of the final one.
    struct Case
    {
        const char* name;
        bool canResume;
        juce::int64 length, chunkSize;
        bool ranged;
        int count;
        juce::int64 lastStart, lastEnd;
    };

    // Example: 10 MiB in 8 MiB chunks gives chunk 0 over 0 to 8 MiB - 1 and chunk 1 from 8 MiB to
    // 10 MiB - 1, since ends are inclusive. Unknown or negative lengths, a zero chunk size and a
    // count too large all fall back to one unranged chunk, whose end is length - 1 or -1.
    for (auto c : { Case { "two chunks, short last", true, 10 * mib, 8 * mib, true, 2, 8 * mib, 10 * mib - 1 },
                    Case { "exact multiple", true, 16 * mib, 8 * mib, true, 2, 8 * mib, 16 * mib - 1 },
                    Case { "below the chunk size", true, 1000, 1000, true, 1, 0, 999 },
                    Case { "empty file", true, 0, 8 * mib, true, 0, 0, 0 },
                    Case { "no ranges", false, 10 * mib, 10 * mib, false, 1, 0, 10 * mib - 1 },
                    Case { "unknown length", true, -1, 0, false, 1, 0, -1 },
                    Case { "bogus negative length", true, -5, 8 * mib, false, 1, 0, -1 },
                    Case { "chunk size 0", true, 5000, 0, false, 1, 0, 4999 },
                    Case { "too many chunks", true, (juce::int64) 1 << 62, 1, false, 1, 0, ((juce::int64) 1 << 62) - 1 } })
    {
        SCOPED_TRACE (c.name);
        const ChunkLayout layout (c.canResume, c.length, c.chunkSize);
        EXPECT_EQ (layout.isRanged(), c.ranged);
        EXPECT_EQ (layout.count(), c.count);
        // An empty file has no chunks, so no index is valid to ask about.
        if (c.count > 0)
        {
            EXPECT_EQ (layout.start (c.count - 1), c.lastStart);
            EXPECT_EQ (layout.end (c.count - 1), c.lastEnd);
        }

        // The table a record builds agrees with the layout.
        DownloadInfo info;
        info.canResume = c.canResume;
        info.length = c.length;
        info.chunkSize = c.chunkSize;
        // resetChunks builds the table from the three fields set just above, so it must come after
        // them.
        info.resetChunks();
        EXPECT_EQ ((int) info.chunks.size(), c.count);
    }
}

TEST (ChunkLayout, CompletenessAndWhatIsStillNeeded)
{
    const ChunkLayout ranged (true, 10 * mib, 8 * mib);
    struct Case { std::vector<juce::int64> chunks; bool finished; juce::int64 extent, needed; };
    // Each chunks entry is the bytes written into that chunk. For { 1000, 2 MiB - 1 }, the extent
    // is chunk 1's start at 8 MiB plus its 2 MiB - 1 bytes. Still needed is 8 MiB - 1000 for chunk
    // 0 plus the single byte chunk 1 lacks.
    for (auto c : { Case { { 0, 0 }, false, 0, 10 * mib },
                    Case { { 8 * mib, 0 }, false, 8 * mib, 2 * mib },
                    Case { { 1000, 2 * mib - 1 }, false, 10 * mib - 1, 8 * mib - 1000 + 1 },
                    Case { { 8 * mib, 2 * mib }, true, 10 * mib, 0 },
                    Case { { 8 * mib }, false, 8 * mib, 2 * mib } })   // a table shorter than the layout
    {
        EXPECT_EQ (ranged.isFinished (c.chunks), c.finished);
        EXPECT_EQ (ranged.extentWritten (c.chunks), c.extent);
        EXPECT_EQ (ranged.bytesStillNeeded (c.chunks), c.needed);
    }

    // Without ranges any data makes the chunk "complete" (it is restarted,
    // never resumed), but the file is finished only at its known length.
    const ChunkLayout whole (false, 5000, 5000);
    EXPECT_TRUE (whole.isComplete (0, 1));
    // Without ranges the one chunk is measured against the known length: 4999 of 5000 bytes is not
    // finished.
    EXPECT_FALSE (whole.isFinished ({ 4999 }));
    EXPECT_TRUE (whole.isFinished ({ 5000 }));
    EXPECT_FALSE (ChunkLayout (false, -1, 0).isFinished ({ 123 })) << "unknown length: never finished by count";
    EXPECT_TRUE (ChunkLayout (true, 0, 8 * mib).isFinished ({})) << "an empty file needs nothing";
    EXPECT_TRUE (ChunkLayout (true, 0, 0).isFinished ({ 0 })) << "nor with the one-entry table a zero chunk size gives";
}
