#include "dialogs/QueueSettingsComponent.h"
#include "engine/Manager.h"
#include "forms/CheckboxFormValue.h"
#include "forms/DownloadSpeedLimitValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextFormValue.h"
#include "records/LanguageRegistry.h"

QueueSettingsComponent::QueueSettingsComponent (Manager& m)
    : manager (m)
{
    addTab (qor::translate ("Tabs_General"));

    currentSection = 0;
    auto* name = new TextFormValue (qor::translate ("EditQueue_Name"), {});
    name->editor.setInputRestrictions (QueueInfo::maxNameLength);
    addFormValue (nameRow, name);
    addFormValue (pausedRow, new CheckboxFormValue (qor::translate ("EditQueue_Paused"), {}));
    currentSection = 1;
    addFormValue (speedLimitRow, new DownloadSpeedLimitValue (qor::translate ("EditQueue_LimitDesc"), {}));
    currentSection = 2;
    addFormValue (scheduleRow, new ScheduleFormValue (qor::translate ("Misc_EnableSchedule"), {}));
}

void QueueSettingsComponent::loadQueue (const QueueInfo& copy)
{
    queue = copy;
    setValueQuietly (nameRow, Manager::queueDisplayName (copy));

    setBoolValue (pausedRow, copy.paused);
    setIntValue (speedLimitRow, copy.maxDownloadRate <= 0 ? -1 : copy.maxDownloadRate);
    setValue (scheduleRow, copy.schedule);
}

void QueueSettingsComponent::formValueChanged (int id)
{
    if (! queue.has_value())
        return;

    const QueueInfo before = *queue;

    switch (id)
    {
        case nameRow:
            queue->name = getValue (nameRow);
            if (queue->name.isEmpty())
            {
                // Shown without a report: it is stored just below.
                queue->name = manager.uniqueQueueName (queue->id);
                setValueQuietly (nameRow, queue->name);
            }
            break;
        case pausedRow:      queue->paused = getBoolValue (pausedRow); break;
        case speedLimitRow:  queue->maxDownloadRate = getIntValue (speedLimitRow); break;
        case scheduleRow:    queue->schedule = getValue (scheduleRow); break;
        default:             break;
    }

    // A report can trail the reload that showed its text (the editor posts
    // it): storing what is already stored would reload and report again.
    if (queue->name == before.name && queue->paused == before.paused
        && queue->maxDownloadRate == before.maxDownloadRate && queue->schedule == before.schedule)
        return;

    // A copy: the Manager tells the dialog before it returns, and the
    // dialog's refresh replaces this form's queue meanwhile.
    const QueueInfo edited = *queue;

    if (! manager.updateQueue (edited))
    {
        // The form shows what is in effect, and putting it back is no edit
        // to store again (which would fail again, and again).
        if (auto stored = manager.findQueue (edited.id))
            loadQueue (*stored);
        showNotSavedAlert();
    }
}
