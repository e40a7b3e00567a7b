#pragma once

#include "engine/DownloadFilter.h"
#include "engine/DownloadStateList.h"
#include "engine/SelectionSummary.h"
#include "views/DialogOpeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Manager;

/** What the table and the list views share: the polled rows, the filter, the
    context menu and the commands on the selected downloads. Each view derives
    from this beside its JUCE list and implements the five pure operations on
    that list. Message thread only; the views poll every 250 ms while shown
    and refresh when they are shown again. */
class BaseDownloadList  : public juce::Timer
{
public:
    /** Empty openers: the properties and schedule commands open nothing. */
    explicit BaseDownloadList (Manager&, DialogOpeners = {});
    ~BaseDownloadList() override;

    void timerCallback() override;

    /** A new snapshot from the Manager, then the filter. */
    void refresh();
    /** The filter again; the selection then names the same downloads as
        before, in their new rows, and drops those no longer shown. */
    void applyFilter();
    /** A changed filter shows the first selected row when one is still
        listed, else the first row. */
    void setSearchText (const juce::String&);
    /** 0 or less shows every queue. */
    void setQueueFilter (int queueId);

    int getNumFilteredRows() const noexcept         { return (int) filtered.size(); }
    /** Row r of the view; an empty state (no id) past the end. */
    DownloadState getRowState (int row) const;
    /** Null past the end; valid until the next refresh or filter. */
    const DownloadState* findRowState (int row) const;

    /** Copies of the selected rows in ascending row order. */
    std::vector<DownloadState> getSelectedDownloads() const;
    SelectionSummary getSelectionSummary() const;
    /** How many ticks asked the window system whether the view is shown. */
    int getShowingChecks() const noexcept           { return showingChecks; }

    //==============================================================================
    void showContextMenu();
    juce::PopupMenu buildContextMenu (const std::vector<DownloadState>& selection);
    /** Acts on a chosen menu item for the selection the menu was built for. */
    void performMenuCommand (int itemId, const std::vector<DownloadState>& selection);

    void resumeSelected();
    void pauseSelected();
    void moveSelectionUp();
    void moveSelectionDown();
    void scheduleSelected();
    void moveSelectedFiles();

    /** What the chooser's answer does: a chosen file that exists (one
        download) or names that exist in a chosen folder (several) are not
        moved but named in one alert; returns those paths. */
    juce::StringArray moveFilesTo (const std::vector<DownloadState>& selection, const juce::File& chosen);

    void showPropertiesDialog (const DownloadState&);
    void showScheduleDialog (const juce::StringArray& ids, const juce::String& scheduleText);

    //==============================================================================
    /** The double-click, Delete and empty-area rules of both views. */
    void openRow (int row);
    void removeSelectedRows();
    void clearSelection();

    /** Operations each view implements on its JUCE list. */
    virtual void updateContent() = 0;
    virtual juce::SparseSet<int> getSelectedRows() const = 0;
    virtual void selectRow (int row, bool dontScroll, bool deselectOthersFirst) = 0;
    virtual void deselectRow (int row) = 0;
    /** Scrolls the list, if needed, until the row is in view. */
    virtual void showRow (int row) = 0;

protected:
    Manager& manager;

private:
    /** The ids of the selected rows as the rows showed them at the last
        filter. */
    juce::StringArray getSelectedIds() const;
    /** After moves: the rows now holding these downloads are the selection. */
    void selectDownloads (const juce::StringArray& ids);
    void moveSelection (bool up);
    void showSelectionOrTop();
    void showMoveChooser (const std::vector<DownloadState>& selection);

    DownloadStateList snapshot;   // only the changed records copied per refresh
    std::vector<size_t> filtered;   // positions in snapshot
    std::vector<juce::String> rowIds;   // the id of each filtered row, as of the last filter
    DialogOpeners openers;
    DownloadFilter filter;
    std::unique_ptr<juce::FileChooser> chooser;
    int showingChecks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BaseDownloadList)
    JUCE_DECLARE_NON_COPYABLE (BaseDownloadList)
};
