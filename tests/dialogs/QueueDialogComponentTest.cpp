/*
 * Tests QueueDialogComponent on the manager and database from ViewTestFixture. The dialog has a
 * list of queues, a settings form for the selected queue, an add/delete toolbar and a close
 * button. Tests drive the form's rows as a user would, run the message loop, and then compare
 * three views of a queue: the manager's copy from findQueue, the database row read by stored, and
 * what the form and list show. Failures are forced by SQLite triggers that abort writes, or by an
 * exclusive lock held from a second connection. The tests then check that the form shows the
 * stored values again and that a single "Error" alert opens. TearDown dismisses alerts before the
 * fixture's own teardown.
 */
#include "dialogs/AlertWindows.h"
#include "dialogs/QueueDialogComponent.h"
#include "app/QorViewDialogs.h"
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextFormValue.h"
#include "records/Database.h"
#include "records/Scheduler.h"
#include "support/CapturingLogger.h"
#include "views/FooterComponent.h"
#include "views/ViewTestFixture.h"

#include <QorResources.h>

namespace
{
    class QueueDialogTest  : public qortest::ViewTestFixture
    {
    protected:
        // Returns the id the manager assigns. -1 is the rate the "no limit" case below selects.
        int addQueue (const juce::String& name, int rate = -1)
        {
            QueueInfo q;
            q.name = name;
            q.maxDownloadRate = rate;
            return manager->addQueue (q);
        }

        // Item texts in list order.
        static juce::StringArray listTexts (QueueDialogComponent& d)
        {
            juce::StringArray texts;
            for (auto& item : d.getQueueList().items)
                texts.add (item.text);
            return texts;
        }

        // Gives 0 when nothing is selected. The main queue has id 1 in these tests, and new queues
        // get higher ids.
        static int selectedId (QueueDialogComponent& d)
        {
            auto* item = d.getQueueList().getSelectedItem();
            return item != nullptr ? item->id : 0;
        }

        static bool deleteEnabled (QueueDialogComponent& d)
        {
            return d.getToolbar().getButton (QueueSettingsToolbar::deleteQueue)->isEnabled();
        }

        // Casts the form row at index id to the type the caller names, so the caller must name the
        // type that row actually holds.
        template <typename Row>
        static Row& row (QueueDialogComponent& d, int id)
        {
            return *dynamic_cast<Row*> (d.getQueueForm().rows[id]);
        }

        void TearDown() override
        {
            // Closes any alert a test left open before the fixture tears down everything else.
            qortest::dismissAlerts();
            ViewTestFixture::TearDown();
        }

        /** Makes the database refuse every write of this kind to the queues,
            at once, with this message. */
        void refuseQueueWrites (const char* what, const char* message)
        {
            // Opens a second connection to the same qor.db the manager writes to. With what =
            // "UPDATE", a trigger named refuse_UPDATE aborts every UPDATE on queues with the given
            // message, which the logger then records.
            DatabaseConnection db (temp.file ("qor.db"));
            db.execute (juce::String ("CREATE TRIGGER refuse_") + what + " BEFORE " + what
                        + " ON queues BEGIN SELECT RAISE (ABORT, '" + message + "'); END");
        }

        static int linesWith (const qortest::CapturingLogger& log, const juce::String& text)
        {
            // Counts lines that contain the text; several matches in one line count once.
            int n = 0;
            for (auto& line : log.getLines())
                n += line.contains (text) ? 1 : 0;
            return n;
        }

        /** The queue as the database holds it. */
        QueueInfo stored (int id)
        {
            // Reads from storage, bypassing the manager's in-memory copy. A missing queue yields a
            // default QueueInfo, whose id the tests expect to be 0.
            std::vector<QueueInfo> all;
            EXPECT_TRUE (storage->getAllQueues (all).wasOk());
            for (auto& q : all)
                if (q.id == id)
                    return q;
            return {};
        }
    };
}

