#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

/** Listeners that live on the message thread, called there either at once
    or through a posted call. A posted call holds the list, not its owner, so
    one that arrives after the owner has gone finds the list empty; a
    listener removed before delivery is not called. Message thread only. */
template <typename ListenerType>
class PostedListenerList
{
public:
    ~PostedListenerList()                   { list->clear(); }

    void add (ListenerType* l)
    {
        if (std::find (list->begin(), list->end(), l) == list->end())
            list->push_back (l);
    }

    void remove (ListenerType* l)
    {
        list->erase (std::remove (list->begin(), list->end(), l), list->end());
    }

    void callNow (const std::function<void (ListenerType&)>& call) const
    {
        for (auto* l : std::vector<ListenerType*> (*list))
            call (*l);
    }

    /** From any thread. */
    void post (std::function<void (ListenerType&)> call) const
    {
        juce::MessageManager::callAsync ([l = list, call = std::move (call)]
        {
            for (auto* listener : std::vector<ListenerType*> (*l))
                if (std::find (l->begin(), l->end(), listener) != l->end())
                    call (*listener);
        });
    }

private:
    std::shared_ptr<std::vector<ListenerType*>> list = std::make_shared<std::vector<ListenerType*>>();
};
