/*
 * Keeps a filtered, selected view of the Manager's downloads for both list views, and turns menu
 * and key commands into Manager calls. A 250 ms timer polls the Manager. refresh takes a new
 * snapshot, and applyFilter rebuilds filtered (positions in the snapshot) and rowIds (their ids)
 * before carrying the selection over by id. The derived view supplies the list operations: content
 * updates, selection and scrolling. Every row number here is therefore a row of the filtered view.
 * Menus and choosers act later on a copy of the selection taken when they opened, and a weak
 * reference drops their answer if the list is gone.
 */
#include "views/BaseDownloadList.h"
#include "engine/DownloadMenuIds.h"
#include "engine/Manager.h"
#include "engine/SelectionMoves.h"
#include "records/DownloadRowText.h"
#include "records/LanguageRegistry.h"
#include "records/Scheduler.h"
#include "records/Settings.h"

#include <set>

using Ids = DownloadMenuIds;

BaseDownloadList::BaseDownloadList (Manager& m, DialogOpeners o)
    : manager (m),
      openers (std::move (o))
{
    // Polling starts at construction. timerCallback skips the work while the view or any parent is
    // hidden.
    startTimer (250);
}

BaseDownloadList::~BaseDownloadList() = default;

void BaseDownloadList::timerCallback()
{
    // A derived view that is not a Component has no visibility to ask about, so it refreshes on
    // every tick.
    auto* c = dynamic_cast<juce::Component*> (this);
    if (c == nullptr)
    {
        refresh();
        return;
    }

    // The hidden view would poll for nothing: it refreshes when shown again.
    // isShowing() asks the X server whether the window is minimised, so an
    // idle list, with nothing new to show, is not worth that round trip.
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return;
    // mayHaveChanged is asked before isShowing, so the window-system check runs only on ticks
    // where the Manager may have something new. showingChecks counts exactly those ticks.
    if (! manager.mayHaveChanged (snapshot))
        return;

    ++showingChecks;
    if (c->isShowing())
        refresh();
}

void BaseDownloadList::refresh()
{
    // The filter reads only records: while none changed, the rows it chose
    // are still the right ones. With nothing changed at all, an idle list
    // is not laid out and repainted four times a second.
    switch (manager.refreshDownloadStates (snapshot))
    {
        // With records the rows are chosen again. With states only, the same rows are redrawn from
        // the updated snapshot.
        case DownloadStateList::Change::records:  applyFilter(); break;
        case DownloadStateList::Change::states:   updateContent(); break;
        case DownloadStateList::Change::nothing:  break;
    }
}

// A removal (by any path: Remove Completed, the service, another view) or
// a new order shifts rows under a selection held as row numbers; left alone
// it would name other downloads, and the next Delete would remove them.
void BaseDownloadList::applyFilter()
{
    // The ids the rows showed until now: the snapshot may already hold the
    // new order.
    const auto selectedIds = getSelectedIds();

    // filtered holds positions into snapshot, not copies. findRowState reads through them until
    // the next refresh.
    filtered = filter.apply (snapshot.getStates());
    rowIds.clear();
    rowIds.reserve (filtered.size());
    // rowIds keeps each row's id as of this filter, so the next applyFilter can read the old
    // selection after the snapshot has moved on.
    for (auto i : filtered)
        rowIds.push_back (snapshot[i].info.id);
    updateContent();

    // Example: rows A, B, C with B (row 1) selected. After A is removed the rows are B, C,
    // selectedIds is {B}, and wanted becomes {0}.
    juce::SparseSet<int> wanted;
    if (! selectedIds.isEmpty())
    {
        // A set: with every row selected, a linear search per row would make
        // a refresh of 10,000 rows quadratic.
        const std::set<juce::String> ids (selectedIds.begin(), selectedIds.end());
        for (int row = 0; row < getNumFilteredRows(); ++row)
            if (ids.count (rowIds[(size_t) row]) > 0)
                wanted.addRange ({ row, row + 1 });
    }

    // Untouched when it already holds: every change is a selection report.
    if (wanted == getSelectedRows())
        return;

    // selectRow with dontScroll true and deselectOthersFirst false adds each wanted row without
    // scrolling the list.
    clearSelection();
    for (int i = 0; i < wanted.size(); ++i)
        selectRow (wanted[i], true, false);
}

