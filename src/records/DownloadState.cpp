/*
 * Maps each display state code to the key its status text is translated from; callers such as the
 * row texts pass the key to qor::translate, and a code outside 0 to 8 gives an empty key.
 */
#include "records/DownloadState.h"

juce::String DownloadState::getStatusKey (int state)
{
    switch (state)
    {
        case statePaused:          return "Status_Paused";
        case stateWaiting:         return "Status_Waiting";
        case stateDownloading:     return "Status_Downloading";
        case stateFinished:        return "Status_Finished";
        case stateFailed:          return "Status_Failed";
        case stateScheduled:       return "Status_Scheduled";
        case stateQueuePaused:     return "Status_QueueIsPaused";
        case stateQueueScheduled:  return "Status_QueueScheduled";
        case stateMoving:          return "Status_Moving";
        default:                   return {};
    }
}