TEST_F (QueueDialogTest, OpensOnTheMainQueueUnderItsTranslatedName)
{
    const int second = addQueue ("Second");
    QueueDialogComponent dialog (*manager);

    EXPECT_EQ (dialog.getWidth(), 610);
    EXPECT_EQ (dialog.getHeight(), 420);
    EXPECT_EQ (listTexts (dialog), juce::StringArray ("Main Download Queue", "Second"));
    // The dialog opens with the main queue (id 1) selected, shown under its translated name.
    EXPECT_EQ (selectedId (dialog), 1);
    EXPECT_TRUE (dialog.getQueueForm().isVisible());
    // The main queue cannot be deleted, so the delete button starts disabled.
    EXPECT_FALSE (deleteEnabled (dialog));
    EXPECT_EQ (dialog.getQueueForm().getValue (QueueSettingsComponent::nameRow), juce::String ("Main Download Queue"));

    // Another queue enables delete; a click below the rows selects none.
    dialog.getQueueList().selectRow (1);
    // Selecting another queue reloads the form from that queue and enables delete.
    EXPECT_EQ (selectedId (dialog), second);
    EXPECT_TRUE (deleteEnabled (dialog));
    EXPECT_EQ (dialog.getQueueForm().getValue (QueueSettingsComponent::nameRow), juce::String ("Second"));

    // Builds a mouse event by hand at position 0,0 with the dialog as both event and originating
    // component. A background click clears the selection, hides the form and disables delete.
    dialog.getQueueList().backgroundClicked ({ juce::MouseInputSource (juce::Desktop::getInstance().getMainMouseSource()),
                                               {}, {}, 0, 0, 0, 0, 0, &dialog, &dialog, juce::Time(), {}, juce::Time(), 1, false });
    EXPECT_EQ (dialog.getQueueList().getNumSelectedRows(), 0);
    EXPECT_FALSE (dialog.getQueueForm().isVisible());
    EXPECT_FALSE (deleteEnabled (dialog));

    // One row at a time.
    dialog.getQueueList().selectRow (0);
    // Asks JUCE not to deselect other rows first, yet only one row ends up selected.
    dialog.getQueueList().selectRow (1, false, false);
    EXPECT_EQ (dialog.getQueueList().getNumSelectedRows(), 1);
}

TEST_F (QueueDialogTest, AddSelectsTheNewQueueAndDeleteMovesItsDownloads)
{
    QueueDialogComponent dialog (*manager);

    // Adding stores the new queue and selects it straight away, without any message loop turn.
    dialog.toolbarButtonClicked (QueueSettingsToolbar::addQueue);
    const int added = selectedId (dialog);
    // Greater than 1 because id 1 is the main queue.
    ASSERT_GT (added, 1);
    EXPECT_EQ (listTexts (dialog)[1], juce::String ("Queue # 1"));
    const auto q = stored (added);
    EXPECT_EQ (q.name, juce::String ("Queue # 1"));
    // A new queue starts with no limit, no schedule and not paused.
    EXPECT_EQ (q.maxDownloadRate, -1);
    EXPECT_EQ (q.schedule, juce::String());
    EXPECT_FALSE (q.paused);
    EXPECT_TRUE (deleteEnabled (dialog));

    // A second one gets the next free name, and is selected by its id.
    dialog.toolbarButtonClicked (QueueSettingsToolbar::addQueue);
    // The second add takes the next free number, so "Queue # 2".
    EXPECT_EQ (dialog.getQueueList().getSelectedItem()->text, juce::String ("Queue # 2"));

    // Two waiting downloads are placed on the first added queue so there is something to move when
    // it is deleted.
    add ("a.bin", waiting, added);
    add ("b.bin", waiting, added);
    // Re-selects the first added queue, because the second add moved the selection to "Queue # 2".
    ASSERT_TRUE (dialog.selectQueue (added));
    dialog.toolbarButtonClicked (QueueSettingsToolbar::deleteQueue);

    // After the delete, the list drops the queue and the selection falls back to the main queue.
    EXPECT_EQ (listTexts (dialog), juce::StringArray ("Main Download Queue", "Queue # 2"));
    EXPECT_EQ (selectedId (dialog), 1);
    EXPECT_FALSE (manager->findQueue (added).has_value());
    // The queue is gone from both the manager and the database, and its downloads now point at the
    // main queue.
    EXPECT_EQ (stored (added).id, 0);
    for (auto& s : manager->getAllDownloadStates())
        EXPECT_EQ (s.info.queueId, QueueInfo::mainQueueId) << s.info.destination;

    // The main queue is never deleted, even when asked.
    dialog.toolbarButtonClicked (QueueSettingsToolbar::deleteQueue);
    // The selection is the main queue at this point, so the click must leave it in place.
    EXPECT_TRUE (manager->findQueue (1).has_value());
}

