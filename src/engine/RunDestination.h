#pragma once

#include "platform/DestinationFile.h"
#include "records/DownloadInfo.h"

#include <functional>

/** The destination file as one run of a download holds it: checked and
    opened at the start, written at chunk offsets, synced, moved with the
    file closed, and closed at the end. Download thread only. */
class RunDestination
{
public:
    using LogFunction = std::function<void (const juce::String&)>;

    explicit RunDestination (LogFunction);

    /** Checks free space and write access, then opens and locks the file,
        drops saved progress that the file does not hold, cuts a stale tail
        and reserves the length. Returns noError or the download error
        (1 or 2); work.chunks may be reset. */
    int open (DownloadInfo& work);

    bool isOpen() const noexcept                { return file.isOpen(); }
    /** 0 or the errno, as DestinationFile. */
    int writeAt (const void* data, size_t n, juce::int64 offset)   { return file.writeAt (data, n, offset); }
    int sync()                                  { return file.sync(); }
    int truncate (juce::int64 length)           { return file.truncate (length); }
    int close()                                 { return file.close(); }

    struct MoveResult
    {
        bool moved = false;     // the file is at the target now
        int error = 0;          // errno of closing or reopening, 0 for none
    };

    /** Moves the file from current to target, never replacing a file (to
        another file system by copy, which shouldStop may cut short); it is
        closed meanwhile and reopened (at the new path when moved) if it was
        open. A missing file "moves" when the target is free; a failed move
        leaves the file where it was. */
    MoveResult move (const juce::File& current, const juce::File& target, const std::function<bool()>& shouldStop);

    /** The move itself, for an open file or none: true when the file is at
        the target now. A missing file "moves" when the target is free, so a
        record never points at somebody else's file. Failures are logged. */
    static bool moveFile (const juce::File& current, const juce::File& target,
                          const std::function<bool()>& shouldStop, const LogFunction& log);

    /** The download error a failed write, sync or open means. */
    static int errorFor (int errnoValue) noexcept;
    static juce::String describe (int errnoValue);

private:
    LogFunction log;
    DestinationFile file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunDestination)
};
