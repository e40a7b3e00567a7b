#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class Download;

/** Restarts and removals asked for by commands and applied by the manager
    loop, in arrival order; each download is listed once per kind. Not
    locked: the Manager's lock guards it. */
class PendingChanges
{
public:
    void requestReset (Download&);
    /** A reset that also gives the download a new link and destination. */
    void requestRetarget (Download&, const juce::String& source, const juce::String& destination);
    void requestRemoval (Download&);

    bool isPending (Download*) const;
    bool isRemovalPending (Download*) const;

    Download* firstReset() const;
    /** Drops the first reset; its new link and destination, if any. */
    std::optional<std::pair<juce::String, juce::String>> takeFirstReset();

    const std::vector<Download*>& getRemovals() const noexcept   { return removals; }

    /** Forgets everything pending for a download about to be deleted. */
    void forget (Download*);

private:
    std::vector<Download*> resets, removals;
    std::map<Download*, std::pair<juce::String, juce::String>> targets;
};