TEST_F (QueueDialogTest, NameIsStoredAtEachLetterAndNeverEmpty)
{
    const int id = addQueue ("Q");
    QueueDialogComponent dialog (*manager);
    ASSERT_TRUE (dialog.selectQueue (id));
    auto& name = row<TextFormValue> (dialog, QueueSettingsComponent::nameRow);

    // Lets work posted while the dialog opened finish before typing starts.
    qortest::runMessagesFor (5);
    name.editor.setHighlightedRegion ({ 0, name.editor.getTotalNumChars() });   // typed over
    juce::String typed;
    for (auto letter : { "W", "o", "r", "k" })
    {
        typed += letter;
        name.editor.insertTextAtCaret (letter);
        // After each letter the test waits for the manager's copy to match. It then checks that
        // the database row and the list label match and that the same queue is still selected.
        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return manager->findQueue (id)->name == typed; })) << typed << " " << manager->findQueue (id)->name << " shown " << name.getValue();
        EXPECT_EQ (stored (id).name, typed);
        EXPECT_EQ (dialog.getQueueList().getSelectedItem()->text, typed);
        EXPECT_EQ (selectedId (dialog), id);
    }

    // Emptied: a unique name is stored and shown instead.
    name.editor.setText ({}, true);
    // "Queue # 1" is free because the only other queue is the main one.
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return manager->findQueue (id)->name == "Queue # 1"; }));
    qortest::runMessagesFor (5);
    EXPECT_EQ (name.getValue(), juce::String ("Queue # 1"));
    EXPECT_EQ (stored (id).name, juce::String ("Queue # 1"));
}

TEST_F (QueueDialogTest, AHugeNameIsStoredOnceAndCut)
{
    // Each store reloads the form synchronously; a reload that reported a
    // change stored again, and with a huge name the window hung.
    struct Counter  : Manager::Listener
    {
        void queuesChanged() override   { ++stores; }
        int stores = 0;
    };

    // The name is 100000 characters long; cut is its first maxNameLength characters.
    const auto huge = juce::String::repeatedString ("x", 100000);
    const auto cut = huge.substring (0, QueueInfo::maxNameLength);

    enum class Way { paste, set };
    for (auto way : { Way::paste, Way::set })
    {
        const auto what = way == Way::paste ? "paste" : "set";
        // Each pass uses a new queue and a new dialog, so the two ways do not affect each other.
        const int id = addQueue ("Q");
        QueueDialogComponent dialog (*manager);
        ASSERT_TRUE (dialog.selectQueue (id));
        auto& name = row<TextFormValue> (dialog, QueueSettingsComponent::nameRow);
        qortest::runMessagesFor (5);

        // Counts queuesChanged notifications, one for each store the manager reports.
        Counter counter;
        manager->addListener (&counter);

        if (way == Way::paste)
        {
            name.editor.selectAll();
            name.editor.insertTextAtCaret (huge);   // what a paste does
            // The editor itself trims the pasted text to the limit before anything is stored.
            EXPECT_EQ (name.getValue(), cut) << what;
        }
        else
        {
            // Sets the row's value directly, bypassing the editor's own length limit.
            name.setValue (huge);
        }

        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return counter.stores > 0; })) << what;
        // Two rounds of posted messages: a report from the reload would
        // have been delivered, and stored, by then.
        for (int round = 0; round < 2; ++round)
        {
            bool reached = false;
            // When this posted marker runs, every message posted before it has already run.
            juce::MessageManager::callAsync ([&reached] { reached = true; });
            ASSERT_TRUE (qortest::runMessagesUntil ([&] { return reached; })) << what;
        }
        // One store only: the synchronous reload that followed it caused no further store.
        EXPECT_EQ (counter.stores, 1) << what;
        EXPECT_EQ (manager->findQueue (id)->name, cut) << what;
        EXPECT_EQ (stored (id).name, cut) << what;
        EXPECT_EQ (dialog.getQueueList().getSelectedItem()->text, cut) << what;

        manager->removeListener (&counter);
    }
}

