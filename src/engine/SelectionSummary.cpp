/*
 * Folds a selection into the count and flags that the toolbar enables its buttons from.
 */
#include "engine/SelectionSummary.h"

SelectionSummary SelectionSummary::of (const std::vector<DownloadState>& selection)
{
    SelectionSummary summary;
    summary.count = (int) selection.size();

    for (auto& s : selection)
    {
        // A finished row still adds to count above but sets none of the flags.
        if (s.state == stateFinished)
            continue;
        summary.anyPaused |= s.info.paused;
        summary.anyNotPaused |= ! s.info.paused;
        summary.anyFailed |= (s.state == stateFailed);
    }

    return summary;
}
