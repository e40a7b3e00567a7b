#pragma once

#include "records/DownloadState.h"

#include <vector>

/** What the toolbar buttons are enabled from: finished downloads count only
    in count. */
struct SelectionSummary
{
    bool anyPaused = false;
    bool anyNotPaused = false;
    bool anyFailed = false;
    int count = 0;

    static SelectionSummary of (const std::vector<DownloadState>& selection);
};