TEST_F (QueueDialogTest, EachRowTakesEffectAtOnceAndKeepsTheRow)
{
    const int id = addQueue ("Q");
    // 5000 is not one of the speed limit combo's item ids.
    const int odd = addQueue ("Odd limit", 5000);
    QueueDialogComponent dialog (*manager);
    ASSERT_TRUE (dialog.selectQueue (id));

    auto& pausedRow = row<CheckboxFormValue> (dialog, QueueSettingsComponent::pausedRow);
    auto& limit = row<ComboFormValue> (dialog, QueueSettingsComponent::speedLimitRow);
    auto& schedule = row<ScheduleFormValue> (dialog, QueueSettingsComponent::scheduleRow);

    // The cases run in order on one queue: pause, set a limit, remove it, turn the schedule on,
    // and resume. Each act is followed by a predicate the queue must satisfy.
    struct Case { const char* what; std::function<void()> act; std::function<bool (const QueueInfo&)> holds; };
    for (auto& c : { Case { "pause", [&] { pausedRow.toggle.triggerClick(); }, [] (auto& q) { return q.paused; } },
                     Case { "limit", [&] { limit.comboBox.setSelectedId (256 * 1024); },
                                     [] (auto& q) { return q.maxDownloadRate == 256 * 1024; } },
                     Case { "no limit", [&] { limit.comboBox.setSelectedId (-1); },
                                        [] (auto& q) { return q.maxDownloadRate == -1; } },
                     Case { "schedule", [&] { schedule.enableToggle.triggerClick(); },
                                        [] (auto& q) { return q.schedule.isNotEmpty() && q.schedule.startsWith ("1"); } },
                     Case { "resume", [&] { pausedRow.toggle.triggerClick(); }, [] (auto& q) { return ! q.paused; } } })
    {
        // Each act must reach the manager after messages run, match the database row, and leave
        // the same queue selected even though the store reloads the list.
        c.act();
        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return c.holds (*manager->findQueue (id)); })) << c.what;
        EXPECT_TRUE (c.holds (stored (id))) << c.what;
        EXPECT_EQ (selectedId (dialog), id) << c.what;
    }
    // The final resume case leaves the queue running.
    EXPECT_EQ (manager->isQueuePaused (id), false);

    // A stored limit outside the list shows no item until one is picked.
    ASSERT_TRUE (dialog.selectQueue (odd));
    // Id 0 means no item selected; the stored 5000 is left as it is.
    EXPECT_EQ (limit.comboBox.getSelectedId(), 0);
    EXPECT_EQ (manager->findQueue (odd)->maxDownloadRate, 5000);
}

