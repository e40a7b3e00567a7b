#pragma once

#include "engine/Download.h"

#include <memory>
#include <vector>

/** The downloads in priority order (index 0 first), owned. Not locked: the
    Manager's lock guards it. */
class DownloadList
{
public:
    DownloadList() = default;
    ~DownloadList()                             { clear(); }

    /** Takes loaded downloads in the order of the stored order text (ids
        joined with ","): the first mention counts, unknown ids are skipped,
        and those it does not name follow in the order given. */
    void load (std::vector<std::unique_ptr<Download>>, const juce::String& orderText);

    Download& append (std::unique_ptr<Download>);
    /** Deletes every download, last to first. */
    void clear();
    /** Takes the download out of the list; null when it is not in it. */
    std::unique_ptr<Download> take (Download*);

    Download* find (const juce::String& id) const;
    int indexOf (const juce::String& id) const;
    int size() const noexcept                   { return (int) items.size(); }
    bool isEmpty() const noexcept               { return items.empty(); }

    /** Moves the entry at `from` to `to`, the others keeping their order. */
    void move (int from, int to);

    /** The ids in list order joined with ",". */
    juce::String orderText() const;

    auto begin() const noexcept                 { return items.begin(); }
    auto end() const noexcept                   { return items.end(); }

private:
    std::vector<std::unique_ptr<Download>> items;

    JUCE_DECLARE_NON_COPYABLE (DownloadList)
};
