/*
 * Keeps the owned downloads in priority order and counts every change of it in generation. Ids are
 * found by a linear scan, so each lookup-based move costs one pass over the list. Positions handed
 * to move must already be valid indices; the public move commands check them through indexOf
 * first.
 */
#include "engine/DownloadOrder.h"
#include "records/Serializable.h"

#include <algorithm>
#include <unordered_map>

void DownloadOrder::clear()
{
    // The generation moves on even when the list is already empty.
    ++generation;
    while (! items.empty())
        items.pop_back();
}

// Entries are appended after any the list already holds.
void DownloadOrder::load (std::vector<std::unique_ptr<Download>> loaded, const juce::String& orderText)
{
    ++generation;
    // Points into loaded, so a download moved out leaves a null there; a second mention of its id
    // finds that null and is skipped.
    std::unordered_map<juce::String, std::unique_ptr<Download>*> byId;
    byId.reserve (loaded.size());
    for (auto& d : loaded)
        byId.emplace (d->getId(), &d);

    for (auto& id : Serializable::splitTokens (orderText))
        if (auto found = byId.find (id); found != byId.end() && *found->second != nullptr)
            items.push_back (std::move (*found->second));

    // Whatever the order text did not claim is still non-null here, including a download whose id
    // repeats an earlier one's, since emplace keeps only the first.
    for (auto& d : loaded)
        if (d != nullptr)
            items.push_back (std::move (d));
}

Download& DownloadOrder::append (std::unique_ptr<Download> d)
{
    ++generation;
    items.push_back (std::move (d));
    return *items.back();
}

std::unique_ptr<Download> DownloadOrder::take (Download* d)
{
    auto found = std::find_if (items.begin(), items.end(), [d] (auto& p) { return p.get() == d; });
    if (found == items.end())
        return nullptr;

    // A download that is not in the list changes nothing, so the generation stays as it was.
    ++generation;
    auto owned = std::move (*found);
    items.erase (found);
    return owned;
}

Download* DownloadOrder::find (const juce::String& id) const
{
    const int i = indexOf (id);
    return i >= 0 ? items[(size_t) i].get() : nullptr;
}

int DownloadOrder::indexOf (const juce::String& id) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getId() == id)
            return (int) i;
    return -1;
}

DownloadOrder::Move DownloadOrder::move (int from, int to)
{
    ++generation;
    const auto first = items.begin();
    // Example with [a,b,c,d]: from 1 to 3 gives [a,c,d,b]; from 3 to 1 gives [a,d,b,c]. With from
    // equal to to, the rotate changes nothing, yet the answer still says moved.
    if (from < to)
        std::rotate (first + from, first + from + 1, first + to + 1);
    else
        std::rotate (first + to, first + from, first + from + 1);
    return { to, true };
}

DownloadOrder::Move DownloadOrder::moveUp (const juce::String& id)
{
    const int p = indexOf (id);
    // A p below 1 covers both the first entry (0) and an unknown id (-1).
    return p < 1 ? Move { 0, false } : move (p, p - 1);
}

DownloadOrder::Move DownloadOrder::moveDown (const juce::String& id)
{
    const int p = indexOf (id), last = size() - 1;
    // On an empty list last is -1, and that is the position answered.
    return p < 0 || p == last ? Move { last, false } : move (p, p + 1);
}

DownloadOrder::Move DownloadOrder::moveToTop (const juce::String& id)
{
    const int p = indexOf (id);
    return p > 0 ? move (p, 0) : Move { 0, false };
}

DownloadOrder::Move DownloadOrder::moveToBottom (const juce::String& id)
{
    const int p = indexOf (id), last = size() - 1;
    return p >= 0 ? move (p, last) : Move { last, false };
}

std::vector<Download*> DownloadOrder::pointers() const
{
    std::vector<Download*> result;
    for (auto& d : items)
        result.push_back (d.get());
    return result;
}

juce::String DownloadOrder::orderText() const
{
    juce::StringArray ids;
    for (auto& d : items)
        ids.add (d->getId());
    return ids.joinIntoString (",");
}
