/*
 * Moves a file without ever replacing one at the destination. moveFileWithoutReplacing tries a
 * no-replace rename first; only EXDEV leads to copyAcross. copyAcross copies into a temporary file
 * beside the target, syncs it, places it without replacing, syncs the folder and only then removes
 * the source. Each failure returns the errno with a step text that includes the strerror_r
 * message, and failure paths remove what the move created, so the source stays the one copy.
 */
#include "platform/FileMove.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    FileMoveResult failure (int error, const juce::String& step)
    {
        char text[256] = {};
        // The GNU strerror_r: returns the text, which need not be in the buffer.
        const char* message = ::strerror_r (error, text, sizeof (text));
        return { error, step + ": " + juce::String::fromUTF8 (message), false };
    }

    int closeChecked (int fd)
    {
        // Network file systems report a failed write-back only here.
        return ::close (fd) == 0 || errno == EINTR ? 0 : errno;
    }

    // Puts from at to in one step, failing with EEXIST rather than replacing.
    int placeWithoutReplacing (const char* from, const char* to)
    {
        // RENAME_NOREPLACE makes the check and the rename one step, so a file created at the
        // target in between is never overwritten.
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;

        const int error = errno;
        // Only EINVAL and ENOSYS mean the flag is unsupported; any other error, EEXIST and EXDEV
        // included, is passed on.
        if (error != EINVAL && error != ENOSYS)
            return error;

        // File systems without RENAME_NOREPLACE: a hard link fails on an
        // existing target too, and the link is undone if the old name stays.
        if (::link (from, to) != 0)
            return errno;
        // If the source cannot be unlinked, the new link is removed so the file does not end up
        // under two names.
        if (::unlink (from) != 0)
        {
            const int unlinkError = errno;
            ::unlink (to);
            return unlinkError;
        }
        return 0;
    }

    int copyBytes (int in, int out, const std::function<bool()>& shouldStop)
    {
        // A 1 MiB buffer, with shouldStop checked before each read, so cancelling takes effect
        // within one chunk and returns ECANCELED.
        std::vector<char> buffer ((size_t) 1 << 20);

        for (;;)
        {
            if (shouldStop && shouldStop())
                return ECANCELED;

            const auto got = ::read (in, buffer.data(), buffer.size());
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (got == 0)
                return 0;

            for (ssize_t done = 0; done < got;)
            {
                const auto written = ::write (out, buffer.data() + done, (size_t) (got - done));
                if (written < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return errno;
                }
                if (written == 0)
                    return EIO;
                done += written;
            }
        }
    }

    // The new name must reach the disk before the only other copy goes.
    int syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const int error = ::fsync (fd) == 0 ? 0 : errno;
        ::close (fd);
        // EINVAL comes from file systems that cannot fsync a directory; that is treated as done.
        return error == EINVAL ? 0 : error;
    }

    FileMoveResult copyAcross (const juce::File& from, const juce::File& to, const std::function<bool()>& shouldStop)
    {
        const auto fromPath = from.getFullPathName();
        const auto toPath = to.getFullPathName();

        const int in = ::open (fromPath.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return failure (errno, "open " + fromPath);

        struct stat source;
        // Only a regular file is copied; a folder or a device gives EINVAL before anything is
        // created.
        if (const int error = ::fstat (in, &source) != 0 ? errno : S_ISREG (source.st_mode) ? 0 : EINVAL; error != 0)
        {
            ::close (in);
            return failure (error, "read " + fromPath);
        }

        // Refused early to spare a long copy; the final link still guards
        // against a file that appears meanwhile.
        struct stat existing;
        if (::lstat (toPath.toRawUTF8(), &existing) == 0)
        {
            ::close (in);
            return failure (EEXIST, "move to " + toPath);
        }

        const auto folder = to.getParentDirectory();
        std::string tempPath = folder.getChildFile (".qor-move-XXXXXX").getFullPathName().toStdString();
        // mkostemp replaces the XXXXXX and creates the file exclusively. The file sits in the
        // target's own folder, so placing it never crosses file systems.
        const int out = ::mkostemp (tempPath.data(), O_CLOEXEC);
        if (out < 0)
        {
            const int error = errno;
            ::close (in);
            return failure (error, "create a temporary file in " + folder.getFullPathName());
        }

        const auto temp = juce::String::fromUTF8 (tempPath.c_str());
        int error = copyBytes (in, out, shouldStop);
        auto step = "copy to " + temp;

        if (error == 0)
        {
            // As a rename would keep them; not every file system can, which loses nothing.
            ::fchmod (out, source.st_mode & 07777);
            const struct timespec times[2] = { source.st_atim, source.st_mtim };
            ::futimens (out, times);

            if (::fdatasync (out) != 0)
            {
                error = errno;
                step = "sync " + temp;
            }
        }

        // The close result is checked even after an earlier error, but only the first error is
        // reported.
        if (const int closeError = closeChecked (out); error == 0 && closeError != 0)
        {
            error = closeError;
            step = "close " + temp;
        }
        ::close (in);

        if (error == 0)
        {
            error = placeWithoutReplacing (tempPath.c_str(), toPath.toRawUTF8());
            step = "move into place at " + toPath;
        }

        // A failure up to and including placement removes the temporary file; the source is
        // untouched.
        if (error != 0)
        {
            ::unlink (tempPath.c_str());
            return failure (error, step);
        }

        // The source is removed only once the new folder entry is on disk, so a crash after the
        // sync leaves two copies rather than none.
        if (error = syncFolder (folder); error == 0)
        {
            if (::unlink (fromPath.toRawUTF8()) != 0)
            {
                error = errno;
                step = "remove " + fromPath;
            }
        }
        else
        {
            step = "sync " + folder.getFullPathName();
        }

        if (error != 0)
        {
            // The source stays the only copy, as before the call.
            ::unlink (toPath.toRawUTF8());
            return failure (error, step);
        }

        return { 0, {}, true };
    }
}

FileMoveResult moveFileWithoutReplacing (const juce::File& from, const juce::File& to,
                                         const std::function<bool()>& shouldStop)
{
    const int error = placeWithoutReplacing (from.getFullPathName().toRawUTF8(),
                                             to.getFullPathName().toRawUTF8());
    // On one file system the rename is the whole move, and nothing is copied.
    if (error == 0)
        return {};
    if (error != EXDEV)
        return failure (error, "rename " + from.getFullPathName() + " to " + to.getFullPathName());

    return copyAcross (from, to, shouldStop);
}