juce::StringArray BaseDownloadList::getSelectedIds() const
{
    juce::StringArray ids;
    const auto rows = getSelectedRows();
    // Rows past rowIds are skipped, because the list's selection can name rows that the last
    // filter no longer has.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] >= 0 && rows[i] < (int) rowIds.size())
            ids.add (rowIds[(size_t) rows[i]]);
    return ids;
}

void BaseDownloadList::setSearchText (const juce::String& text)
{
    // applyFilter runs even for unchanged text, so the rows follow the current snapshot. Only a
    // real change moves the scroll position.
    const bool changed = text != filter.searchText;
    filter.searchText = text;
    applyFilter();
    if (changed)
        showSelectionOrTop();
}

void BaseDownloadList::setQueueFilter (int queueId)
{
    // As with the search text, an unchanged queue still refilters but keeps the scroll position.
    const bool changed = queueId != filter.queueFilter;
    filter.queueFilter = queueId;
    applyFilter();
    if (changed)
        showSelectionOrTop();
}

// Left alone, the list keeps its scroll offset in a new set of rows: a list
// scrolled down shows only the last matches, the first ones out of view.
void BaseDownloadList::showSelectionOrTop()
{
    if (getNumFilteredRows() == 0)
        return;

    const auto rows = getSelectedRows();
    // SparseSet keeps rows ascending, so rows[0] is the topmost selected row.
    showRow (rows.isEmpty() ? 0 : rows[0]);
}

const DownloadState* BaseDownloadList::findRowState (int row) const
{
    // The pointer is into snapshot and goes stale at the next refresh or filter.
    return row >= 0 && row < (int) filtered.size() ? &snapshot[filtered[(size_t) row]] : nullptr;
}

DownloadState BaseDownloadList::getRowState (int row) const
{
    if (auto* s = findRowState (row))
        return *s;

    // Past the end the result is a default state with no id and statePaused, so callers need no
    // null check.
    DownloadState empty;
    empty.state = statePaused;
    return empty;
}

std::vector<DownloadState> BaseDownloadList::getSelectedDownloads() const
{
    std::vector<DownloadState> result;
    const auto rows = getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        result.push_back (getRowState (rows[i]));
    return result;
}

SelectionSummary BaseDownloadList::getSelectionSummary() const
{
    return SelectionSummary::of (getSelectedDownloads());
}

