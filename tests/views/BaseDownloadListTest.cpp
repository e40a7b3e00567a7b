#include "views/DownloadList.h"
#include "app/QorViewDialogs.h"
#include "dialogs/DownloadSettings.h"
#include "dialogs/ScheduleSettings.h"
#include "views/DownloadTable.h"
#include "engine/DownloadMenuIds.h"
#include "records/Scheduler.h"
#include "support/FakeOpener.h"
#include "ViewTestFixture.h"

#include <map>

using Ids = DownloadMenuIds;

namespace
{
    struct Item { juce::String text; bool enabled = false, ticked = false; };

    /** Every item of the menu and its submenus by id; top-level ids in order,
        with 0 for a separator and -1 for a submenu. */
    struct MenuShape
    {
        std::map<int, Item> items;
        std::vector<int> top;
        juce::StringArray submenus;

        bool has (int id) const   { return items.count (id) > 0; }
    };

    void collect (const juce::PopupMenu& menu, MenuShape& shape, bool isTop)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.subMenu != nullptr)
            {
                shape.submenus.add (item.text);
                if (isTop) shape.top.push_back (-1);
                collect (*item.subMenu, shape, false);
            }
            else if (item.isSeparator)
            {
                if (isTop) shape.top.push_back (0);
            }
            else
            {
                shape.items[item.itemID] = { item.text, item.isEnabled, item.isTicked };
                if (isTop) shape.top.push_back (item.itemID);
            }
        }
    }

    MenuShape shapeOf (const juce::PopupMenu& menu)
    {
        MenuShape shape;
        collect (menu, shape, true);
        return shape;
    }

    class BaseDownloadListTest  : public qortest::ViewTestFixture
    {
    protected:
        std::vector<DownloadState> statesOf (const juce::StringArray& ids)
        {
            std::vector<DownloadState> result;
            for (auto& s : manager->getAllDownloadStates())
                if (ids.contains (s.info.id))
                    result.push_back (s);
            return result;
        }

        juce::StringArray selectedIds (BaseDownloadList& view)
        {
            juce::StringArray ids;
            for (auto& s : view.getSelectedDownloads())
                ids.add (s.info.id);
            return ids;
        }

        juce::String rowsOf (BaseDownloadList& view)
        {
            juce::StringArray rows;
            const auto set = view.getSelectedRows();
            for (int i = 0; i < set.size(); ++i)
                rows.add (juce::String (set[i]));
            return rows.joinIntoString (",");
        }

        void select (BaseDownloadList& view, std::initializer_list<int> rows)
        {
            view.clearSelection();
            for (int r : rows)
                view.selectRow (r, true, false);
        }
    };
}

TEST_F (BaseDownloadListTest, MenuShapes)
{
    const auto fin = add ("done.bin", finished), pau = add ("p.bin", paused), run = add ("r.bin"), bad = add ("bad.bin", failed);
    DownloadTable view (*manager);
    view.refresh();

    struct Case { juce::StringArray ids; std::vector<int> top; };
    for (auto& c : { Case { { fin }, { 3, 4, 0, 15, 14, 0, 6, 7, 0, -1, -1, 0, 18, 9, 0, 10, 11, 12, 13, 0, 5 } },
                     Case { { pau, run }, { 1, 2, 3, 4, 0, 15, 14, 0, -1, 0, 18, 9 } },
                     Case { { bad }, { 17, 0, 1, 3, 4, 0, 15, 14, 0, 6, 7, 0, -1, -1, 0, 18, 9, 0, 10, 11, 12, 13, 0, 5 } },
                     Case { {}, { 3, 4, 0, 15, 14, 0, -1, 0, 18, 9 } } })
    {
        const auto shape = shapeOf (view.buildContextMenu (statesOf (c.ids)));
        EXPECT_EQ (shape.top, c.top) << c.ids.joinIntoString (",");
    }

    // One selected: the queue and speed submenus, execute and open disabled
    // while the file is missing.
    auto one = shapeOf (view.buildContextMenu (statesOf ({ run })));
    EXPECT_EQ (one.submenus.joinIntoString ("|"), juce::String ("Move to Queue|Limit Download Speed"));
    EXPECT_FALSE (one.items[Ids::executeFile].enabled);
    EXPECT_FALSE (one.items[Ids::openLocation].enabled);
    EXPECT_EQ (one.items[Ids::queueItem (1)].text, juce::String ("Main Download Queue"));
    EXPECT_TRUE (one.items[Ids::queueItem (1)].ticked);
    EXPECT_TRUE (one.items[Ids::speedItem (-1)].ticked);
    EXPECT_EQ (one.items[Ids::speedItem (131072)].text, juce::String ("128 KB/s"));
    EXPECT_EQ (one.items[Ids::speedItem (33554432)].text, juce::String ("32 MB/s"));
    EXPECT_FALSE (one.items[Ids::schedule].ticked);

    downloads().getChildFile ("r.bin").replaceWithText ("x");
    one = shapeOf (view.buildContextMenu (statesOf ({ run })));
    EXPECT_TRUE (one.items[Ids::executeFile].enabled);
    EXPECT_TRUE (one.items[Ids::openLocation].enabled);

    // Several selected: no ticks anywhere.
    const auto several = shapeOf (view.buildContextMenu (statesOf ({ pau, run })));
    EXPECT_FALSE (several.items.at (Ids::queueItem (1)).ticked);
    EXPECT_FALSE (several.has (Ids::speedItem (-1)));
}

