/*
 * Tests for the per-download settings dialog. They cover what its rows show and which rows take
 * input for each state and login. OK must write exactly six fields to the manager and the
 * database, and Cancel must write none. OK must also never undo what the download itself did after
 * the dialog opened. The form is built from a DownloadState snapshot, so two tests give it a copy
 * older than the manager's and check that the manager's newer state wins. Controls are driven
 * through the fixture's click, press and set helpers, and results are read through both infoOf and
 * storedInfo.
 */
#include "dialogs/DownloadSettings.h"
#include "DialogTestFixture.h"

#include "records/Scheduler.h"
#include "support/CapturingLogger.h"

using Row = DownloadSettings::RowId;

namespace
{
    constexpr int kib = 1024;
    // The two schedule strings differ only in their first field; the OK test expects switchedOff
    // to be stored as an empty schedule.
    const juce::String weekdays = "1,0,1,1,1,1,1,0,900,1700";
    const juce::String switchedOff = "0,0,1,1,1,1,1,0,900,1700";

    class DownloadSettingsTest  : public qortest::DialogTestFixture {};
}

TEST_F (DownloadSettingsTest, RowsShowTheRecordAndTheLoginAndRefererRowsFollowTheBoxAndTheState)
{
    // A second queue lets the queue row show and take a value other than the main queue's id.
    const int second = manager->addQueue ([] { QueueInfo q; q.name = "Second"; return q; }());
    ASSERT_GT (second, 0);

    // loginRows means the username and password take input, and boxAndReferer means the use-auth
    // box and referer row do; a non-empty username ticks the box, the login rows open only when it
    // is ticked and the download is not running, and a downloading record locks all four.
    struct Case { const char* username; int state; bool useAuth, loginRows, boxAndReferer; };
    for (auto c : { Case { "",  stateWaiting,     false, false, true },
                    Case { "u", stateWaiting,     true,  true,  true },
                    Case { "u", statePaused,      true,  true,  true },
                    Case { "u", stateDownloading, true,  false, false },
                    Case { "",  stateDownloading, false, false, false } })
    {
        SCOPED_TRACE (juce::String (c.username) + " in state " + juce::String (c.state));

        DownloadState s;
        s.state = c.state;
        // The snapshot is built by hand instead of being added to the manager, so the rows are
        // checked against this input alone.
        s.info = DownloadInfo::createForUrl ("http://example.com/a.bin", "/tmp/a.bin", second);
        s.info.username = c.username;
        s.info.password = "secret";
        s.info.referer = "http://example.com/page";
        s.info.maxDownloadRate = 524288;
        s.info.schedule = weekdays;

        DownloadSettings form (*manager, s);
        EXPECT_EQ (form.getWidth(), 500);
        EXPECT_EQ (form.getHeight(), 350);
        EXPECT_EQ (form.getValue (Row::urlRow), juce::String ("http://example.com/a.bin"));
        EXPECT_EQ (form.getValue (Row::saveAsRow), juce::String ("/tmp/a.bin"));
        EXPECT_EQ (form.getIntValue (Row::queueRow), second);
        EXPECT_EQ (form.getIntValue (Row::speedLimitRow), 524288);
        EXPECT_EQ (form.getBoolValue (Row::useAuthRow), c.useAuth);
        EXPECT_EQ (form.getValue (Row::usernameRow), juce::String (c.username));
        EXPECT_EQ (form.getValue (Row::passwordRow), juce::String ("secret"));
        EXPECT_EQ (form.getValue (Row::refererRow), juce::String ("http://example.com/page"));
        EXPECT_EQ (form.getValue (Row::scheduleRow), weekdays);

        EXPECT_EQ (controlEnabled (form, Row::useAuthRow), c.boxAndReferer);
        EXPECT_EQ (controlEnabled (form, Row::refererRow), c.boxAndReferer);
        EXPECT_EQ (controlEnabled (form, Row::usernameRow), c.loginRows);
        EXPECT_EQ (controlEnabled (form, Row::passwordRow), c.loginRows);
        // What a running download still takes.
        EXPECT_TRUE (controlEnabled (form, Row::queueRow));
        EXPECT_TRUE (controlEnabled (form, Row::speedLimitRow));
        EXPECT_TRUE (controlEnabled (form, Row::scheduleRow));
    }
}