//==============================================================================
juce::PopupMenu BaseDownloadList::buildContextMenu (const std::vector<DownloadState>& selection)
{
    using qor::translate;
    // The summary's flags decide which state commands appear: Retry only with a failed download,
    // Pause with any not paused, Resume with any paused.
    const auto summary = SelectionSummary::of (selection);
    juce::PopupMenu menu;

    if (summary.anyFailed)
    {
        menu.addItem (Ids::retry, translate ("Menu_RetryDownload"));
        menu.addSeparator();
    }
    if (summary.anyNotPaused)
        menu.addItem (Ids::pause, translate ("Menu_PauseDownload"));
    if (summary.anyPaused)
        menu.addItem (Ids::resume, translate ("Menu_ResumeDownload"));
    menu.addItem (Ids::restart, translate ("Menu_RestartDownload"));
    menu.addItem (Ids::remove, translate ("Menu_RemoveDownload"));
    menu.addSeparator();
    menu.addItem (Ids::removeCompleted, translate ("Menu_RemoveCompleted"));
    menu.addItem (Ids::removeAll, translate ("Menu_RemoveAll"));

    juce::PopupMenu queueMenu;

    // Only a single download gets the file, speed, order and properties items, with ticks for its
    // current queue, speed limit and schedule. An empty or multiple selection takes the else
    // branch.
    if (selection.size() == 1)
    {
        const auto& d = selection.front();
        // Execute and Open Location are greyed out when the destination file does not exist.
        const bool exists = manager.destinationExists (d.info.id);

        menu.addSeparator();
        menu.addItem (Ids::executeFile, translate ("Menu_ExecuteFile"), exists);
        menu.addItem (Ids::openLocation, translate ("Menu_OpenLocation"), exists);

        for (auto& q : manager.getQueues())
            queueMenu.addItem (Ids::queueItem (q.id), Manager::queueDisplayName (q), true, q.id == d.info.queueId);
        menu.addSeparator();
        menu.addSubMenu (translate ("Menu_MoveToQueue"), queueMenu);

        juce::PopupMenu speedMenu;
        // speedItem(-1) is the no-limit entry, ticked when maxDownloadRate is -1.
        speedMenu.addItem (Ids::speedItem (-1), translate ("Settings_NoLimit"), true, d.info.maxDownloadRate == -1);
        speedMenu.addSeparator();
        for (auto rate : Ids::rates)
            speedMenu.addItem (Ids::speedItem (rate), formatSpeed (rate), true, d.info.maxDownloadRate == rate);
        menu.addSubMenu (translate ("Menu_LimitDownloadSpeed"), speedMenu);

        menu.addSeparator();
        menu.addItem (Ids::moveFiles, translate ("Menu_Move"));
        menu.addItem (Ids::schedule, translate ("Menu_Schedule"), true, isScheduleEnabled (d.info.schedule));
        menu.addSeparator();
        menu.addItem (Ids::moveUp, translate ("Menu_MoveUp"));
        menu.addItem (Ids::moveDown, translate ("Menu_MoveDown"));
        menu.addItem (Ids::moveToTop, translate ("Menu_MoveToTop"));
        menu.addItem (Ids::moveToBottom, translate ("Menu_MoveToBottom"));
        menu.addSeparator();
        menu.addItem (Ids::properties, translate ("Menu_Properties"));
    }
    else
    {
        // With no single download to compare against, no queue is ticked.
        for (auto& q : manager.getQueues())
            queueMenu.addItem (Ids::queueItem (q.id), Manager::queueDisplayName (q));
        menu.addSeparator();
        menu.addSubMenu (translate ("Menu_MoveToQueue"), queueMenu);
        menu.addSeparator();
        menu.addItem (Ids::moveFiles, translate ("Menu_Move"));
        menu.addItem (Ids::schedule, translate ("Menu_Schedule"));
    }

    return menu;
}

void BaseDownloadList::showContextMenu()
{
    const auto selection = getSelectedDownloads();
    // The menu answers asynchronously. The weak reference drops the answer if the list was
    // destroyed meanwhile.
    juce::WeakReference<BaseDownloadList> safe (this);

    // The selection is the one the menu was built for, whatever the rows
    // become while it is open.
    buildContextMenu (selection).showMenuAsync (juce::PopupMenu::Options(), [safe, selection] (int itemId)
    {
        if (safe != nullptr)
            safe->performMenuCommand (itemId, selection);
    });
}

