#pragma once

#include <juce_core/juce_core.h>

/** The file a download writes into, written in place at chunk offsets.

    Every call reports failure instead of dropping data (as FileOutputStream
    does). While open, the file holds an exclusive advisory lock, so a second
    download of the same path fails instead of interleaving its bytes. */
class DestinationFile
{
public:
    DestinationFile() = default;
    ~DestinationFile();

    /** Opens (creating when missing, mode 0644 less the umask) and locks the
        file. A symbolic link is refused (ELOOP), never written through: one
        swapped in after the name was chosen could point anywhere. Returns 0
        or the errno of the failure; EWOULDBLOCK means another writer holds
        the lock. */
    int open (const juce::File& file);

    bool isOpen() const noexcept  { return fd >= 0; }

    /** Reserves length bytes on disk where the file system supports it, so a
        full disk fails here instead of half-way. 0 or the errno (ENOSPC,
        EDQUOT, ...); unsupported file systems give 0. */
    int allocate (juce::int64 length);

    /** Writes all n bytes at the offset. 0 or the errno; a write that makes
        no progress gives EIO. */
    int writeAt (const void* data, size_t n, juce::int64 offset);

    /** Flushes what was written to the disk. 0 or the errno. */
    int sync();

    /** Cuts or extends the file to length bytes. 0 or the errno. */
    int truncate (juce::int64 length);

    /** The current size in bytes, or -1. */
    juce::int64 getSize() const;

    /** Flushes to disk, unlocks and closes. 0 or the errno of the sync. */
    int close();

    /** Whether an errno means the disk is full (error 1) rather than an
        unwritable destination (error 2). */
    static bool isNoSpace (int error) noexcept;

    /** A file whose owner may not write to it. Permission tests are
        meaningless for root, so this reads the mode bits. */
    static bool isReadOnlyFile (const juce::File& file);

    /** The bytes the file system has allocated to a file (0 when missing). */
    static juce::int64 allocatedBytes (const juce::File& file);

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DestinationFile)
};
