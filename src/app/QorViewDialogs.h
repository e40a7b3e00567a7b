#pragma once

#include "views/DialogOpeners.h"

#include <memory>

class DialogComponent;
class Manager;

/** The dialogs the download views and the footer open: the properties, the
    schedule and the queue settings, one of each kind. Opening a kind again
    deletes the dialog held before, and its window with it. The openers
    handed to the views call into this object, which must outlive them.
    Message thread only. */
class QorViewDialogs
{
public:
    explicit QorViewDialogs (Manager&);
    ~QorViewDialogs();

    DialogOpeners getOpeners();

    void showProperties (const DownloadState&);
    void showSchedule (const juce::StringArray& ids, const juce::String& scheduleText);
    void showQueueSettings();

    DialogComponent* getPropertiesDialog() const noexcept      { return propertiesDialog.get(); }
    DialogComponent* getScheduleDialog() const noexcept        { return scheduleDialog.get(); }
    DialogComponent* getQueueSettingsDialog() const noexcept   { return queueSettingsDialog.get(); }

private:
    Manager& manager;
    std::unique_ptr<DialogComponent> propertiesDialog, scheduleDialog, queueSettingsDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorViewDialogs)
};