TEST_F (DownloadSettingsTest, TheUseAuthenticationBoxSwitchesTheLoginRows)
{
    // A new record has no username, so the box starts unticked and the login rows are locked; each
    // click flips both rows.
    DownloadSettings form (*manager, stateOf (add ("a.bin")));
    ASSERT_FALSE (controlEnabled (form, Row::usernameRow));

    click (form, Row::useAuthRow);
    EXPECT_TRUE (controlEnabled (form, Row::usernameRow));
    EXPECT_TRUE (controlEnabled (form, Row::passwordRow));

    click (form, Row::useAuthRow);
    EXPECT_FALSE (controlEnabled (form, Row::usernameRow));
    EXPECT_FALSE (controlEnabled (form, Row::passwordRow));
}

TEST_F (DownloadSettingsTest, OkSetsTheSixFieldsAndNothingElseCancelSetsNothing)
{
    const int second = manager->addQueue ([] { QueueInfo q; q.name = "Second"; return q; }());
    const auto id = add ("a.bin");
    // Headers and a schedule are set first, so the test can show that OK keeps the headers and
    // clears the schedule it was told to switch off.
    manager->updateDownload ([&] { auto r = infoOf (id); r.username = "old"; r.password = "pw";
                                   r.headers = { { "Cookie", "k=v" } }; r.schedule = weekdays; return r; }());
    const auto before = infoOf (id);

    // One set of edits to five rows, applied to both forms so that Cancel and OK are judged on the
    // same input.
    auto edit = [&] (DownloadSettings& form)
    {
        click (form, Row::useAuthRow);   // unticked: the login goes
        form.setIntValue (Row::queueRow, second);
        form.setIntValue (Row::speedLimitRow, 262144);
        form.setValue (Row::refererRow, "http://example.com/new");
        form.setValue (Row::scheduleRow, switchedOff);
    };

    {
        // Cancel must leave the username, queue, speed limit and schedule as they were.
        DownloadSettings form (*manager, stateOf (id));
        edit (form);
        press (form, DownloadSettings::cancelButtonId);
        const auto after = infoOf (id);
        EXPECT_EQ (after.username, juce::String ("old"));
        EXPECT_EQ (after.queueId, QueueInfo::mainQueueId);
        EXPECT_EQ (after.maxDownloadRate, before.maxDownloadRate);
        EXPECT_EQ (after.schedule, weekdays);
    }

    DownloadSettings form (*manager, stateOf (id));
    edit (form);
    press (form, DownloadSettings::okButtonId);

    // Both the manager's copy and the database row must show the six edits, while headers, source,
    // destination and chunks stay unchanged.
    for (auto& r : { infoOf (id), storedInfo (id) })
    {
        EXPECT_EQ (r.username, juce::String());
        EXPECT_EQ (r.password, juce::String());
        EXPECT_EQ (r.queueId, second);
        EXPECT_EQ (r.maxDownloadRate, 262144);
        EXPECT_EQ (r.referer, juce::String ("http://example.com/new"));
        EXPECT_EQ (r.schedule, juce::String()) << "a schedule switched off is stored empty";
        EXPECT_EQ (r.headers, before.headers);
        EXPECT_EQ (r.source, before.source);
        EXPECT_EQ (r.destination, before.destination);
        EXPECT_EQ (r.chunks, before.chunks);
    }
    EXPECT_EQ (stateOf (id).state, stateWaiting) << "no longer held by its schedule";
}

