#pragma once

#include "records/DownloadInfo.h"

#include <vector>

/** Where the chunks of a download lie in its file, from the record's range
    flag, length and chunk size. Pure geometry: no I/O, no lock, no state
    beyond the three values.

    Ranged (byte ranges accepted, length known, chunk size above 0, a sane
    chunk count): chunk j covers bytes j * chunkSize up to the smaller of
    (j + 1) * chunkSize - 1 and length - 1. Otherwise there is one chunk
    from byte 0, written from the start by every run. */
class ChunkLayout
{
public:
    ChunkLayout (bool canResume, juce::int64 length, juce::int64 chunkSize) noexcept;
    static ChunkLayout of (const DownloadInfo&) noexcept;

    bool isRanged() const noexcept            { return ranged; }
    juce::int64 getLength() const noexcept    { return length; }

    /** Entries the chunk table has: 0 for an empty ranged file, 1 without ranges. */
    int count() const noexcept;

    /** First byte of chunk j in the file. */
    juce::int64 start (int j) const noexcept;
    /** Last byte of chunk j; -1 while the length is unknown (open end). */
    juce::int64 end (int j) const noexcept;

    /** Whether chunk j holds all its bytes with done of them written. Without
        ranges any data counts: the chunk is never resumed, only restarted. */
    bool isComplete (int j, juce::int64 done) const noexcept;

    /** Every chunk complete, and without ranges the written bytes reach the
        known length (a body of unknown length is finished only once the
        length was learnt from its clean end). */
    bool isFinished (const std::vector<juce::int64>& chunks) const noexcept;

    /** The file length that the progress implies: past the last byte written. */
    juce::int64 extentWritten (const std::vector<juce::int64>& chunks) const noexcept;

    /** Bytes still to fetch; -1 while the length is unknown. */
    juce::int64 bytesStillNeeded (const std::vector<juce::int64>& chunks) const noexcept;

private:
    bool ranged = false;
    juce::int64 length = -1, chunkSize = 0;
};