TEST_F (QueueDialogTest, ARefusedChangeGoesBackAndAlertsOnce)
{
    const int id = addQueue ("Q");
    QueueDialogComponent dialog (*manager);
    ASSERT_TRUE (dialog.selectQueue (id));
    // Lets work posted while the dialog opened finish before writes start failing.
    qortest::runMessagesFor (5);

    auto& form = dialog.getQueueForm();
    auto& name = row<TextFormValue> (dialog, QueueSettingsComponent::nameRow);
    auto& pausedRow = row<CheckboxFormValue> (dialog, QueueSettingsComponent::pausedRow);
    auto& limit = row<ComboFormValue> (dialog, QueueSettingsComponent::speedLimitRow);
    auto& schedule = row<ScheduleFormValue> (dialog, QueueSettingsComponent::scheduleRow);

    // From here on every UPDATE to queues aborts, so no row change in any case can be stored.
    refuseQueueWrites ("UPDATE", "queue write refused");
    qortest::CapturingLogger log;

    // showsStored checks that the row again shows the stored value. For example, "Q" plus a typed
    // "x" gives "Qx", which is refused, so the row shows "Q" again.
    struct Case { const char* what; std::function<void()> act; std::function<bool()> showsStored; };
    for (auto& c : { Case { "name", [&] { name.editor.moveCaretToEnd(); name.editor.insertTextAtCaret ("x"); },
                                    [&] { return name.getValue() == "Q"; } },
                     Case { "emptied name", [&] { name.editor.setText ({}, true); },
                                            [&] { return name.getValue() == "Q"; } },
                     Case { "paused", [&] { pausedRow.toggle.triggerClick(); },
                                      [&] { return ! pausedRow.getBoolValue(); } },
                     Case { "limit", [&] { limit.comboBox.setSelectedId (256 * 1024); },
                                     [&] { return limit.getIntValue() == -1; } },
                     Case { "schedule", [&] { schedule.enableToggle.triggerClick(); },
                                        [&] { return ! schedule.enableToggle.getToggleState(); } } })
    {
        // Starts each case with an empty log so exactly this case's refused writes are counted.
        log.clear();
        c.act();
        // A report of the row going back was posted by now; it arrives before this returns.
        ASSERT_TRUE (qortest::runMessagesPostedSoFar()) << c.what;

        // The row, the manager's copy, the database row and the form's own queue all still hold
        // the stored values.
        EXPECT_TRUE (c.showsStored()) << c.what;
        EXPECT_EQ (linesWith (log, "queue write refused"), 1) << c.what << ": the row going back was taken as a change";
        const auto inEffect = *manager->findQueue (id);
        EXPECT_EQ (inEffect.name, juce::String ("Q")) << c.what;
        EXPECT_FALSE (inEffect.paused) << c.what;
        EXPECT_EQ (inEffect.maxDownloadRate, -1) << c.what;
        EXPECT_EQ (stored (id).name, juce::String ("Q")) << c.what;
        EXPECT_EQ (stored (id).paused, false) << c.what;
        EXPECT_EQ (form.getQueue()->name, juce::String ("Q")) << c.what;
        EXPECT_EQ (selectedId (dialog), id) << c.what;

        EXPECT_TRUE (form.isNotSavedAlertShowing()) << c.what;
        ASSERT_EQ (qortest::openAlerts().size(), 1) << c.what;
        EXPECT_EQ (qortest::openAlerts()[0]->getName(), juce::String ("Error"));

        // A second failure while it shows adds no alert.
        pausedRow.toggle.triggerClick();
        // While the first alert is open, the toggle fails again but opens no second alert.
        ASSERT_TRUE (qortest::runMessagesPostedSoFar()) << c.what;
        EXPECT_EQ (qortest::openAlerts().size(), 1) << c.what;

        // Closing the alert clears the form's flag, so the next case can count one new alert.
        qortest::dismissAlerts();
        EXPECT_FALSE (form.isNotSavedAlertShowing()) << c.what;
    }
}