// The dialog's copy said waiting with 10 of 100 bytes; the download finished
// while it was open.
TEST_F (DownloadSettingsTest, ADownloadThatFinishedWhileOpenStaysFinished)
{
    // The manager holds the download finished with 100 bytes in its chunks; the dialog gets a copy
    // edited back to waiting with 10.
    const auto id = add ("a.bin", finished);
    auto opened = stateOf (id);
    opened.state = stateWaiting;
    opened.info.chunks = { 10 };

    DownloadSettings form (*manager, opened);
    form.setIntValue (Row::speedLimitRow, 131072);
    // OK must apply the new speed limit but take neither the copy's state nor its chunks.
    press (form, DownloadSettings::okButtonId);

    EXPECT_EQ (stateOf (id).state, stateFinished);
    EXPECT_EQ (infoOf (id).chunks, std::vector<juce::int64> { 100 });
    EXPECT_EQ (storedInfo (id).maxDownloadRate, 131072);
}

// Opened while the download waits for its probe: the probe then names the
// file and the transfer runs. OK must not point the download back at the name
// the dialog saw, nor start it over.
TEST_F (DownloadSettingsTest, OkAfterTheProbeRenamedTheRunningDownloadKeepsItsFileAndProgress)
{
    // Captures log messages so the test can check below that none says "Stopping download".
    qortest::CapturingLogger logger;
    constexpr std::uint64_t size = 768 * kib;
    // 768 KiB named real-name.bin by the Content-Disposition header and throttled to 128 KiB/s, so
    // the single connection is still running when OK is pressed.
    auto resource = qortest::TestResource::generated (size, 77);
    resource.contentDisposition = "attachment; filename=\"real-name.bin\"";
    resource.bytesPerSecond = 128 * kib;   // one connection: about six seconds
    server.setResource ("/get", resource);

    auto record = DownloadInfo::createForUrl (server.url ("/get"), downloads().getChildFile ("get").getFullPathName(), 1);
    manager->addDownload (record);
    const auto id = record.id;

    // The form opens before the first pass, so its save-as row still holds the name taken from the
    // URL.
    DownloadSettings form (*manager, stateOf (id));
    ASSERT_EQ (form.getValue (Row::saveAsRow), record.destination);

    pass();
    // Over 64 KiB received means the probe has run and renamed the file, which the next two
    // asserts confirm.
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return infoOf (id).getDownloadedBytes() > 64 * kib; }, 20000));
    const auto probed = infoOf (id);
    ASSERT_EQ (juce::File (probed.destination).getFileName(), juce::String ("real-name.bin"));
    ASSERT_EQ (stateOf (id).state, stateDownloading);

    form.setIntValue (Row::speedLimitRow, 4194304);
    // 4194304 is a 4 MiB/s limit, the only field changed here.
    press (form, DownloadSettings::okButtonId);

    const auto after = infoOf (id);
    EXPECT_EQ (after.destination, probed.destination);
    EXPECT_EQ (after.source, probed.source);
    // GE rather than EQ, because the transfer keeps running between the two reads.
    EXPECT_GE (after.getDownloadedBytes(), probed.getDownloadedBytes());
    EXPECT_EQ (after.maxDownloadRate, 4194304);
    EXPECT_EQ (storedInfo (id).destination, probed.destination);

    // A further pass must keep the download running without stopping or restarting it.
    pass();
    EXPECT_EQ (stateOf (id).state, stateDownloading);
    EXPECT_FALSE (logger.contains ("Stopping download"));

    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return stateOf (id).state == stateFinished; }, 60000));
    const juce::File file (probed.destination);
    EXPECT_EQ (file.getSize(), (juce::int64) size);
    EXPECT_EQ (qortest::firstMismatch (file, 77, 0, size), -1);
    // The name taken from the URL must never have been created on disk.
    EXPECT_FALSE (downloads().getChildFile ("get").exists());
}