void BaseDownloadList::performMenuCommand (int itemId, const std::vector<DownloadState>& selection)
{
    // 0 is the id a dismissed menu reports.
    if (itemId == 0)
        return;

    juce::StringArray ids;
    for (auto& s : selection)
        ids.add (s.info.id);

    switch (itemId)
    {
        // These commands act on the selection as a whole, so they return before the per-download
        // loop.
        case Ids::properties:
            if (! selection.empty())
                showPropertiesDialog (selection.front());
            return;
        case Ids::schedule:
        {
            // The dialog starts from the single download's own schedule when it has one, otherwise
            // from the default with scheduling enabled.
            auto text = getDefaultScheduleWithEnabled (true);
            if (selection.size() == 1 && selection.front().info.schedule.isNotEmpty())
                text = selection.front().info.schedule;
            showScheduleDialog (ids, text);
            return;
        }
        case Ids::removeAll:        manager.removeAllDownloads(); return;
        case Ids::removeCompleted:  manager.removeCompletedDownloads(); return;
        case Ids::moveFiles:        showMoveChooser (selection); return;
        default: break;
    }

    // Queue and speed items carry their value in the item id. decode separates them from the fixed
    // ids, which fall through to the inner switch.
    const auto decoded = Ids::decode (itemId);
    juce::StringArray moved;

    for (auto& id : ids)
    {
        if (decoded.kind == Ids::Decoded::queue)
        {
            manager.setDownloadQueue (id, decoded.value);
            continue;
        }
        if (decoded.kind == Ids::Decoded::speed)
        {
            manager.setDownloadSpeedLimit (id, decoded.value);
            continue;
        }

        switch (itemId)
        {
            case Ids::pause:         manager.pauseDownload (id); break;
            case Ids::resume:        manager.resumeDownload (id); break;
            case Ids::restart:       manager.restartDownload (id); break;
            case Ids::remove:        manager.removeDownload (id); break;
            case Ids::executeFile:   manager.executeFile (id); break;
            case Ids::openLocation:  manager.revealDownloadFile (id); break;
            case Ids::retry:         manager.retryDownload (id); break;
            case Ids::moveUp:        manager.moveDownloadUp (id); moved.add (id); break;
            case Ids::moveDown:      manager.moveDownloadDown (id); moved.add (id); break;
            case Ids::moveToTop:     manager.moveDownloadToTop (id); moved.add (id); break;
            case Ids::moveToBottom:  manager.moveDownloadToBottom (id); moved.add (id); break;
            default: break;
        }
    }

    // Reordering puts downloads on other rows. refresh first, so the rows hold the new order, then
    // select the moved ones by id.
    if (! moved.isEmpty())
    {
        refresh();
        clearSelection();
        selectDownloads (moved);
    }
}

//==============================================================================
void BaseDownloadList::resumeSelected()
{
    for (auto& s : getSelectedDownloads())
        manager.resumeDownload (s.info.id);
}

void BaseDownloadList::pauseSelected()
{
    for (auto& s : getSelectedDownloads())
        manager.pauseDownload (s.info.id);
}

// The Manager returns the moved download's position in its full list; with a
// search or queue filter that is another row of the view. Selecting by id
// keeps the user's selection on the downloads they picked.
void BaseDownloadList::moveSelectionUp()
{
    moveSelection (true);
}

void BaseDownloadList::moveSelectionDown()
{
    moveSelection (false);
}

void BaseDownloadList::moveSelection (bool up)
{
    // The selection is copied before any move, so its ids can be selected again afterwards.
    const auto selection = getSelectedDownloads();
    std::vector<int> rows;
    const auto selected = getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        rows.push_back (selected[i]);

    if (up)
    {
        // The snapshot is not refreshed inside the loop, so each row still maps to the id it
        // showed before the first move.
        for (int row : SelectionMoves::rowsMovingUp (rows))
            manager.moveDownloadUp (getRowState (row).info.id);
    }
    else
    {
        for (int row : SelectionMoves::rowsMovingDown (rows, getNumFilteredRows()))
            manager.moveDownloadDown (getRowState (row).info.id);
    }

    // The moved downloads stay selected wherever the filter shows them now.
    juce::StringArray ids;
    for (auto& s : selection)
        ids.add (s.info.id);
    refresh();
    clearSelection();
    selectDownloads (ids);
}

void BaseDownloadList::selectDownloads (const juce::StringArray& ids)
{
    // selectRow with dontScroll false scrolls to each reselected row. findRowState is not null
    // here because row stays below getNumFilteredRows.
    for (int row = 0; row < getNumFilteredRows(); ++row)
        if (ids.contains (findRowState (row)->info.id))
            selectRow (row, false, false);
}

void BaseDownloadList::scheduleSelected()
{
    juce::StringArray ids;
    for (auto& s : getSelectedDownloads())
        ids.add (s.info.id);
    showScheduleDialog (ids, getDefaultScheduleWithEnabled (true));
}

