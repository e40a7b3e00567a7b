#pragma once

#include "records/DownloadInfo.h"

/** Display states of a download, in the codes the views and storage use. */
enum DisplayState
{
    statePaused = 0,
    stateWaiting = 1,
    stateDownloading = 2,
    stateFinished = 3,
    stateFailed = 4,
    stateScheduled = 5,
    stateQueuePaused = 6,
    stateQueueScheduled = 7,
    stateMoving = 8             // its file is being moved to another place
};

/** What the views and listeners see of a download. */
struct DownloadState
{
    int state = stateWaiting;
    double speed = 0.0;         // bytes per second; only in stateDownloading
    DownloadInfo info;          // copied under the download's lock

    /** The status text key of a display state ("Status_Paused", ...); for
        stateFailed "Status_Failed" (the table shows the error text instead). */
    static juce::String getStatusKey (int state);
};
