#pragma once

#include "engine/Download.h"

#include <memory>
#include <vector>

/** The downloads in priority order (index 0 first), owned. Not locked: the
    Manager's lock guards it. */
class DownloadOrder
{
public:
    DownloadOrder() = default;
    ~DownloadOrder()                             { clear(); }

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
    /** Moves on with every change of the list: an addition, a removal or a move. */
    juce::uint64 getGeneration() const noexcept { return generation; }
    bool isEmpty() const noexcept               { return items.empty(); }

    /** A move command's answer: the position it reports, and whether the
        list changed (only then is the order written). */
    struct Move
    {
        int position = 0;
        bool moved = false;
    };

    /** One up; the first or an unknown id stays, answering 0. */
    Move moveUp (const juce::String& id);
    /** One down; the last or an unknown id stays, answering size - 1. */
    Move moveDown (const juce::String& id);
    /** To position 0, answering 0. */
    Move moveToTop (const juce::String& id);
    /** To the end, answering size - 1; a known id counts as moved even
        when it was last. */
    Move moveToBottom (const juce::String& id);

    /** The downloads in list order. */
    std::vector<Download*> pointers() const;

    /** The ids in list order joined with ",". */
    juce::String orderText() const;

    auto begin() const noexcept                 { return items.begin(); }
    auto end() const noexcept                   { return items.end(); }

private:
    Move move (int from, int to);

    std::vector<std::unique_ptr<Download>> items;
    juce::uint64 generation = 0;

    JUCE_DECLARE_NON_COPYABLE (DownloadOrder)
};