TEST_F (BaseDownloadListTest, SpeedAndScheduleTicks)
{
    const auto id = add ("a.bin");
    DownloadList view (*manager);

    struct Case { int rate; int tickedItem; };
    for (auto c : { Case { -1, Ids::speedItem (-1) }, Case { 1048576, Ids::speedItem (1048576) },
                    Case { 1000000, 0 }, Case { 0, 0 } })
    {
        manager->setDownloadSpeedLimit (id, c.rate);
        const auto shape = shapeOf (view.buildContextMenu (statesOf ({ id })));
        for (auto& [itemId, item] : shape.items)
        {
            if (Ids::decode (itemId).kind == Ids::Decoded::speed)
            {
                EXPECT_EQ (item.ticked, itemId == c.tickedItem) << "rate " << c.rate << " item " << itemId;
            }
        }
    }

    struct ScheduleCase { const char* schedule; bool ticked; };
    for (auto c : { ScheduleCase { "", false }, ScheduleCase { "1,1,1,1,1,1,1,1,900,1700", true },
                    ScheduleCase { "0,1,1,1,1,1,1,1,900,1700", false } })
    {
        manager->setDownloadSchedule (id, c.schedule);
        const auto shape = shapeOf (view.buildContextMenu (statesOf ({ id })));
        EXPECT_EQ (shape.items.at (Ids::schedule).ticked, c.ticked) << c.schedule;
    }
}

TEST_F (BaseDownloadListTest, CommandsReachTheManager)
{
    const auto a = add ("a.bin"), b = add ("b.bin", finished), c = add ("c.bin"), d = add ("d.bin", finished);
    DownloadTable view (*manager);
    view.refresh();

    view.performMenuCommand (Ids::pause, statesOf ({ a, c }));
    view.performMenuCommand (Ids::speedItem (262144), statesOf ({ a }));
    const auto q = manager->addQueue ([] { QueueInfo info; info.name = "Second"; return info; }());
    view.performMenuCommand (Ids::queueItem (q), statesOf ({ c }));
    for (auto& s : manager->getAllDownloadStates())
    {
        EXPECT_EQ (s.info.paused, s.info.id == a || s.info.id == c);
        EXPECT_EQ (s.info.maxDownloadRate, s.info.id == a ? 262144 : -1);
        EXPECT_EQ (s.info.queueId, s.info.id == c ? q : 1);
    }

    // Remove Completed takes every finished download, selected or not.
    view.performMenuCommand (Ids::removeCompleted, statesOf ({ a }));
    applyPending();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (","), juce::String ("a.bin,c.bin"));
    juce::ignoreUnused (b, d);

    // Delete removes the selected rows and leaves nothing selected.
    view.refresh();
    select (view, { 1 });
    view.deleteKeyPressed (1);
    applyPending();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (","), juce::String ("a.bin"));
    EXPECT_TRUE (view.getSelectedRows().isEmpty());

    // Remove All with one selected removes every download.
    add ("e.bin");
    view.performMenuCommand (Ids::removeAll, statesOf ({ a }));
    applyPending();
    EXPECT_TRUE (manager->getAllDownloadStates().empty());

    // A dismissed menu does nothing.
    add ("f.bin");
    view.performMenuCommand (0, statesOf ({}));
    EXPECT_EQ (manager->getAllDownloadStates().size(), 1u);
}

