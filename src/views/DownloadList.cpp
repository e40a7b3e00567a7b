/*
 * Adapts juce::ListBox to BaseDownloadList, acting as its own model. The row count comes from the
 * filtered rows, and each row is filled by a reused DownloadListItem. Mouse and key callbacks go
 * to the shared commands, and each selection change is passed to the registered listeners.
 */
#include "views/DownloadList.h"
#include "views/DownloadListItem.h"

DownloadList::DownloadList (Manager& m, DialogOpeners o)
    : juce::ListBox ({}, nullptr),
      BaseDownloadList (m, std::move (o))
{
    setModel (this);
    // 60 matches the layout in DownloadListItem::resized. A vertical scroll step of 60 moves
    // exactly one row.
    setRowHeight (60);
    getViewport()->setSingleStepSizes (20, 60);
    setMultipleSelectionEnabled (true);
}

DownloadList::~DownloadList() = default;

void DownloadList::addListener (Listener* l)
{
    listeners.add (l);
}

int DownloadList::getNumRows()
{
    return getNumFilteredRows();
}

// Rows are drawn by their DownloadListItem components, so nothing is painted here.
void DownloadList::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

juce::Component* DownloadList::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    // A component that is not a DownloadListItem is deleted and replaced; the ListBox keeps what
    // is returned. Past the end the item keeps its previous content.
    auto* item = dynamic_cast<DownloadListItem*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new DownloadListItem();
    }

    if (auto* s = findRowState (row))
        item->update (*s, isSelected);
    return item;
}

void DownloadList::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

void DownloadList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    openRow (row);
}

void DownloadList::backgroundClicked (const juce::MouseEvent&)
{
    clearSelection();
}

void DownloadList::selectedRowsChanged (int)
{
    // This also fires for the reselection applyFilter does after a refresh.
    for (auto* l : listeners)
        l->downloadListSelectionChanged (this);
}

void DownloadList::deleteKeyPressed (int)
{
    removeSelectedRows();
}

void DownloadList::updateContent()
{
    juce::ListBox::updateContent();
}

juce::SparseSet<int> DownloadList::getSelectedRows() const
{
    return juce::ListBox::getSelectedRows();
}

void DownloadList::selectRow (int row, bool dontScroll, bool deselectOthersFirst)
{
    juce::ListBox::selectRow (row, dontScroll, deselectOthersFirst);
}

void DownloadList::deselectRow (int row)
{
    juce::ListBox::deselectRow (row);
}

void DownloadList::showRow (int row)
{
    juce::ListBox::scrollToEnsureRowIsOnscreen (row);
}

void DownloadList::visibilityChanged()
{
    juce::ListBox::visibilityChanged();
    // The timer skips hidden views, so the list catches up as soon as it is shown again.
    if (isShowing())
        refresh();
}
