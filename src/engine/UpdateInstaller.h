#pragma once

#include "engine/Download.h"
#include "records/UpdateInfo.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Fetches the installer an UpdateInfo names and hands it to the opener,
    with no window of its own (the progress window drives it).

    Nothing is opened unless all of this holds: the installer URL has the
    scheme, host and port of setting "update_server" and passes
    isAllowedUpdateUrl; the manifest gave its size and SHA-256; the file was
    fetched into the private folder getUpdateFolder() (emptied first, mode
    0700) by a Download that is not the Manager's and is never stored; and
    the file has that size and that SHA-256. A failed or cancelled file is
    deleted. */
class UpdateInstaller  : private Download::Listener
{
public:
    enum class Outcome { opened, failed, cancelled };

    /** Opens the verified installer (the desktop's opener in the program). */
    using Opener = std::function<bool (const juce::File&)>;
    /** Asked every 100 ms; true once the user has cancelled. */
    using ShouldStop = std::function<bool()>;
    /** The fraction fetched, or -1 while the size is unknown. */
    using Progress = std::function<void (double)>;

    UpdateInstaller (const UpdateInfo&, Opener, ShouldStop);
    ~UpdateInstaller() override;

    /** Blocking: fetches, checks and opens. Progress is reported on the
        calling thread. Stops the download within 3 s of a cancel. */
    Outcome run (const Progress& progress = {});

    /** getAppDataFolder()/update. */
    static juce::File getUpdateFolder();

private:
    void downloadThreadFinished (Download&) override;
    juce::String checkManifest() const;
    static bool prepareFolder (const juce::File& folder);
    juce::String verify (const juce::File& file, const juce::File& folder) const;
    static void emptyFolder (const juce::File& folder);

    UpdateInfo info;
    Opener opener;
    ShouldStop shouldStop;
    juce::WaitableEvent ended;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateInstaller)
};
