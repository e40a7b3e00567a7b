/*
 * Keeps at most one dialog of each kind, each built against the shared Manager and shown under a
 * translated title. getOpeners wraps the three show methods as callbacks that capture this, which
 * is how the views reach them.
 */
#include "app/QorViewDialogs.h"
#include "dialogs/DownloadSettings.h"
#include "dialogs/QueueDialogComponent.h"
#include "dialogs/ScheduleSettings.h"
#include "records/LanguageRegistry.h"

QorViewDialogs::QorViewDialogs (Manager& m)
    : manager (m)
{
}

QorViewDialogs::~QorViewDialogs() = default;

DialogOpeners QorViewDialogs::getOpeners()
{
    DialogOpeners openers;
    // Each lambda holds a raw this, so calling an opener after this object is destroyed is
    // undefined.
    openers.showProperties = [this] (const DownloadState& state) { showProperties (state); };
    openers.showSchedule = [this] (const juce::StringArray& ids, const juce::String& text) { showSchedule (ids, text); };
    openers.showQueueSettings = [this] { showQueueSettings(); };
    return openers;
}

// Properties and schedule share their title.
void QorViewDialogs::showProperties (const DownloadState& state)
{
    // The new dialog is built before the assignment destroys the old one, so for a moment both
    // exist.
    propertiesDialog = std::make_unique<DownloadSettings> (manager, state);
    propertiesDialog->showDialog (qor::translate ("Misc_ScheduleDownloads"));
}

void QorViewDialogs::showSchedule (const juce::StringArray& ids, const juce::String& scheduleText)
{
    scheduleDialog = std::make_unique<ScheduleSettings> (manager, ids, scheduleText);
    scheduleDialog->showDialog (qor::translate ("Misc_ScheduleDownloads"));
}

void QorViewDialogs::showQueueSettings()
{
    // The old dialog, and with it its window, goes first.
    queueSettingsDialog.reset();
    queueSettingsDialog = std::make_unique<QueueDialogComponent> (manager);
    queueSettingsDialog->showDialog (qor::translate ("Header_QueueSettings"));
}
