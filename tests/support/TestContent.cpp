/*
 * Generates reproducible test content in which each byte depends only on the seed and its offset,
 * so any span can be produced or checked on its own without storing the whole. contentHash and
 * fileHash feed blocks of generated bytes or of file bytes through the same running byte hash,
 * starting from hashStart, so a test can compare the two results. firstMismatch finds the first
 * offset where a file departs from the content.
 */
#include "support/TestContent.h"

#include <algorithm>
#include <vector>

namespace qortest
{

namespace
{
    constexpr std::size_t blockSize = 64 * 1024;

    std::uint64_t splitMix (std::uint64_t x)
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }
}

std::uint8_t contentByte (std::uint64_t seed, std::uint64_t offset)
{
    // Example: offset 13 lies in word 1 (13 >> 3) and takes byte 5 (13 & 7), which is bits 40 to
    // 47 of that word. The seed is mixed on its own first, so it changes every word.
    const auto word = splitMix ((offset >> 3) ^ splitMix (seed));
    return static_cast<std::uint8_t> (word >> ((offset & 7) * 8));
}

void fillContent (std::uint64_t seed, std::uint64_t offset, void* dest, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*> (dest);
    const auto seedMix = splitMix (seed);

    while (n > 0)
    {
        const auto word = splitMix ((offset >> 3) ^ seedMix);
        // Starts mid-word when offset is not a multiple of 8, then takes whole words, producing
        // exactly what contentByte gives for each offset.
        for (auto b = offset & 7; b < 8 && n > 0; ++b, ++offset, --n)
            *out++ = static_cast<std::uint8_t> (word >> (b * 8));
    }
}

std::string contentBytes (std::uint64_t seed, std::uint64_t offset, std::size_t n)
{
    std::string s (n, '\0');
    fillContent (seed, offset, s.data(), n);
    return s;
}

std::uint64_t hashBytes (const void* data, std::size_t n, std::uint64_t state)
{
    auto* p = static_cast<const std::uint8_t*> (data);
    for (std::size_t i = 0; i < n; ++i)
        state = (state ^ p[i]) * 1099511628211ull;
    return state;
}

std::uint64_t contentHash (std::uint64_t seed, std::uint64_t offset, std::uint64_t length)
{
    std::vector<std::uint8_t> block (blockSize);
    auto h = hashStart;
    while (length > 0)
    {
        // Blocks of at most 64 KiB keep memory use fixed whatever the length; a length of 0
        // returns hashStart.
        const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (length, block.size()));
        fillContent (seed, offset, block.data(), n);
        h = hashBytes (block.data(), n, h);
        offset += n;
        length -= n;
    }
    return h;
}

std::optional<std::uint64_t> fileHash (const juce::File& file, std::uint64_t offset, std::uint64_t length)
{
    juce::FileInputStream in (file);
    // A file shorter than offset + length gives no hash rather than a hash of fewer bytes.
    if (! in.openedOk() || static_cast<std::uint64_t> (in.getTotalLength()) < offset + length
        || ! in.setPosition (static_cast<juce::int64> (offset)))
        return std::nullopt;

    std::vector<std::uint8_t> block (blockSize);
    auto h = hashStart;
    while (length > 0)
    {
        const auto n = static_cast<int> (std::min<std::uint64_t> (length, block.size()));
        if (in.read (block.data(), n) != n)
            return std::nullopt;
        h = hashBytes (block.data(), static_cast<std::size_t> (n), h);
        length -= static_cast<std::uint64_t> (n);
    }
    return h;
}

std::int64_t firstMismatch (const juce::File& file, std::uint64_t seed, std::uint64_t offset, std::uint64_t length)
{
    juce::FileInputStream in (file);
    // A file that cannot be opened, or an offset that cannot be reached, counts as a mismatch at
    // the first byte asked for.
    if (! in.openedOk() || ! in.setPosition (static_cast<juce::int64> (offset)))
        return static_cast<std::int64_t> (offset);

    std::vector<std::uint8_t> got (blockSize), want (blockSize);
    while (length > 0)
    {
        const auto n = static_cast<int> (std::min<std::uint64_t> (length, got.size()));
        const auto read = in.read (got.data(), n);
        fillContent (seed, offset, want.data(), static_cast<std::size_t> (n));

        // Bytes past a short read count as mismatches, so a truncated file reports where it ends;
        // -1 means every byte matched.
        for (int i = 0; i < n; ++i)
            if (i >= read || got[static_cast<std::size_t> (i)] != want[static_cast<std::size_t> (i)])
                return static_cast<std::int64_t> (offset) + i;

        offset += static_cast<std::uint64_t> (n);
        length -= static_cast<std::uint64_t> (n);
    }
    return -1;
}

} // namespace qortest