TEST_F (BaseDownloadListTest, ToolbarAndMenuMoves)
{
    for (auto name : { "0", "1", "2", "3", "4" })
        add (name);
    DownloadTable view (*manager);
    view.refresh();

    // The first two rows selected: nothing moves.
    select (view, { 0, 1 });
    view.moveSelectionUp();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("01234"));

    // Rows 0 and 2: only row 2 moves, to row 1; both stay selected.
    select (view, { 0, 2 });
    view.moveSelectionUp();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("02134"));
    EXPECT_EQ (rowsOf (view), juce::String ("0,1"));

    // Toolbar Move Down, lowest selected row first.
    select (view, { 0, 3 });
    view.moveSelectionDown();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("20143"));
    EXPECT_EQ (rowsOf (view), juce::String ("1,4"));

    // A block at the bottom stays.
    select (view, { 3, 4 });
    view.moveSelectionDown();
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("20143"));

    // Menu Move Down on two adjacent rows: each moves once, top one first.
    view.performMenuCommand (Ids::moveDown, { view.getRowState (1), view.getRowState (2) });
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("20143"));

    view.performMenuCommand (Ids::moveToTop, { view.getRowState (3) });
    EXPECT_EQ (fileNamesInOrder().joinIntoString (""), juce::String ("42013"));
    EXPECT_EQ (rowsOf (view), juce::String ("0"));
}

// With a search in force, the Manager's position of a moved download is
// another row of the view: the selection must follow the download.
TEST_F (BaseDownloadListTest, MovesKeepTheMovedDownloadSelectedUnderAFilter)
{
    for (bool table : { true, false })
    {
        manager->removeAllDownloads();
        applyPending();
        const auto b1 = add ("b1"), a1 = add ("a1"), a2 = add ("a2"), b2 = add ("b2");
        juce::ignoreUnused (a1, a2);

        std::unique_ptr<BaseDownloadList> view;
        if (table) view = std::make_unique<DownloadTable> (*manager);
        else       view = std::make_unique<DownloadList> (*manager);
        view->refresh();
        view->setSearchText ("b");
        ASSERT_EQ (view->getNumFilteredRows(), 2);

        // Menu: b1 goes down one place in the full list (to 1), still row 0 here.
        select (*view, { 0 });
        view->performMenuCommand (Ids::moveDown, view->getSelectedDownloads());
        EXPECT_EQ (selectedIds (*view).joinIntoString (","), b1) << (table ? "table" : "list");

        // Toolbar: b2 goes up from 3 to 2; row 2 does not even exist in the view.
        select (*view, { 1 });
        view->moveSelectionUp();
        EXPECT_EQ (selectedIds (*view).joinIntoString (","), b2) << (table ? "table" : "list");

        // Filtered out after the move: nothing is selected.
        view->setQueueFilter (99);
        view->performMenuCommand (Ids::moveToBottom, { manager->getAllDownloadStates().front() });
        EXPECT_TRUE (view->getSelectedRows().isEmpty());
    }
}

// A move never replaces a file, so a chosen path that exists must be refused
// up front instead of confirmed and then silently not moved.
TEST_F (BaseDownloadListTest, MovingFilesRefusesNamesThatExist)
{
    const auto a = add ("a.bin"), b = add ("b.bin");
    downloads().getChildFile ("a.bin").replaceWithText ("mine a");
    downloads().getChildFile ("b.bin").replaceWithText ("mine b");
    const auto target = temp.file ("target");
    target.createDirectory();
    target.getChildFile ("a.bin").replaceWithText ("somebody else's");

    DownloadTable view (*manager);
    view.refresh();

    // The files move on threads of their own.
    const auto waitForMoves = [&]
    {
        for (auto& id : { a, b })
            manager->withDownload (id, [] (Download& d) { EXPECT_TRUE (d.waitForMove (10000)); });
    };

    // One download onto an existing file: named, nothing moves.
    auto refused = view.moveFilesTo (statesOf ({ a }), target.getChildFile ("a.bin"));
    EXPECT_EQ (refused.joinIntoString (","), target.getChildFile ("a.bin").getFullPathName());
    EXPECT_EQ (downloads().getChildFile ("a.bin").loadFileAsString(), juce::String ("mine a"));
    EXPECT_EQ (target.getChildFile ("a.bin").loadFileAsString(), juce::String ("somebody else's"));

    // Several into a folder: the existing name is skipped, the other moves.
    refused = view.moveFilesTo (statesOf ({ a, b }), target);
    waitForMoves();
    EXPECT_EQ (refused.joinIntoString (","), target.getChildFile ("a.bin").getFullPathName());
    EXPECT_EQ (target.getChildFile ("a.bin").loadFileAsString(), juce::String ("somebody else's"));
    EXPECT_EQ (target.getChildFile ("b.bin").loadFileAsString(), juce::String ("mine b"));
    for (auto& s : manager->getAllDownloadStates())
        EXPECT_EQ (juce::File (s.info.destination).getParentDirectory(), s.info.id == b ? target : downloads());

    // A free name moves.
    refused = view.moveFilesTo (statesOf ({ a }), target.getChildFile ("renamed.bin"));
    waitForMoves();
    EXPECT_TRUE (refused.isEmpty());
    EXPECT_EQ (target.getChildFile ("renamed.bin").loadFileAsString(), juce::String ("mine a"));

    // Each refusal showed one alert naming the paths.
    int alerts = 0;
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            EXPECT_EQ (alert->getName(), juce::String ("A file with this name already exists"));
            ++alerts;
        }
    EXPECT_EQ (alerts, 2);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    qortest::runMessagesFor (50);
}

