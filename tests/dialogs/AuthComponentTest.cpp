/*
 * Tests for the login dialog that opens when a server refuses a download. They check which host
 * the dialog shows and saves a login under, and that Add replaces a saved login and restarts the
 * download from byte zero. They also check that the save box writes the remember_auth setting at
 * once, even when the dialog is cancelled. Each test makes a refused download with addRefused,
 * opens an AuthComponent on its record and drives it through fillAndAdd or the fixture's click and
 * press helpers. It then compares the manager's copy, the database row and the stored logins.
 */
#include "dialogs/AuthComponent.h"
#include "DialogTestFixture.h"

#include "app/QorComponent.h"
#include "platform/ClipboardReader.h"

using Row = AuthComponent::RowId;

namespace
{
    // Adds two helpers to the dialog fixture so each test starts from the same refused download
    // and fills the form the same way.
    class AuthComponentTest  : public qortest::DialogTestFixture
    {
    protected:
        /** A download that failed with 401 after writing some bytes. */
        juce::String addRefused (const juce::String& url)
        {
            const auto id = add ("f.bin", failed, QueueInfo::mainQueueId, url);
            // Gives the record an earlier login ("tried"/"wrong") so tests can check that the form
            // prefills it and that Cancel leaves it as it was; the lambda copies the current
            // record, edits it and hands the whole record to updateDownload.
            manager->updateDownload ([&] { auto r = infoOf (id); r.username = "tried"; r.password = "wrong"; return r; }());
            return id;
        }

        // Fills both login rows and ends with Add; the save box is clicked only when its state
        // differs from save, because each click toggles it and, as the third test shows, writes
        // the remember_auth setting.
        void fillAndAdd (AuthComponent& form, const juce::String& user, const juce::String& password, bool save)
        {
            form.setValue (Row::usernameRow, user);
            form.setValue (Row::passwordRow, password);
            if (form.getBoolValue (Row::saveDetailsRow) != save)
                click (form, Row::saveDetailsRow);
            press (form, AuthComponent::addButtonId);
        }
    };
}

// The login is shown and saved under the host the transfer reaches; a URL
// without one saves nothing.
TEST_F (AuthComponentTest, TheDomainIsTheRealHostAndNoHostSavesNothing)
{
    struct Case { const char* url; const char* domain; const char* notSavedUnder; };
    // In the third case "bank.example:x" comes before the @, so it is user info and the real host
    // is evil.example; the IPv6 case keeps its brackets in the domain; the last URL has no host,
    // so the domain row is empty and no login is saved.
    for (auto c : { Case { "http://files.example/f.bin", "files.example", "" },
                    Case { "http://files.example:8080/f.bin", "files.example", "files.example:8080" },
                    Case { "http://bank.example:x@evil.example/f", "evil.example", "bank.example" },
                    Case { "http://[::1]:8080/f.bin", "[::1]", "::1" },
                    Case { "http://", "", "" } })
    {
        // Labels any failure inside the loop with the URL of the case that failed.
        SCOPED_TRACE (c.url);
        const auto id = addRefused (c.url);

        AuthComponent form (*manager, *storage, infoOf (id));
        EXPECT_EQ (form.getValue (Row::domainRow), juce::String (c.domain));
        fillAndAdd (form, "name", "pass", true);

        // Only a non-empty domain is looked up, since a URL with no host gives no key to save
        // under.
        if (juce::String (c.domain).isNotEmpty())
        {
            const auto login = storage->findLogin (c.domain);
            ASSERT_TRUE (login.has_value());
            EXPECT_EQ (login->username, juce::String ("name"));
            EXPECT_EQ (login->password, juce::String ("pass"));
        }
        EXPECT_FALSE (storage->findLogin (c.notSavedUnder).has_value());
        EXPECT_EQ (infoOf (id).username, juce::String ("name")) << "the download takes the login either way";
    }
}

TEST_F (AuthComponentTest, AddReplacesTheDomainsSavedLoginAndRestartsTheDownload)
{
    ASSERT_TRUE (storage->saveLogin ("127.0.0.1", "earlier", "earlier-pass"));
    const auto id = addRefused ("http://127.0.0.1:1/f.bin");
    ASSERT_GT (infoOf (id).getDownloadedBytes(), 0);

    AuthComponent form (*manager, *storage, infoOf (id));
    EXPECT_EQ (form.getWidth(), 425);
    EXPECT_EQ (form.getHeight(), 280);
    // The form prefills from the record's own login set by addRefused, not from the "earlier"
    // login in storage.
    EXPECT_EQ (form.getValue (Row::usernameRow), juce::String ("tried"));
    EXPECT_EQ (form.getValue (Row::passwordRow), juce::String ("wrong"));
    fillAndAdd (form, "right", "right-pass", true);

    const auto login = storage->findLogin ("127.0.0.1");
    ASSERT_TRUE (login.has_value());
    EXPECT_EQ (login->username, juce::String ("right"));
    EXPECT_EQ (login->password, juce::String ("right-pass"));

    // After applyPending the loop checks the manager's copy and the database row alike: both must
    // carry the new login, need probing again, start from zero bytes with no error, and the state
    // must be waiting rather than failed.
    applyPending();
    for (auto& r : { infoOf (id), storedInfo (id) })
    {
        EXPECT_EQ (r.username, juce::String ("right"));
        EXPECT_EQ (r.password, juce::String ("right-pass"));
        EXPECT_TRUE (r.needsInfo);
        EXPECT_EQ (r.getDownloadedBytes(), 0) << "starts over from the beginning";
        EXPECT_EQ (r.error, 0);
    }
    EXPECT_EQ (stateOf (id).state, stateWaiting);
}

