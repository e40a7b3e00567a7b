#pragma once

#include "forms/BaseSettingsComponent.h"
#include "records/QueueInfo.h"

#include <optional>

class Manager;

/** The form of one queue, embedded in the queue dialog: no buttons, no
    window of its own. Every change is saved at once through the Manager;
    a change the Manager could not store puts the form back to the queue in
    effect and shows one alert at a time. Message thread only. */
class QueueSettingsComponent  : public BaseSettingsComponent
{
public:
    enum RowId
    {
        nameRow = 1,
        pausedRow = 2,
        speedLimitRow = 3,
        scheduleRow = 4
    };

    explicit QueueSettingsComponent (Manager&);

    /** Shows this copy of a queue without reporting any row and without
        storing anything: the Manager calls back synchronously on each
        store, so a reload that stored would store again. */
    void loadQueue (const QueueInfo&);

    /** The copy being edited; empty before the first load. */
    const std::optional<QueueInfo>& getQueue() const noexcept   { return queue; }

    void formValueChanged (int id) override;

private:
    Manager& manager;
    std::optional<QueueInfo> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueueSettingsComponent)
};
