/*
 * Keeps a list of the Manager's queues beside a form for the selected queue. refresh rebuilds the
 * list from Manager::getQueues and reselects a row, which drives selectedRowsChanged to load that
 * queue into the form and set the delete button. refresh runs at construction, after each add or
 * delete, and whenever the Manager reports the queues changed. Adding stores a queue under a
 * generated name and then selects it; deleting removes the selected queue and selects the first
 * row.
 */
#include "dialogs/QueueDialogComponent.h"
#include "records/LanguageRegistry.h"

QueueDialogComponent::QueueDialogComponent (Manager& m)
    : manager (m),
      queueForm (m),
      closeButton (qor::translate ("Button_Close"))
{
    setSize (610, 420);
    addAndMakeVisible (queueList);
    addAndMakeVisible (queueForm);
    addAndMakeVisible (toolbar);
    addAndMakeVisible (closeButton);

    queueList.listeners.add (this);
    toolbar.addListener (this);
    closeButton.addListener (this);
    manager.addListener (this);

    queueForm.setVisible (false);
    refresh();
}

QueueDialogComponent::~QueueDialogComponent()
{
    manager.removeListener (this);
}

void QueueDialogComponent::refresh()
{
    const auto* selected = queueList.getSelectedItem();
    // If the kept id is no longer among the queues, row stays 0 and the first row is selected.
    const int keep = selected != nullptr ? selected->id : QueueInfo::mainQueueId;
    int row = 0;

    queueList.items.clear();
    for (auto& q : manager.getQueues())
    {
        if (q.id == keep)
            row = (int) queueList.items.size();
        queueList.items.push_back ({ Manager::queueDisplayName (q), q.id });
    }

    queueList.updateContent();
    queueList.repaint();

    // Selecting the row already selected reports nothing, yet the form must
    // show the fresh record.
    if (queueList.isRowSelected (row) && queueList.getNumSelectedRows() == 1)
        selectedRowsChanged (queueList);
    else
        queueList.selectRow (row);
}

bool QueueDialogComponent::selectQueue (int queueId)
{
    for (size_t i = 0; i < queueList.items.size(); ++i)
    {
        if (queueList.items[i].id == queueId)
        {
            queueList.selectRow ((int) i);
            return true;
        }
    }
    return false;
}

void QueueDialogComponent::selectedRowsChanged (SimpleListBox&)
{
    const int n = queueList.getNumSelectedRows();
    const auto* item = queueList.getSelectedItem();

    // The form is shown only for a single selection, yet it is loaded below whenever at least one
    // row is selected.
    queueForm.setVisible (n == 1);

    // Delete is enabled only for a single selection that is not the main queue.
    if (auto* remove = toolbar.getButton (QueueSettingsToolbar::deleteQueue))
        remove->setEnabled (n == 1 && item != nullptr && item->id != QueueInfo::mainQueueId);

    // If the Manager has no queue with that id, the form keeps what it showed before.
    if (n >= 1 && item != nullptr)
        if (auto copy = manager.findQueue (item->id))
            queueForm.loadQueue (*copy);
}

void QueueDialogComponent::toolbarButtonClicked (int commandId)
{
    switch (commandId)
    {
        case QueueSettingsToolbar::addQueue:
        {
            QueueInfo q;
            q.name = manager.uniqueQueueName (-1);
            const int id = manager.addQueue (q);
            // The list is rebuilt before selecting, so that a newly added queue has a row. An id
            // of 0 or below means nothing was added, and the form shows the alert instead.
            refresh();
            if (id > 0)
                selectQueue (id);
            else
                queueForm.showNotSavedAlert ("Queue_NotAdded");
            break;
        }
        case QueueSettingsToolbar::deleteQueue:
        {
            const auto* item = queueList.getSelectedItem();
            // With nothing selected, -1 is passed as the id.
            manager.deleteQueue (item != nullptr ? item->id : -1);
            refresh();
            // Overrides the selection that refresh kept: after a delete the first row is selected.
            queueList.selectRow (0);
            break;
        }
        default:
            break;
    }
}

void QueueDialogComponent::queuesChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    refresh();
}

void QueueDialogComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        closeDialog();
}

void QueueDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // At the dialog's 610 by 420, the list and toolbar take the left 200 and the form starts at
    // 205, 405 wide. Close is 100 by 28 at (510, 392), and the form is 420 - 28 - 5 = 387 high.
    const int t = juce::jmin (h, 25);
    const int lw = juce::jmin (w, 200);
    const int g = juce::jmin (w - lw, 5);

    toolbar.setBounds (0, h - t, lw, t);
    queueList.setBounds (0, 0, lw, h - t);

    // Close at the bottom right, the form above it.
    const int formWidth = w - lw - g;
    const int cw = juce::jmin (formWidth, 100);
    const int ch = juce::jmin (h, 28);
    closeButton.setBounds (w - cw, h - ch, cw, ch);
    queueForm.setBounds (lw + g, 0, formWidth, h - ch - juce::jmin (h - ch, 5));
}
