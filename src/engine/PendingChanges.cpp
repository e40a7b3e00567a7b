/*
 * Resets and removals are kept as vectors in arrival order, and the new link and destination of
 * retargeted downloads in a map keyed by the same pointer; the loop reads firstReset, then takes
 * it, and forget clears all three before a download is deleted.
 */
#include "engine/PendingChanges.h"

#include <algorithm>

namespace
{
    bool listed (const std::vector<Download*>& list, Download* d)
    {
        return std::find (list.begin(), list.end(), d) != list.end();
    }

    void erase (std::vector<Download*>& list, Download* d)
    {
        list.erase (std::remove (list.begin(), list.end(), d), list.end());
    }
}

void PendingChanges::requestReset (Download& d)
{
    // A repeated request keeps the download's first place in line.
    if (! listed (resets, &d))
        resets.push_back (&d);
}

void PendingChanges::requestRetarget (Download& d, const juce::String& source, const juce::String& destination)
{
    // A later retarget replaces the earlier link and destination while the reset keeps its place.
    targets[&d] = { source, destination };
    requestReset (d);
}

void PendingChanges::requestRemoval (Download& d)
{
    if (! listed (removals, &d))
        removals.push_back (&d);
}

bool PendingChanges::isPending (Download* d) const
{
    return listed (resets, d) || listed (removals, d);
}

bool PendingChanges::isRemovalPending (Download* d) const
{
    return listed (removals, d);
}

Download* PendingChanges::firstReset() const
{
    return resets.empty() ? nullptr : resets.front();
}

std::optional<std::pair<juce::String, juce::String>> PendingChanges::takeFirstReset()
{
    if (resets.empty())
        return std::nullopt;

    auto* d = resets.front();
    resets.erase (resets.begin());

    auto target = targets.find (d);
    // A plain reset also yields none, so the result alone cannot tell it from an empty list.
    if (target == targets.end())
        return std::nullopt;

    auto result = target->second;
    targets.erase (target);
    return result;
}

void PendingChanges::forget (Download* d)
{
    erase (resets, d);
    erase (removals, d);
    targets.erase (d);
}
