#pragma once

#include "dialogs/QueueSettingsComponent.h"
#include "dialogs/QueueSettingsToolbar.h"
#include "dialogs/SimpleListBox.h"
#include "engine/Manager.h"
#include "forms/DialogComponent.h"

/** The queue dialog: the list of queues with add and delete buttons, and
    the form of the selected queue, which saves every change at once.
    Registered with the Manager from construction to destruction.
    Message thread only. */
class QueueDialogComponent  : public DialogComponent,
                              private SimpleListBox::Listener,
                              private Manager::Listener,
                              private QorToolbarListener,
                              private juce::Button::Listener
{
public:
    explicit QueueDialogComponent (Manager&);
    ~QueueDialogComponent() override;

    /** Rebuilds the list from the Manager, keeping the selected queue (the
        main queue when none was selected or it is gone). */
    void refresh();

    /** Selects the row of this queue; false when the list has none. */
    bool selectQueue (int queueId);

    void toolbarButtonClicked (int commandId) override;
    void resized() override;

    SimpleListBox& getQueueList() noexcept              { return queueList; }
    QueueSettingsComponent& getQueueForm() noexcept     { return queueForm; }
    QueueSettingsToolbar& getToolbar() noexcept         { return toolbar; }
    juce::TextButton& getCloseButton() noexcept         { return closeButton; }

private:
    void selectedRowsChanged (SimpleListBox&) override;
    /** Comes from inside Manager::updateQueue on the message thread, with
        the Manager's lock held: refreshes directly. A MessageManagerLock
        here would take the locks in the wrong order. */
    void queuesChanged() override;
    void buttonClicked (juce::Button*) override;

    Manager& manager;
    SimpleListBox queueList;
    QueueSettingsComponent queueForm;
    QueueSettingsToolbar toolbar;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueueDialogComponent)
};
