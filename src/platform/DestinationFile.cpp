/*
 * Wraps one file descriptor for a download's target. open creates the file and takes an exclusive
 * flock; allocate, writeAt and truncate work at explicit offsets; close syncs, unlocks and closes.
 * Each member returns 0 or an errno, and a closed object answers EBADF. The static helpers inspect
 * a file by path without opening it.
 */
#include "platform/DestinationFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DestinationFile::~DestinationFile()
{
    close();
}

int DestinationFile::open (const juce::File& file)
{
    // Closes any earlier file first, so one object never holds two files or two locks.
    close();

    const int newFd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (newFd < 0)
        return errno;

    // LOCK_NB: when another download holds the lock, open fails at once with EWOULDBLOCK instead
    // of waiting.
    if (::flock (newFd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close (newFd);
        return error;
    }

    fd = newFd;
    return 0;
}

int DestinationFile::allocate (juce::int64 length)
{
    if (fd < 0)
        return EBADF;
    if (length <= 0)
        return 0;

    // fallocate(2), not posix_fallocate: where the file system cannot
    // allocate, glibc's fallback writes every block, slowly and unstoppably.
    if (::fallocate (fd, 0, 0, (off_t) length) == 0)
        return 0;
    const int error = errno;
    // An unsupported allocation is not a failure: the later writes simply allocate space as they
    // go.
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ? 0 : error;
}

int DestinationFile::writeAt (const void* data, size_t n, juce::int64 offset)
{
    if (fd < 0)
        return EBADF;

    auto* p = static_cast<const char*> (data);

    while (n > 0)
    {
        const auto written = ::pwrite (fd, p, n, (off_t) offset);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A pwrite that writes zero bytes would otherwise loop forever, so it counts as EIO.
        if (written == 0)
            return EIO;

        p += written;
        n -= (size_t) written;
        offset += written;
    }

    return 0;
}

int DestinationFile::sync()
{
    if (fd < 0)
        return EBADF;
    const int result = ::fdatasync (fd) == 0 ? 0 : errno;
    // Special files (a pipe, /dev/null) cannot be synced; that loses nothing.
    return result == EINVAL || result == EROFS ? 0 : result;
}

int DestinationFile::truncate (juce::int64 length)
{
    if (fd < 0)
        return EBADF;
    return ::ftruncate (fd, (off_t) length) == 0 ? 0 : errno;
}

juce::int64 DestinationFile::allocatedBytes (const juce::File& file)
{
    struct stat st;
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return 0;
    // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks give 4096
    // bytes, which can differ from the size for sparse or preallocated files.
    return (juce::int64) st.st_blocks * 512;
}

juce::int64 DestinationFile::getSize() const
{
    struct stat st;
    if (fd < 0 || ::fstat (fd, &st) != 0)
        return -1;
    return (juce::int64) st.st_size;
}

int DestinationFile::close()
{
    if (fd < 0)
        return 0;

    // Reports the sync error but still unlocks and closes, so the object ends up closed either
    // way.
    const int result = sync();
    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
    return result;
}

bool DestinationFile::isNoSpace (int error) noexcept
{
    return error == ENOSPC || error == EDQUOT;
}

bool DestinationFile::isReadOnlyFile (const juce::File& file)
{
    struct stat st;
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;
    return S_ISREG (st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}