TEST_F (QueueDialogTest, ALockedDatabaseKeepsTheStoredQueue)
{
    const int id = addQueue ("Q");
    QueueDialogComponent dialog (*manager);
    ASSERT_TRUE (dialog.selectQueue (id));
    auto& pausedRow = row<CheckboxFormValue> (dialog, QueueSettingsComponent::pausedRow);

    DatabaseConnection holder (temp.file ("qor.db"));
    // The exclusive lock blocks the manager's write on the same database file.
    holder.execute ("BEGIN EXCLUSIVE");
    // Sending the notification synchronously makes the store attempt happen while the lock is
    // still held.
    pausedRow.toggle.setToggleState (true, juce::sendNotificationSync);   // a click, at once
    holder.execute ("COMMIT");
    // Anything the click posted (a late report, a retry) runs now that the
    // database is free again, before this barrier returns.
    ASSERT_TRUE (qortest::runMessagesPostedSoFar());

    // Even after the lock is released, the change is not applied. The manager, the row and the
    // form all stay unpaused and the error alert is shown.
    EXPECT_FALSE (manager->findQueue (id)->paused);
    EXPECT_FALSE (pausedRow.getBoolValue());
    EXPECT_FALSE (dialog.getQueueForm().getQueue()->paused);
    EXPECT_TRUE (dialog.getQueueForm().isNotSavedAlertShowing());
    EXPECT_EQ (qortest::openAlerts().size(), 1);
}

TEST_F (QueueDialogTest, AQueueThatCannotBeStoredIsNotAdded)
{
    const int id = addQueue ("Q");
    QueueDialogComponent dialog (*manager);
    ASSERT_TRUE (dialog.selectQueue (id));
    // Every INSERT into queues now aborts, so adding a queue cannot be stored.
    refuseQueueWrites ("INSERT", "queue insert refused");

    dialog.toolbarButtonClicked (QueueSettingsToolbar::addQueue);
    ASSERT_TRUE (qortest::runMessagesPostedSoFar());

    // The failed add leaves the list, the queue count, the selection and the form as they were.
    EXPECT_EQ (listTexts (dialog), juce::StringArray ("Main Download Queue", "Q"));
    EXPECT_EQ (manager->getQueues().size(), 2u);
    EXPECT_EQ (selectedId (dialog), id);
    EXPECT_EQ (dialog.getQueueForm().getValue (QueueSettingsComponent::nameRow), juce::String ("Q"));
    ASSERT_EQ (qortest::openAlerts().size(), 1);
    EXPECT_TRUE (qortest::openAlerts()[0]->getName() == "Error");

    // A second failed add while the alert is open adds no alert.
    dialog.toolbarButtonClicked (QueueSettingsToolbar::addQueue);
    EXPECT_EQ (qortest::openAlerts().size(), 1);
}

TEST_F (QueueDialogTest, ReturnAndEscapeInTheNameFieldDoNothing)
{
    QueueDialogComponent dialog (*manager);
    auto* window = dialog.showDialog ("Queues");
    ASSERT_NE (window, nullptr);
    qortest::runMessagesFor (5);

    auto& name = row<TextFormValue> (dialog, QueueSettingsComponent::nameRow);
    // Focus goes to the name editor, where the key presses must be swallowed.
    name.editor.grabKeyboardFocus();
    ASSERT_TRUE (name.editor.hasKeyboardFocus (false));
    for (auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        // Keys go through the window's peer, as the platform would deliver them.
        window->getPeer()->handleKeyPress (juce::KeyPress (key));
        qortest::runMessagesFor (5);
        EXPECT_TRUE (window->isVisible()) << key;
    }

    // Elsewhere, Escape hides the modal dialog.
    dialog.getCloseButton().grabKeyboardFocus();
    // With focus on the close button, Escape reaches the dialog and hides it.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    qortest::runMessagesFor (5);
    EXPECT_FALSE (window->isVisible());
}