TEST_F (BaseDownloadListTest, DoubleClickOpensOnlyAnExistingFile)
{
    qortest::FakeOpener opener (temp);
    add ("gone.bin");
    add ("here.bin");
    downloads().getChildFile ("here.bin").replaceWithText ("x");
    DownloadList view (*manager);
    view.refresh();

    view.openRow (0);
    view.openRow (5);   // past the end: an empty state
    view.openRow (1);
    EXPECT_EQ (opener.allCalls().joinIntoString (","), downloads().getChildFile ("here.bin").getFullPathName());
}

TEST_F (BaseDownloadListTest, SelectionSummaryAndEmptyRows)
{
    add ("a", paused);
    add ("b", finished);
    DownloadList view (*manager);
    view.refresh();

    select (view, { 0, 1 });
    auto summary = view.getSelectionSummary();
    EXPECT_TRUE (summary.anyPaused);
    EXPECT_FALSE (summary.anyNotPaused);
    EXPECT_EQ (summary.count, 2);

    // A row past the end yields an empty state whose id names no download.
    const auto empty = view.getRowState (7);
    EXPECT_TRUE (empty.info.id.isEmpty());
    EXPECT_EQ (empty.state, 0);
}

// Each opening replaces the dialog of that kind, window and all.
TEST_F (BaseDownloadListTest, PropertiesAndScheduleDialogsReplaceTheirPredecessors)
{
    const auto a = add ("a.bin"), b = add ("b.bin");
    manager->setDownloadSchedule (a, "1,0,1,1,1,1,1,0,900,1700");
    QorViewDialogs dialogs (*manager);
    DownloadList view (*manager, dialogs.getOpeners());
    view.refresh();

    auto shown = [] { return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()); };

    view.performMenuCommand (Ids::properties, statesOf ({ a }));
    ASSERT_NE (shown(), nullptr);
    EXPECT_EQ (shown()->getName(), juce::String ("Schedule Downloads"));
    juce::Component::SafePointer<DownloadSettings> first (dynamic_cast<DownloadSettings*> (shown()->getContentComponent()));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getValue (DownloadSettings::saveAsRow), downloads().getChildFile ("a.bin").getFullPathName());

    view.performMenuCommand (Ids::properties, statesOf ({ b }));
    EXPECT_EQ (first, nullptr);
    auto* second = dynamic_cast<DownloadSettings*> (shown()->getContentComponent());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getValue (DownloadSettings::saveAsRow), downloads().getChildFile ("b.bin").getFullPathName());

    juce::Component::SafePointer<ScheduleSettings> previous;
    struct Case { juce::StringArray ids; juce::String text; };
    for (auto& c : { Case { { a }, "1,0,1,1,1,1,1,0,900,1700" },
                     Case { { a, b }, getDefaultScheduleWithEnabled (true) } })
    {
        select (view, {});
        for (auto& id : c.ids)
            view.selectRow (manager->indexOf (id), true, false);

        view.performMenuCommand (Ids::schedule, view.getSelectedDownloads());
        EXPECT_EQ (previous, nullptr);
        ASSERT_NE (shown(), nullptr);
        EXPECT_EQ (shown()->getName(), juce::String ("Schedule Downloads"));
        auto* form = dynamic_cast<ScheduleSettings*> (shown()->getContentComponent());
        ASSERT_NE (form, nullptr);
        EXPECT_EQ (form->getValue (ScheduleSettings::scheduleRow), c.text);

        form->buttonPressed (ScheduleSettings::okButtonId);
        for (auto& id : c.ids)
            EXPECT_EQ (manager->getDownloadState (id)->info.schedule, c.text);
        previous = form;
    }
}

