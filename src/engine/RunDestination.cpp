#include "engine/RunDestination.h"
#include "engine/ChunkLayout.h"
#include "engine/FileNaming.h"
#include "platform/FileMove.h"

#include <cstring>

RunDestination::RunDestination (LogFunction f)
    : log (std::move (f))
{
}

int RunDestination::errorFor (int errnoValue) noexcept
{
    return DestinationFile::isNoSpace (errnoValue) ? insufficientDiskSpace : cantWriteToDestination;
}

juce::String RunDestination::describe (int errnoValue)
{
    return juce::String::fromUTF8 (std::strerror (errnoValue));
}

int RunDestination::open (DownloadInfo& work)
{
    const juce::File destination (work.destination);
    destination.getParentDirectory().createDirectory();

    // Space a resumed file already holds counts as available: the first run
    // reserved the whole length.
    if (work.length > 0)
    {
        const auto available = destination.getBytesFreeOnVolume() + DestinationFile::allocatedBytes (destination);
        if (available < work.length)
        {
            log ("Not enough free space for " + destination.getFullPathName() + ": "
                   + juce::String (work.length) + " bytes needed, " + juce::String (available) + " found");
            return insufficientDiskSpace;
        }
    }

    if (DestinationFile::isReadOnlyFile (destination))
        return cantWriteToDestination;

    // Opened and locked before anything is cut, so a second writer of the
    // same path fails instead of unlinking the first one's file.
    const int openError = file.open (destination);
    releaseReservedPath (work.destination);   // the file exists now, or never will

    if (openError != 0)
    {
        log ("Unable to open " + destination.getFullPathName() + ": " + describe (openError));
        return errorFor (openError);
    }

    const auto layout = ChunkLayout::of (work);
    bool resetProgress = ! layout.isRanged();

    // The record's progress is only worth keeping while the file still holds
    // those bytes.
    if (layout.isRanged() && file.getSize() < layout.extentWritten (work.chunks))
    {
        log ("The destination is shorter than the saved progress, starting again");
        resetProgress = true;
    }

    // Without ranges every run writes from byte 0; a longer old file would
    // keep a stale tail.
    const auto keep = layout.isRanged() ? juce::jmax ((juce::int64) 0, work.length) : 0;
    if (file.getSize() > keep)
        if (const int error = file.truncate (keep); error != 0)
        {
            log ("Unable to truncate " + destination.getFullPathName() + ": " + describe (error));
            return cantWriteToDestination;
        }

    if (resetProgress)
        work.resetChunks();

    // Reserve the space on a fresh start; a file already that long (a resume)
    // keeps the blocks it has.
    if (work.length > 0 && file.getSize() < work.length)
    {
        if (const int error = file.allocate (work.length); error != 0)
        {
            log ("Unable to reserve space for " + destination.getFullPathName() + ": " + describe (error));
            return errorFor (error);
        }
    }

    return noError;
}

bool RunDestination::moveFile (const juce::File& current, const juce::File& target,
                               const std::function<bool()>& shouldStop, const LogFunction& log)
{
    if (! current.exists())
    {
        if (! target.exists())
            return true;

        log ("Unable to move to " + target.getFullPathName() + ": a file of that name exists");
        return false;
    }

    const auto moved = moveFileWithoutReplacing (current, target, shouldStop);
    if (! moved.ok())
        log ("Unable to move " + current.getFullPathName() + " to " + target.getFullPathName() + ": " + moved.reason);
    return moved.ok();
}

RunDestination::MoveResult RunDestination::move (const juce::File& current, const juce::File& target,
                                                  const std::function<bool()>& shouldStop)
{
    MoveResult result;

    // Only the download thread touches the file, so the slow parts (sync,
    // rename) need no lock.
    const bool wasOpen = file.isOpen();
    if (const int error = file.close(); error != 0)
    {
        result.error = error;
        return result;
    }

    result.moved = moveFile (current, target, shouldStop, log);

    if (wasOpen)
        result.error = file.open (result.moved ? target : current);

    return result;
}
