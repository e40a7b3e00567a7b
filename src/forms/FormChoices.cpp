/*
 * Builds combo items: one per queue in the Manager's order with the queue's id, and the numbers 1
 * to n with ids equal to the numbers.
 */
#include "forms/FormChoices.h"
#include "engine/Manager.h"

juce::Array<ComboFormValue::Item> getQueueChoices (Manager& manager)
{
    juce::Array<ComboFormValue::Item> items;

    for (const auto& queue : manager.getQueues())
        items.add ({ queue.getDisplayName(), queue.id });

    return items;
}

juce::Array<ComboFormValue::Item> getNumberChoices (int n)
{
    juce::Array<ComboFormValue::Item> items;

    // When n is zero or less, the list stays empty.
    for (int i = 1; i <= n; ++i)
        items.add ({ juce::String (i), i });

    return items;
}