// Rows renumber when downloads go by any other path than the Delete key
// (Remove Completed, the service, the other view): the highlight must stay
// on the downloads the user picked, or the next Remove takes the wrong one.
TEST_F (BaseDownloadListTest, SelectionFollowsItsDownloadsWhenRowsRenumber)
{
    const auto a = add ("a.bin", finished), b = add ("b.bin"), c = add ("c.bin", finished), d = add ("d.bin");
    DownloadTable table (*manager);
    DownloadList list (*manager);
    for (BaseDownloadList* view : { (BaseDownloadList*) &table, (BaseDownloadList*) &list })
    {
        view->refresh();
        select (*view, { 1, 3 });
        EXPECT_EQ (selectedIds (*view), juce::StringArray (b, d));
    }

    manager->removeCompletedDownloads();
    applyPending();
    for (BaseDownloadList* view : { (BaseDownloadList*) &table, (BaseDownloadList*) &list })
    {
        view->refresh();
        EXPECT_EQ (rowsOf (*view), juce::String ("0,1"));
        EXPECT_EQ (selectedIds (*view), juce::StringArray (b, d));
    }

    // A selected download that goes leaves the others selected; a new one
    // in front of them moves the highlight with them.
    manager->removeDownload (b);
    applyPending();
    const auto e = add ("e.bin");
    manager->moveDownloadToTop (e);
    for (BaseDownloadList* view : { (BaseDownloadList*) &table, (BaseDownloadList*) &list })
    {
        view->refresh();
        EXPECT_EQ (selectedIds (*view), juce::StringArray (d));
        EXPECT_EQ (rowsOf (*view), juce::String ("1"));
    }

    // Hidden by the search: no longer selected, and not again when shown.
    for (BaseDownloadList* view : { (BaseDownloadList*) &table, (BaseDownloadList*) &list })
    {
        view->setSearchText ("e.");
        EXPECT_EQ (rowsOf (*view), juce::String());
        view->setSearchText ({});
        EXPECT_EQ (rowsOf (*view), juce::String());
    }
    juce::ignoreUnused (a, c);
}

// A list scrolled down keeps its offset in the new rows unless told: the
// first matches, or the selected download, would be out of view.
TEST_F (BaseDownloadListTest, AChangedFilterShowsTheSelectionOrTheFirstRow)
{
    for (int i = 0; i < 60; ++i)
        add ("f_" + juce::String (i).paddedLeft ('0', 3) + ".bin");

    DownloadTable table (*manager);
    DownloadList list (*manager);
    for (BaseDownloadList* view : { (BaseDownloadList*) &table, (BaseDownloadList*) &list })
    {
        auto& box = dynamic_cast<juce::ListBox&> (*view);
        box.setBounds (0, 0, 400, 200);   // fewer rows than the ten matches
        box.setVisible (true);
        view->refresh();

        auto* viewport = box.getViewport();
        const auto inView = [&] (int row)
        {
            const int top = row * box.getRowHeight(), y = viewport->getViewPositionY();
            return top >= y && top + box.getRowHeight() <= y + viewport->getViewHeight();
        };
        const auto toTheEnd = [&] { box.scrollToEnsureRowIsOnscreen (view->getNumFilteredRows() - 1); };

        toTheEnd();
        view->setSearchText ("_05");
        EXPECT_EQ (viewport->getViewPositionY(), 0) << "nothing selected";

        view->selectRow (1, true, true);   // f_051
        toTheEnd();
        view->setSearchText ("f_05");
        EXPECT_TRUE (inView (1)) << "selected, still listed";

        view->setSearchText ({});
        EXPECT_EQ (rowsOf (*view), juce::String ("51"));
        EXPECT_TRUE (inView (51)) << "selected, search cleared";

        view->clearSelection();
        toTheEnd();
        view->setQueueFilter (QueueInfo::mainQueueId);
        EXPECT_EQ (viewport->getViewPositionY(), 0) << "queue chosen";
    }
}