TEST_F (AuthComponentTest, TheSaveBoxWritesItsSettingAtOnceAndCancelChangesNothing)
{
    // The save box starts from this setting, so 0 makes the first form open unticked.
    setSettingInt ("remember_auth", 0);
    const auto id = addRefused ("http://127.0.0.1:1/f.bin");
    const auto before = infoOf (id);

    {
        // The inner scope destroys this form before the second one is built, so the checks after
        // it see only what Cancel left behind.
        AuthComponent form (*manager, *storage, before);
        EXPECT_FALSE (form.getBoolValue (Row::saveDetailsRow));
        form.setValue (Row::usernameRow, "x");
        // The click alone writes remember_auth = 1, before any button is pressed.
        click (form, Row::saveDetailsRow);
        EXPECT_EQ (getSettingInt ("remember_auth"), 1);
        press (form, AuthComponent::cancelButtonId);
    }
    applyPending();
    EXPECT_EQ (getSettingInt ("remember_auth"), 1) << "kept although cancelled";
    // Cancel after typing "x" saves no login and leaves the old username, the chunks and the
    // failed state.
    EXPECT_FALSE (storage->findLogin ("127.0.0.1").has_value());
    EXPECT_EQ (infoOf (id).username, juce::String ("tried"));
    EXPECT_EQ (infoOf (id).chunks, before.chunks);
    EXPECT_EQ (stateOf (id).state, stateFailed);

    // Ticked from the setting now; unticked, Add saves no login.
    AuthComponent form (*manager, *storage, before);
    // The new form reads remember_auth, now 1, so the box opens ticked; fillAndAdd with false
    // clicks it off, which writes 0 back, and Add then stores the login on the download only.
    EXPECT_TRUE (form.getBoolValue (Row::saveDetailsRow));
    fillAndAdd (form, "u", "p", false);
    EXPECT_EQ (getSettingInt ("remember_auth"), 0);
    EXPECT_FALSE (storage->findLogin ("127.0.0.1").has_value());
    EXPECT_EQ (infoOf (id).username, juce::String ("u"));
}

// The road through the main component: the server refuses, no login is
// saved, the login dialog opens; Add with the right login finishes the file.
TEST_F (AuthComponentTest, ARefusedDownloadFinishesWithTheLoginGivenInTheDialog)
{
    // 300 KiB generated with 21; the same 21 goes to firstMismatch at the end, which returns -1
    // when no byte of the file differs.
    constexpr std::uint64_t size = 300 * 1024;
    auto resource = qortest::TestResource::generated (size, 21);
    // The resource requires this basic-auth login, so the first request without it gets 401.
    resource.basicUser = "alice";
    resource.basicPassword = "s3cret";
    server.setResource ("/private.bin", resource);

    SettableClipboardReader clipboard;
    QorComponent main (nullptr, { *manager, *storage, nullptr, &clipboard,
                                  [] (const juce::String&, const juce::String&, int) { return nullptr; }, {} });

    auto record = DownloadInfo::createForUrl (server.url ("/private.bin"), downloads().getChildFile ("private.bin").getFullPathName(), 1);
    manager->addDownload (record);
    const auto id = record.id;

    // One pass starts the download; messages then run for up to 20 seconds until the main
    // component has opened its login dialog.
    pass();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return main.getAuthDialog() != nullptr; }, 20000));
    EXPECT_EQ (infoOf (id).httpErrorCode, 401);

    auto* form = dynamic_cast<AuthComponent*> (main.getAuthDialog());
    ASSERT_NE (form, nullptr);
    ASSERT_NE (form->getWindow(), nullptr);
    EXPECT_EQ (form->getWindow()->getName(), juce::String ("Auth Required"));
    // No login is saved for the host, so the dialog opens on it with the domain taken from the
    // URL.
    EXPECT_EQ (form->getValue (Row::domainRow), juce::String ("127.0.0.1"));

    fillAndAdd (*form, "alice", "s3cret", true);
    EXPECT_TRUE (storage->findLogin ("127.0.0.1").has_value());

    ASSERT_TRUE (qortest::runMessagesUntil ([&]
    {
        manager->runCycle();   // the restart, then the start pass
        // The test clock moves on a second each iteration, as pass() does, so each runCycle sees
        // time advance.
        clockMs = clockMs + 1000.0;
        return stateOf (id).state == stateFinished;
    }, 20000));
    const juce::File file (infoOf (id).destination);
    // Both the size and every byte must match what the server generated.
    EXPECT_EQ (file.getSize(), (juce::int64) size);
    EXPECT_EQ (qortest::firstMismatch (file, 21, 0, size), -1);
}
