/*
 * Downloads, verifies and opens the installer that an UpdateInfo names. run checks the manifest
 * against setting "update_server", prepares a private folder, and drives a Download while polling
 * shouldStop and reporting progress. Before the opener gets the file, its place, size and SHA-256
 * are checked. The listener callback only signals ended, which wakes the polling loop before its
 * 100 ms wait runs out. Every failed or cancelled path that comes after the folder is prepared
 * empties it.
 */
#include "engine/UpdateInstaller.h"
#include "engine/UpdateCheck.h"
#include "platform/AppDataFolder.h"
#include "records/Settings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <sys/stat.h>

UpdateInstaller::UpdateInstaller (const UpdateInfo& i, Opener o, ShouldStop s)
    : info (i), opener (std::move (o)), shouldStop (std::move (s))
{
}

UpdateInstaller::~UpdateInstaller() = default;

juce::File UpdateInstaller::getUpdateFolder()
{
    return getAppDataFolder().getChildFile ("update");
}

void UpdateInstaller::downloadThreadFinished (Download&)
{
    // This is called on the download's thread, so it only signals and leaves all other work to
    // run.
    ended.signal();
}

juce::String UpdateInstaller::checkManifest() const
{
    if (! isAllowedUpdateUrl (info.url))
        return "the installer URL is neither https nor loopback";

    // The installer must come from the scheme, host and port in the setting, whatever server the
    // manifest's redirects went through.
    const auto origin = getBareUpdateOrigin (getSetting ("update_server"));
    if (origin.isEmpty() || ! haveSameOrigin (info.url, origin))
        return "the installer URL is not on the update server";

    // parseUpdateInfo sets sha256 only to 64 hex digits, and a size that is missing or negative
    // shows up here as 0 or less.
    if (info.size <= 0 || info.sha256.length() != 64)
        return "the update information gives no size or SHA-256 of the installer";

    return {};
}

bool UpdateInstaller::prepareFolder (const juce::File& folder)
{
    // Another user may write to /tmp, not to this folder: nobody can plant or
    // swap the file between the check and the opening.
    const auto parent = folder.getParentDirectory();
    // The grandparent is created with JUCE's defaults; the parent is made with mode 0700, and a
    // parent that already exists (EEXIST) is accepted as it is.
    parent.getParentDirectory().createDirectory();
    if (::mkdir (parent.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // A symbolic link is removed, not followed.
    if (folder.exists() || folder.isSymbolicLink())
        if (! folder.deleteRecursively (false))
            return false;

    const auto path = folder.getFullPathName().toRawUTF8();
    // chmod follows mkdir because the umask can narrow the mode that mkdir is given.
    return ::mkdir (path, 0700) == 0 && ::chmod (path, 0700) == 0;
}

void UpdateInstaller::emptyFolder (const juce::File& folder)
{
    // The iterator does not recurse; each entry is deleted recursively on its own, and the folder
    // itself stays.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        entry.getFile().deleteRecursively (false);
}

juce::String UpdateInstaller::verify (const juce::File& file, const juce::File& folder) const
{
    // The file must sit directly in the prepared folder and must not be a link, so that no file
    // elsewhere reaches the opener.
    if (file.getParentDirectory() != folder || file.isSymbolicLink() || ! file.existsAsFile())
        return "the installer is not where it was fetched to";

    // For example, a manifest size of 1,048,576 and a file of 1,040,000 bytes fails here before
    // any hash is computed.
    if (file.getSize() != info.size)
        return "the installer has " + juce::String (file.getSize()) + " bytes, not " + juce::String (info.size);

    if (juce::SHA256 (file).toHexString() != info.sha256)
        return "the installer's SHA-256 differs from the update information";

    return {};
}

UpdateInstaller::Outcome UpdateInstaller::run (const Progress& progress)
{
    juce::Logger::writeToLog ("Downloading latest version from " + info.url);

    const auto failed = [] (const juce::String& reason)
    {
        if (reason.isNotEmpty())
            juce::Logger::writeToLog ("Update refused: " + reason);
        juce::Logger::writeToLog ("Failed to download update");
        return Outcome::failed;
    };

    if (const auto problem = checkManifest(); problem.isNotEmpty())
        return failed (problem);

    const auto folder = getUpdateFolder();
    if (! prepareFolder (folder))
        return failed ("cannot create " + folder.getFullPathName());

    const auto cancelled = [&folder]
    {
        emptyFolder (folder);
        juce::Logger::writeToLog ("Update cancelled");
        return Outcome::cancelled;
    };

    // A cancel that comes before the download starts.
    if (shouldStop())
        return cancelled();

    // Not one of the Manager's downloads: no save function, so no row of the
    // downloads table ever holds it, and no queue or global limiter.
    DownloadInfo record;
    record.source = info.url;
    record.destination = folder.getFullPathName();
    record.needsInfo = true;
    record.queueId = 0;

    bool stopped = false;
    juce::File file;
    bool finished = false;
    {
        Download download (record);
        download.addListener (this);
        // The event is reset before start so that a signal left from earlier cannot cut the first
        // wait short.
        ended.reset();
        download.start();

        while (download.isRunning())
        {
            if (shouldStop())
            {
                stopped = true;
                download.stop (3000);
                break;
            }

            if (progress)
            {
                const auto now = download.getInfo();
                // For example, 2,500,000 of 10,000,000 bytes reports 0.25, and a length of 0
                // (still unknown) reports -1.
                progress (now.length > 0 ? (double) now.getDownloadedBytes() / (double) now.length : -1.0);
            }

            ended.wait (100);
        }

        // Read while the download still exists; the path comes from its info as it is now.
        finished = download.isFinished();
        file = juce::File (download.getInfo().destination);
        download.removeListener (this);
    }   // a thread that outlived its 3 s is waited for here, before the file is touched

    if (finished)
    {
        juce::Logger::writeToLog ("Finished download!");

        if (const auto problem = verify (file, folder); problem.isNotEmpty())
        {
            emptyFolder (folder);
            return failed (problem);
        }

        if (! opener (file))
        {
            emptyFolder (folder);
            return failed ("the installer could not be opened");
        }
        return Outcome::opened;
    }

    // finished is checked first, so a cancel that races with a completed download still verifies
    // and opens the file.
    if (stopped)
        return cancelled();

    emptyFolder (folder);
    return failed ({});
}