TEST_F (QueueDialogTest, LayoutAndIcons)
{
    QueueDialogComponent dialog (*manager);

    struct Case { int w, h; const char *toolbar, *list, *form, *close; };
    // At 610×420, the toolbar is 200×25 at the bottom left (420 − 25 = 395) and the list fills the
    // 395 pixels above it. The form starts 5 pixels right of the list and runs 405 wide to the
    // edge. Close is 100×28 at the bottom right (610 − 100 = 510). At 150×20, the toolbar takes
    // the full height, the list gets none, and the form and Close have zero width at x 150.
    for (auto c : { Case { 610, 420, "0 395 200 25", "0 0 200 395", "205 0 405 387", "510 392 100 28" },
                    Case { 150, 20, "0 0 150 20", "0 0 150 0", "150 0 0 0", "150 0 0 20" } })
    {
        dialog.setSize (c.w, c.h);
        EXPECT_EQ (dialog.getToolbar().getBounds().toString(), juce::String (c.toolbar));
        EXPECT_EQ (dialog.getQueueList().getBounds().toString(), juce::String (c.list));
        EXPECT_EQ (dialog.getQueueForm().getBounds().toString(), juce::String (c.form));
        EXPECT_EQ (dialog.getCloseButton().getBounds().toString(), juce::String (c.close));
    }

    dialog.setSize (610, 420);
    // Buttons are 14×14 at y 7, placed 24 pixels apart.
    EXPECT_EQ (dialog.getToolbar().getButton (1)->getBounds().toString(), juce::String ("10 7 14 14"));
    EXPECT_EQ (dialog.getToolbar().getButton (2)->getBounds().toString(), juce::String ("34 7 14 14"));
    EXPECT_EQ (dialog.getToolbar().getButton (1)->getTooltip(), juce::String ("Add new queue"));
    EXPECT_EQ (dialog.getToolbar().getButton (2)->getTooltip(), juce::String ("Delete the selected queue"));
    EXPECT_EQ (dialog.getCloseButton().getButtonText(), juce::String ("Close"));

    // The embedded add and delete icons must parse into drawables.
    for (auto [data, size] : { std::pair { QorResources::queue_add_svg, QorResources::queue_add_svgSize },
                               std::pair { QorResources::queue_delete_svg, QorResources::queue_delete_svgSize } })
        EXPECT_NE (juce::Drawable::createFromImageData (data, (size_t) size), nullptr);
}

TEST_F (QueueDialogTest, FooterOpensOneDialogAtATime)
{
    QorViewDialogs dialogs (*manager);
    FooterComponent footer (*manager, dialogs.getOpeners());

    // Opens the dialog through the footer button, then finds it as the content of the current
    // modal DialogWindow. Returns null if either cast fails.
    auto openDialog = [&]() -> QueueDialogComponent*
    {
        footer.toolbarButtonClicked (FooterToolbar::queueSettings);
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        return window != nullptr ? dynamic_cast<QueueDialogComponent*> (window->getContentComponent()) : nullptr;
    };

    auto* first = openDialog();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getWindow()->getName(), juce::String ("Queue Settings"));
    // SafePointers become null once the components they point to are deleted.
    juce::Component::SafePointer<juce::Component> firstDialog (first), firstWindow (first->getWindow());

    auto* second = openDialog();
    ASSERT_NE (second, nullptr);
    // Opening the dialog again deletes the first dialog and its window, leaving a single modal
    // component.
    EXPECT_EQ (firstDialog, nullptr);
    EXPECT_EQ (firstWindow, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // The dialog follows renames made anywhere.
    auto main = *manager->findQueue (1);
    main.name = "Elsewhere";
    ASSERT_TRUE (manager->updateQueue (main));
    // The rename made through the manager shows in the list without any message loop turn.
    EXPECT_EQ (second->getQueueList().items[0].text, juce::String ("Elsewhere"));
}

// The main queue is stored as "<main>", shown in the user's language: the
// translated name stored by merely showing it would stay when the language
// changes.
TEST_F (QueueDialogTest, ShowingAQueueStoresNothing)
{
    // The main queue shows its translated name.
    QueueDialogComponent dialog (*manager);
    EXPECT_EQ (dialog.getQueueForm().getValue (QueueSettingsComponent::nameRow), juce::String ("Main Download Queue"));

    // The barrier: a change in another row, stored after anything that
    // showing the queue would have stored.
    row<CheckboxFormValue> (dialog, QueueSettingsComponent::pausedRow).toggle.triggerClick();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return stored (1).paused; }));
    // The database still holds "<main>", so showing the queue stored no name.
    EXPECT_EQ (stored (1).name, juce::String ("<main>"));
    EXPECT_EQ (dialog.getQueueForm().getValue (QueueSettingsComponent::nameRow), juce::String ("Main Download Queue"));
}
