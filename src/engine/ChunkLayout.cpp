#include "engine/ChunkLayout.h"

#include <numeric>

ChunkLayout::ChunkLayout (bool canResume, juce::int64 len, juce::int64 size) noexcept
    : length (len), chunkSize (size)
{
    // As DownloadInfo::resetChunks builds the table: a chunk size of 0 would
    // divide by zero, and a bogus length would ask for a table that cannot be
    // allocated; both are one chunk.
    ranged = canResume && (length == 0 || (length > 0 && chunkSize > 0
                                            && (length + chunkSize - 1) / chunkSize <= DownloadInfo::maxChunks));
}

ChunkLayout ChunkLayout::of (const DownloadInfo& info) noexcept
{
    return { info.canResume, info.length, info.chunkSize };
}

int ChunkLayout::count() const noexcept
{
    if (! ranged)
        return 1;
    return length == 0 ? 0 : (int) ((length + chunkSize - 1) / chunkSize);
}

juce::int64 ChunkLayout::start (int j) const noexcept
{
    return ranged ? (juce::int64) j * chunkSize : 0;
}

juce::int64 ChunkLayout::end (int j) const noexcept
{
    if (! ranged)
        return length > 0 ? length - 1 : -1;
    return juce::jmin (((juce::int64) j + 1) * chunkSize - 1, length - 1);
}

bool ChunkLayout::isComplete (int j, juce::int64 done) const noexcept
{
    if (! ranged)
        return done > 0;
    return done >= end (j) - start (j) + 1;
}

bool ChunkLayout::isFinished (const std::vector<juce::int64>& chunks) const noexcept
{
    for (int j = 0; j < (int) chunks.size(); ++j)
        if (! isComplete (j, chunks[(size_t) j]))
            return false;

    if (ranged)
        return (int) chunks.size() >= count();

    // Without ranges a run starts from byte 0, so the bytes written are
    // all-or-nothing: finished only when they reach the (known) length.
    return length > 0 && std::accumulate (chunks.begin(), chunks.end(), (juce::int64) 0) >= length;
}

juce::int64 ChunkLayout::extentWritten (const std::vector<juce::int64>& chunks) const noexcept
{
    juce::int64 extent = 0;
    for (int j = 0; j < (int) chunks.size(); ++j)
        if (chunks[(size_t) j] > 0)
            extent = juce::jmax (extent, start (j) + chunks[(size_t) j]);
    return extent;
}

juce::int64 ChunkLayout::bytesStillNeeded (const std::vector<juce::int64>& chunks) const noexcept
{
    if (length < 0)
        return -1;
    if (! ranged)
        return length;   // never resumed

    juce::int64 needed = 0;
    for (int j = 0; j < count(); ++j)
    {
        const auto done = j < (int) chunks.size() ? chunks[(size_t) j] : 0;
        needed += juce::jmax ((juce::int64) 0, end (j) - start (j) + 1 - done);
    }
    return needed;
}
