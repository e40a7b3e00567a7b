#pragma once

#include "records/DownloadState.h"

#include <vector>

/** The display states of every download, in the Manager's list order, as of
    the last Manager::refreshDownloadStates. Each entry keeps the revision its
    record was copied at, so that a refresh copies only the records that
    changed since: polling views keep one of these instead of taking a full
    getAllDownloadStates every tick. */
class DownloadStateList
{
public:
    /** What a refresh changed, from least to most. */
    enum class Change
    {
        nothing,
        states,     // display states or speeds, no record
        records     // a record, or the list's length or order
    };

    const std::vector<DownloadState>& getStates() const noexcept    { return states; }
    size_t size() const noexcept                                    { return states.size(); }
    const DownloadState& operator[] (size_t i) const noexcept       { return states[i]; }

    /** Hands the states over and leaves the list empty. */
    std::vector<DownloadState> take() noexcept
    {
        auto result = std::move (states);
        states.clear();
        revisions.clear();
        settled = false;
        return result;
    }

private:
    friend class Manager;

    std::vector<DownloadState> states;
    std::vector<juce::uint64> revisions;   // 0: no copy kept
    // Every download finished, failed or paused, none running or moving, as
    // of these two counters (Download::latestChange, the list's generation).
    bool settled = false;
    juce::uint64 settledChange = 0, settledOrder = 0;
};