//==============================================================================
void BaseDownloadList::moveSelectedFiles()
{
    showMoveChooser (getSelectedDownloads());
}

void BaseDownloadList::showMoveChooser (const std::vector<DownloadState>& selection)
{
    // No overwrite prompt: a move never replaces a file, so a confirmed
    // overwrite would do nothing. moveFilesTo refuses existing names instead.
    if (selection.size() == 1)
    {
        // One download gets a save dialog starting at its current destination, so the user names
        // the new file. The chooser member keeps the dialog alive after this call, and a new move
        // replaces any earlier chooser.
        chooser = std::make_unique<juce::FileChooser> ("Move Download", juce::File (selection.front().info.destination), "*", true);
        const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
        juce::WeakReference<BaseDownloadList> safe (this);
        chooser->launchAsync (flags, [safe, selection] (const juce::FileChooser& fc)
        {
            // An empty File is what a cancelled dialog returns, so nothing is moved.
            if (safe != nullptr && fc.getResult() != juce::File())
                safe->moveFilesTo (selection, fc.getResult());
        });
    }
    else if (! selection.empty())
    {
        // Several downloads get a folder dialog starting at the download_location setting, and
        // each file keeps its own name.
        chooser = std::make_unique<juce::FileChooser> ("Move Downloads", resolveHomePath (getSetting ("download_location")), "*", true);
        const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
        juce::WeakReference<BaseDownloadList> safe (this);
        chooser->launchAsync (flags, [safe, selection] (const juce::FileChooser& fc)
        {
            if (safe != nullptr && fc.getResult() != juce::File())
                safe->moveFilesTo (selection, fc.getResult());
        });
    }
}

juce::StringArray BaseDownloadList::moveFilesTo (const std::vector<DownloadState>& selection, const juce::File& chosen)
{
    juce::StringArray refused;

    if (selection.size() == 1)
    {
        // A single move targets the chosen path itself, so any existing file there refuses the
        // move.
        if (chosen.exists())
            refused.add (chosen.getFullPathName());
        else
            manager.moveDownloadFiles (selection.front().info.id, chosen.getFullPathName());
    }
    else
    {
        for (auto& s : selection)
        {
            // For several downloads, each name is checked in the chosen folder and
            // moveDownloadFiles receives the folder. A download whose file name is empty is not
            // checked and is always moved.
            const auto name = DownloadRowText::fileName (s.info.destination);
            const auto target = chosen.getChildFile (name);

            if (name.isNotEmpty() && target.exists())
                refused.add (target.getFullPathName());
            else
                manager.moveDownloadFiles (s.info.id, chosen.getFullPathName());
        }
    }

    // All refused paths go into one alert, one per line. The return value hands the same list to
    // the caller.
    if (! refused.isEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                qor::translate ("AddDownload_DestExists"),
                                                refused.joinIntoString ("\n"));
    return refused;
}

//==============================================================================
void BaseDownloadList::showPropertiesDialog (const DownloadState& state)
{
    // An empty opener does nothing.
    if (openers.showProperties)
        openers.showProperties (state);
}

void BaseDownloadList::showScheduleDialog (const juce::StringArray& ids, const juce::String& scheduleText)
{
    if (openers.showSchedule)
        openers.showSchedule (ids, scheduleText);
}

//==============================================================================
void BaseDownloadList::openRow (int row)
{
    // Past the end the id is empty. Only an existing destination is executed, so double-clicking a
    // row whose file is missing does nothing.
    const auto id = getRowState (row).info.id;
    if (manager.destinationExists (id))
        manager.executeFile (id);
}

void BaseDownloadList::removeSelectedRows()
{
    // The selection is cleared afterwards, so no row stays selected once its download is gone.
    for (auto& s : getSelectedDownloads())
        manager.removeDownload (s.info.id);
    clearSelection();
}

void BaseDownloadList::clearSelection()
{
    const auto rows = getSelectedRows();
    // rows is a copy taken before any deselection, so deselecting does not disturb the loop.
    for (int i = rows.size(); --i >= 0;)
        deselectRow (rows[i]);
}
