/*
 * Tests Storage and TableSchema against a real SQLite file. It checks the exact SQL texts, where
 * the database file goes and its permission bits, and settings with defaults and enciphered
 * values. It also covers queues, downloads and logins, and failures from locks, dropped tables,
 * damaged files and wrong or lost credential keys. Each fixture test gets its own Storage on a
 * file under a temporary home, initialised and keyed in SetUp. The anonymous-namespace helpers
 * open separate DatabaseConnections to the same file, so stored rows are checked apart from
 * Storage's own reads and cache. Failures are judged by return values and by the lines the
 * CapturingLogger catches.
 */
#include "records/Database.h"
#include "records/Storage.h"
#include "records/TableSchema.h"
#include "support/CapturingLogger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace
{
    // Gives only the permission bits of a path, or -1 when stat fails. For example, a regular file
    // with st_mode 0100600 yields 0600, so tests can compare against octal literals.
    int modeOf (const juce::File& f)
    {
        // Zero-initialised so no field is read uninitialised when stat fails and the function
        // returns early.
        struct stat st {};
        if (::stat (f.getFullPathName().toRawUTF8(), &st) != 0)
            return -1;
        // The 0777 mask drops the file-type and setuid/setgid/sticky bits, keeping owner, group
        // and other rights only.
        return (int) (st.st_mode & 0777);
    }

    // Builds a String from UTF-8 bytes, so test texts with non-ASCII characters are not passed to
    // the const char* constructor.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // Fills every DownloadInfo field, so a round trip through the table compares all of them. The
    // id is the only part that varies, letting several distinct rows be made.
    DownloadInfo sampleDownload (const juce::String& id)
    {
        DownloadInfo d;
        d.id = id;
        d.source = "https://cdn.example.com/files/a.zip";
        d.original = "https://example.com/a";
        d.destination = "/home/u/Downloads/a.zip";
        d.referer = "https://example.com/page";
        d.username = "alice";
        d.password = "s3cret!";
        // The headers go through setHeader, and later tests compare the whole header map, so their
        // stored form must read back as an equal map.
        setHeader (d.headers, "Cookie", "sid=1; theme=dark");
        setHeader (d.headers, "Referer", "https://example.com/page");
        d.queueId = 3;
        d.downloadOrder = 0;
        // Five billion is above 2^32, so the length column and its conversion must keep 64-bit
        // values.
        d.length = 5'000'000'000;
        d.chunkSize = 1048576;
        // Three chunk values, stored as one comma-joined text, as the DownloadsRoundTrip test
        // expects.
        d.chunks = { 0, 1048576, 524288 };
        d.paused = true;
        d.canResume = true;
        d.needsInfo = false;
        // A non-zero error and HTTP code, so a conversion that dropped them to their column
        // defaults of 0 would be caught.
        d.error = httpError;
        d.httpErrorCode = 404;
        d.maxDownloadRate = 250000;
        d.schedule = "1,1,1,1,1,1,1,1,900,1700";
        d.validator = "\"v1-abc\"";
        return d;
    }

    // Compares field by field rather than as a whole, so a failure names the field that did not
    // survive the round trip.
    void expectSameDownload (const DownloadInfo& a, const DownloadInfo& b)
    {
        EXPECT_EQ (a.id, b.id);
        EXPECT_EQ (a.source, b.source);
        EXPECT_EQ (a.original, b.original);
        EXPECT_EQ (a.destination, b.destination);
        EXPECT_EQ (a.referer, b.referer);
        EXPECT_EQ (a.username, b.username);
        EXPECT_EQ (a.password, b.password);
        EXPECT_EQ (a.headers, b.headers);
        EXPECT_EQ (a.queueId, b.queueId);
        EXPECT_EQ (a.downloadOrder, b.downloadOrder);
        EXPECT_EQ (a.length, b.length);
        EXPECT_EQ (a.chunkSize, b.chunkSize);
        EXPECT_EQ (a.chunks, b.chunks);
        EXPECT_EQ (a.paused, b.paused);
        EXPECT_EQ (a.canResume, b.canResume);
        EXPECT_EQ (a.needsInfo, b.needsInfo);
        EXPECT_EQ (a.error, b.error);
        EXPECT_EQ (a.httpErrorCode, b.httpErrorCode);
        EXPECT_EQ (a.maxDownloadRate, b.maxDownloadRate);
        EXPECT_EQ (a.schedule, b.schedule);
        EXPECT_EQ (a.validator, b.validator);
    }

    /** The rows of a query as texts, read behind Storage's back. */
    std::vector<juce::StringArray> rawRows (const juce::File& db, const juce::String& sql)
    {
        // Opens its own connection for each call, so the read sees only what is committed in the
        // file and never Storage's cache.
        DatabaseConnection c (db);
        DatabaseStatement s (c, sql);
        std::vector<juce::StringArray> rows;
        while (s.step())
        {
            juce::StringArray row;
            // Every cell is read as text, so numbers come back in their decimal form, for example
            // "5000000000" or "-1".
            for (int i = 0; i < s.getColumnCount(); ++i)
                row.add (s.getText (i));
            rows.push_back (row);
        }
        return rows;
    }

    juce::String rawValue (const juce::File& db, const juce::String& sql)
    {
        auto rows = rawRows (db, sql);
        // The "<no row>" marker keeps an empty result apart from a row whose first cell is an
        // empty text, which several tests expect.
        return rows.empty() ? juce::String ("<no row>") : rows.front()[0];
    }

    // Writes through its own connection to change the file behind Storage's back, for example
    // dropping a table or adding a trigger.
    void rawExecute (const juce::File& db, const juce::String& sql)
    {
        DatabaseConnection c (db);
        c.execute (sql);
    }

    /** An initialised Storage on its own file under a temp HOME, with the key
        from a key file (never the Secret Service). */
    class StorageTest  : public qortest::TempHomeTest
    {
    protected:
        // The ASSERTs abort the test if the database cannot be set up or no key can be loaded. The
        // log is then cleared, so each test sees only the lines its own steps produce.
        void SetUp() override
        {
            ASSERT_TRUE (storage.initialise().wasOk());
            // The false argument is passed at every call in these tests, which then expect the key
            // to come from the key file beside the database.
            ASSERT_TRUE (storage.refreshCredentialKey (false).wasOk());
            log.clear();
        }

        // Declared before storage on purpose: members are built in declaration order, and
        // storage's initialiser reads dbFile.
        juce::File dbFile { temp.file ("config/qor/qor.db") };
        Storage storage { dbFile };
        qortest::CapturingLogger log;
    };
}

//==============================================================================
TEST (StorageStatements, CreateTableTextsAreExact)
{
    // Each case pairs a table with its full expected CREATE text, compared character for
    // character, so the trailing space and the spaced commas are fixed too.
    struct Case { const TableSchema& table; const char* text; };

    // The five tables are listed here in the order used elsewhere, but only the text of each is
    // compared in this test.
    for (auto& c : {
        Case { TableSchema::downloads(),
               "CREATE TABLE 'downloads' ( 'id' TEXT PRIMARY KEY NOT NULL , 'source' TEXT NOT NULL , "
               "'original' TEXT NOT NULL , 'destination' TEXT NOT NULL , 'referer' TEXT NOT NULL , "
               "'username' TEXT NOT NULL , 'password' TEXT NOT NULL , 'length' INTEGER NOT NULL , "
               "'canResume' INTEGER NOT NULL , 'chunkSize' INTEGER NOT NULL , 'chunks' TEXT NOT NULL , "
               "'headers' TEXT NOT NULL , 'paused' INTEGER NOT NULL , 'queueId' INTEGER DEFAULT 1 NOT NULL , "
               "'downloadOrder' INTEGER DEFAULT 0 NOT NULL , 'error' INTEGER DEFAULT 0 NOT NULL , "
               "'needsInfo' INTEGER DEFAULT 0 NOT NULL , 'httpErrorCode' INTEGER DEFAULT 0 NOT NULL , "
               "'maxDownloadRate' INTEGER DEFAULT -1 NOT NULL , 'schedule' TEXT NOT NULL , "
               "'validator' TEXT DEFAULT '' NOT NULL ) " },
        Case { TableSchema::queues(),
               "CREATE TABLE 'queues' ( 'id' INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL , 'name' TEXT NOT NULL , "
               "'maxDownloadRate' INTEGER NOT NULL , 'paused' INTEGER NOT NULL , 'schedule' TEXT NOT NULL , "
               "'overrideDownloadLocation' INTEGER DEFAULT 0 NOT NULL , 'downloadLocation' TEXT DEFAULT '' NOT NULL ) " },
        Case { TableSchema::logins(),
               "CREATE TABLE 'logins' ( 'domain' TEXT PRIMARY KEY NOT NULL , 'username' TEXT NOT NULL , "
               "'password' TEXT NOT NULL ) " },
        Case { TableSchema::settings(),
               "CREATE TABLE 'settings' ( 'key' TEXT PRIMARY KEY NOT NULL , 'value' TEXT NOT NULL ) " },
        Case { TableSchema::categories(),
               "CREATE TABLE 'categories' ( 'id' INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL , 'name' TEXT NOT NULL , "
               "'downloadPath' TEXT NOT NULL , 'rememberPath' INTEGER DEFAULT 1 NOT NULL , "
               "'extensions' TEXT NOT NULL , 'matchingWebsites' TEXT NOT NULL ) " } })
    {
        // Streaming the table name into the failure message shows which of the five cases
        // differed.
        EXPECT_EQ (c.table.createStatement(), juce::String (c.text)) << c.table.name;
    }

    // The overload with a name builds the same columns under another table name, as a copy of the
    // settings table would need.
    EXPECT_EQ (TableSchema::settings().createStatement ("settings_backup"),
               juce::String ("CREATE TABLE 'settings_backup' ( 'key' TEXT PRIMARY KEY NOT NULL , 'value' TEXT NOT NULL ) "));
}

// SELECT, upsert, insert, update, delete and key-lookup texts are pinned exactly, including
// spacing such as the two spaces before the placeholder in the delete texts.
TEST (StorageStatements, StatementTextsAreExact)
{
    const auto& d = TableSchema::downloads();
    const auto& q = TableSchema::queues();
    const auto& l = TableSchema::logins();
    const auto& s = TableSchema::settings();

    // The texts are taken as built String values, so each is generated once and compared against a
    // raw-string literal.
    struct Case { juce::String text; const char* expected; };

    for (auto& c : {
        Case { q.selectAllStatement(),
               R"(SELECT 'queues'."id", 'queues'."name", 'queues'."maxDownloadRate", 'queues'."paused", )"
               R"('queues'."schedule", 'queues'."overrideDownloadLocation", 'queues'."downloadLocation" FROM 'queues' )" },
        Case { s.selectAllStatement(), R"(SELECT 'settings'."key", 'settings'."value" FROM 'settings' )" },
        Case { d.selectAllStatement(),
               R"(SELECT 'downloads'."id", 'downloads'."source", 'downloads'."original", 'downloads'."destination", )"
               R"('downloads'."referer", 'downloads'."username", 'downloads'."password", 'downloads'."length", )"
               R"('downloads'."canResume", 'downloads'."chunkSize", 'downloads'."chunks", 'downloads'."headers", )"
               R"('downloads'."paused", 'downloads'."queueId", 'downloads'."downloadOrder", 'downloads'."error", )"
               R"('downloads'."needsInfo", 'downloads'."httpErrorCode", 'downloads'."maxDownloadRate", )"
               R"('downloads'."schedule", 'downloads'."validator" FROM 'downloads' )" },
        Case { s.replaceStatement(),
               R"(INSERT INTO 'settings' ("key", "value") VALUES(?, ?) ON CONFLICT ("key") DO UPDATE SET "value" = excluded."value")" },
        Case { l.replaceStatement(),
               R"(INSERT INTO 'logins' ("domain", "username", "password") VALUES(?, ?, ?) ON CONFLICT ("domain") )"
               R"(DO UPDATE SET "username" = excluded."username", "password" = excluded."password")" },
        Case { q.insertStatement(),
               R"(INSERT INTO 'queues' ("name", "maxDownloadRate", "paused", "schedule", "overrideDownloadLocation", )"
               R"("downloadLocation") VALUES (?, ?, ?, ?, ?, ?))" },
        Case { q.updateStatement(),
               R"(UPDATE 'queues' SET "name" = ?, "maxDownloadRate" = ?, "paused" = ?, "schedule" = ?, )"
               R"("overrideDownloadLocation" = ?, "downloadLocation" = ? WHERE "id" = ? )" },
        Case { q.deleteStatement(), R"(DELETE FROM 'queues' WHERE "id" =  ? )" },
        Case { d.deleteStatement(), R"(DELETE FROM 'downloads' WHERE "id" =  ? )" },
        Case { l.selectByKeyStatement(), R"(SELECT "domain", "username", "password" FROM 'logins' WHERE "domain" = ?  )" } })
    {
        // The expected texts are raw strings, so the double quotes around column names and the
        // single quotes around table names are compared as written.
        EXPECT_EQ (c.text, juce::String (c.expected));
    }
}

//==============================================================================
TEST_F (StorageTest, DatabaseLivesUnderXdgConfigHomeOrDotConfig)
{
    // The home comes from the fixture's temporary folder, so the expected default paths do not
    // depend on the real user's environment.
    const auto home = temp.getHome();

    ::unsetenv ("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the default file is .config/qor/qor.db under the home.
    EXPECT_EQ (Storage::getDefaultDatabaseFile(), home.getChildFile (".config/qor/qor.db"));

    ::setenv ("XDG_CONFIG_HOME", temp.file ("xdg").getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_CONFIG_HOME replaces .config, giving xdg/qor/qor.db.
    EXPECT_EQ (Storage::getDefaultDatabaseFile(), temp.file ("xdg/qor/qor.db"));

    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);   // invalid by the XDG rules: ignored
    EXPECT_EQ (Storage::getDefaultDatabaseFile(), home.getChildFile (".config/qor/qor.db"));
}

// Uses the shared instance as well as the fixture's storage, so both creation paths are checked
// for private modes.
TEST_F (StorageTest, FolderAndFileAreCreatedPrivate)
{
    ::unsetenv ("XDG_CONFIG_HOME");
    // Deleting any earlier instance first makes getInstance build a new one, which now resolves
    // its file with XDG_CONFIG_HOME unset.
    Storage::deleteInstance();
    auto& s = Storage::getInstance();
    // Two calls return the same object, so the instance is shared.
    EXPECT_EQ (&s, &Storage::getInstance());
    ASSERT_TRUE (s.initialise().wasOk());

    const auto file = temp.getHome().getChildFile (".config/qor/qor.db");
    EXPECT_EQ (s.getDatabaseFile(), file);
    // The folder must be 0700 and the file 0600: only the owner may list, read or write them.
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (file), 0600);

    // Removed again so no other test meets an instance built for this temporary home.
    Storage::deleteInstance();

    // Our own test storage too, and a key file beside it.
    EXPECT_EQ (modeOf (dbFile.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (dbFile), 0600);
    EXPECT_EQ (modeOf (storage.getKeyFile()), 0600);
    // The key file sits in the same folder as the database, so both share the folder's 0700
    // protection.
    EXPECT_EQ (storage.getKeyFile().getParentDirectory(), dbFile.getParentDirectory());
}

// restrictAccess clears group and other bits and never adds any: 0755 becomes 0700, 0644 becomes
// 0600, and 0604 becomes 0600.
TEST_F (StorageTest, RestrictAccessTakesAwayGroupAndOtherBitsOnly)
{
    struct Case { juce::File file; int before; int after; };
    const auto folder = dbFile.getParentDirectory();

    // A file the user made read-only stays read-only: bits are only removed.
    for (auto& c : { Case { folder, 0755, 0700 }, Case { dbFile, 0644, 0600 }, Case { storage.getKeyFile(), 0604, 0600 } })
        ASSERT_EQ (::chmod (c.file.getFullPathName().toRawUTF8(), (mode_t) c.before), 0);

    // All three paths are changed in one call: the folder, the database file and the key file.
    storage.restrictAccess();
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (modeOf (dbFile), 0600);
    EXPECT_EQ (modeOf (storage.getKeyFile()), 0600);
    // Each change is logged with the path and the old and new modes in octal.
    EXPECT_TRUE (log.contains ("Restricted the access to " + dbFile.getFullPathName() + " to its owner from mode 644 to 600"));

    // 0440 lacks the owner's write bit. Clearing group bits gives 0400, so the owner is not given
    // write access that was not there.
    ASSERT_EQ (::chmod (dbFile.getFullPathName().toRawUTF8(), 0440), 0);
    log.clear();
    storage.restrictAccess();
    EXPECT_EQ (modeOf (dbFile), 0400);

    // A second call finds nothing to clear. The log still holds only the one line from the 0440
    // change.
    storage.restrictAccess();
    // Only actual changes are logged; an unchanged mode adds no line.
    EXPECT_EQ (log.getLines().size(), 1) << "nothing to change, nothing logged";
}

// A Storage on a file in a folder that does not exist yet makes the folder, the file and all five
// tables, each empty.
TEST_F (StorageTest, FreshFileGetsFiveEmptyTablesInSyncOrder)
{
    Storage fresh (temp.file ("fresh/qor.db"));
    ASSERT_TRUE (fresh.initialise().wasOk());

    juce::StringArray names;
    // sqlite_master rows in rowid order follow creation order. sqlite_sequence is skipped because
    // SQLite makes it on its own for AUTOINCREMENT tables.
    for (auto& row : rawRows (fresh.getDatabaseFile(),
                              "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"))
        names.add (row[0]);

    // The tables are made in this order: categories, settings, logins, queues, downloads.
    EXPECT_EQ (names, juce::StringArray ({ "categories", "settings", "logins", "queues", "downloads" }));

    for (auto& table : names)
        EXPECT_EQ (rawValue (fresh.getDatabaseFile(), "SELECT COUNT(*) FROM " + table), juce::String ("0")) << table;

    // One log line per created table, five in all; the joined lines are shown if the count
    // differs.
    EXPECT_EQ (log.getLines().size(), 5) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Database table downloads created"));
}

//==============================================================================
TEST_F (StorageTest, SettingsReadDefaultsUntilWritten)
{
    // asInt is what getSettingInt gives for the same key. A default that is not a number, like
    // "Downloads/", and a missing default both read as 0.
    struct Case { const char* key; const char* value; int asInt; };

    for (auto c : { Case { "max_concurrent_downloads", "3", 3 }, Case { "max_connections_per_download", "10", 10 },
                    Case { "window_width", "400", 400 }, Case { "window_height", "600", 600 },
                    Case { "max_download_rate", "-1", -1 }, Case { "download_location", "Downloads/", 0 },
                    Case { "default_queue", "1", 1 }, Case { "remember_location", "0", 0 },
                    Case { "add_downloads_using_defaults", "1", 1 }, Case { "remember_auth", "1", 1 },
                    Case { "proxy_enabled", "0", 0 }, Case { "proxy_type", "1", 1 },
                    Case { "hide_main_window_on_startup", "0", 0 }, Case { "update_skip_version", "0", 0 },
                    Case { "is_first_run", "1", 1 }, Case { "monitor_clipboard_for_links", "1", 1 },
                    Case { "show_alert_when_download_finishes", "1", 1 }, Case { "data_timeout_seconds", "120", 120 },
                    Case { "auto_clear_finished_downloads", "0", 0 }, Case { "intercept_mode", "1", 1 },
                    Case { "intercept_key", "4", 4 },
                    // keys without a default
                    Case { "proxy_address", "", 0 }, Case { "proxy_port", "", 0 }, Case { "proxy_username", "", 0 },
                    Case { "proxy_password", "", 0 }, Case { "window_state", "", 0 },
                    Case { "table_column_widths", "", 0 }, Case { "grid_mode", "", 0 },
                    Case { "download_order", "", 0 }, Case { "default_schedule", "", 0 } })
    {
        // Unwritten keys answer with their built-in default, or with an empty text when a key has
        // none.
        EXPECT_EQ (getSetting (c.key), juce::String (c.value)) << c.key;
        EXPECT_EQ (getSettingInt (c.key), c.asInt) << c.key;
        // Asking for decryption still returns the default as it is, because defaults are never
        // stored enciphered.
        EXPECT_EQ (getSetting (c.key, true), juce::String (c.value)) << c.key << ": a default is never deciphered";
    }

    // The credential_check row is left out of the count because the key set-up in SetUp may have
    // written it.
    EXPECT_EQ (rawValue (dbFile, "SELECT COUNT(*) FROM settings WHERE key <> 'credential_check'"), juce::String ("0"))
        << "defaults are not written";
}

TEST_F (StorageTest, SettingWritesGoToRowAndCacheAndSurviveRestart)
{
    // Writing -1 as an int must read back as -1, so negative values survive the text form.
    setSettingInt ("grid_mode", 1);
    setSettingInt ("max_download_rate", -1);
    setSetting ("download_location", utf8 ("M\xc3\xbcsic/"));

    // The write reaches the row at once, as seen through a separate connection.
    EXPECT_EQ (rawValue (dbFile, "SELECT value FROM settings WHERE key = 'grid_mode'"), juce::String ("1"));
    EXPECT_EQ (getSettingInt ("max_download_rate"), -1);

    // Reads come from the cache: with the file gone they still answer.
    ASSERT_TRUE (dbFile.moveFileTo (temp.file ("moved.db")));
    // This answer can only come from the cache: the database file has been moved away.
    EXPECT_EQ (getSetting ("grid_mode"), juce::String ("1"));
    // The file is put back before the restart, so the new Storage reads the rows written above.
    ASSERT_TRUE (temp.file ("moved.db").moveFileTo (dbFile));

    // A second Storage on the same file has an empty cache, so its answers come from the rows
    // only.
    Storage restarted (dbFile);
    ASSERT_TRUE (restarted.initialise().wasOk());
    EXPECT_EQ (restarted.getValue ("grid_mode", "0", false), juce::String ("1"));
    EXPECT_EQ (restarted.getValue ("download_location", {}, false), utf8 ("M\xc3\xbcsic/"));
    // No step, including the restart, logged anything; any logged line is printed on failure.
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

TEST_F (StorageTest, EncipheredSettingsNeverHoldPlainTextAndReadBackAcrossRestart)
{
    // The password mixes two-byte and four-byte UTF-8 characters and a space, so encryption and
    // decryption must keep every byte.
    const auto password = utf8 ("p\xc3\xa4ss \xf0\x9f\x94\x91 word");
    setSetting ("proxy_password", password, true);
    setSetting ("proxy_username", "bob", true);

    // The row is read directly, so the check is on what the file holds, not on what Storage
    // returns.
    const auto row = rawValue (dbFile, "SELECT value FROM settings WHERE key = 'proxy_password'");
    EXPECT_NE (row, password);
    // The enciphered form begins with "24."; printing the row on failure shows the actual text.
    EXPECT_TRUE (row.startsWith ("24.")) << row;

    EXPECT_EQ (getSetting ("proxy_password", true), password);
    // Without decryption, the stored enciphered text comes back unchanged.
    EXPECT_EQ (getSetting ("proxy_password"), row) << "without decryption the stored text";

    // A plain value read with decryption is not a stored form.
    setSetting ("proxy_address", "proxyhost");
    // Decrypting a value that was never enciphered gives an empty text, never the plain value.
    EXPECT_EQ (getSetting ("proxy_address", true), juce::String());
    EXPECT_EQ (getSetting ("proxy_address"), juce::String ("proxyhost"));

    // A restart must read the same key from the key file, and with it decrypt values written by
    // the first Storage.
    Storage restarted (dbFile);
    ASSERT_TRUE (restarted.initialise().wasOk());
    ASSERT_TRUE (restarted.refreshCredentialKey (false).wasOk());
    // The same key from the same key file, so the secrets below decrypt.
    EXPECT_EQ (restarted.getCredentialKey(), storage.getCredentialKey());
    EXPECT_EQ (restarted.getValue ("proxy_password", {}, true), password);
    EXPECT_EQ (restarted.getValue ("proxy_username", {}, true), juce::String ("bob"));
}

// A write failure returns false, logs SQLite's message, and leaves the cached value unchanged.
TEST_F (StorageTest, FailedSettingWriteIsLoggedAndChangesNothing)
{
    // A value is written first, so the cache holds something the failed write could overwrite.
    setSetting ("window_state", "before");
    log.clear();

    // Dropping the table behind Storage's back makes the next write fail inside SQLite.
    rawExecute (dbFile, "DROP TABLE settings");
    EXPECT_FALSE (setSetting ("window_state", "after"));

    // The cache still answers "before": it is updated only after the row is written.
    EXPECT_EQ (getSetting ("window_state"), juce::String ("before"));
    // The log holds exactly one line, SQLite's error text.
    EXPECT_EQ (log.getLines(), juce::StringArray ("no such table: settings"));
}

// A write waits while another connection holds an exclusive lock, and succeeds once the lock is
// released about 300 ms later. It fails only when the lock is held past the busy time-out.
TEST_F (StorageTest, WaitsForAnotherWriterAndGivesUpAfterTheBusyTimeout)
{
    juce::WaitableEvent locked;
    // The other thread takes the exclusive lock on its own connection, signals, holds the lock for
    // 300 ms, then commits.
    std::thread other ([&]
    {
        DatabaseConnection c (dbFile);
        c.execute ("BEGIN EXCLUSIVE");
        locked.signal();
        juce::Thread::sleep (300);
        c.execute ("COMMIT");
    });

    // Waiting for the signal makes sure the lock is already taken when the write starts. The 5 s
    // limit stops a hang if the thread never signals.
    locked.wait (5000);
    // Succeeding here shows the busy time-out is longer than the 300 ms the other thread holds the
    // lock.
    EXPECT_TRUE (setSetting ("window_state", "written while another held the file"));
    other.join();

    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (rawValue (dbFile, "SELECT value FROM settings WHERE key = 'window_state'"),
               juce::String ("written while another held the file"));

    // Held for longer than the time-out: the write fails and says why.
    DatabaseConnection holder (dbFile);
    holder.execute ("BEGIN EXCLUSIVE");
    // The write cannot get the lock until the busy time-out ends, so it returns false.
    EXPECT_FALSE (setSettingInt ("window_state", 7));
    holder.execute ("COMMIT");

    // The failure is logged once, with SQLite's text for a held lock.
    EXPECT_EQ (log.getLines(), juce::StringArray ("database is locked"));
    // The failed write left the earlier value in place, in the cache as in the row.
    EXPECT_EQ (getSetting ("window_state"), juce::String ("written while another held the file"));
}

// BEGIN IMMEDIATE on another connection blocks Storage's writer, which is then held up inside
// setSetting. Plain and decrypted reads on this thread must still answer straight away, from the
// cache.
TEST_F (StorageTest, SettingReadsDoNotWaitForAWriteHeldUpByAnotherConnection)
{
    setSetting ("window_state", "before");
    setSetting ("proxy_password", "pw", true);

    DatabaseConnection holder (dbFile);
    holder.execute ("BEGIN IMMEDIATE");

    // Atomics, because both flags are written on the writer thread and read on this one.
    std::atomic<bool> writerEntered { false }, writerDone { false };
    std::thread writer ([&]
    {
        writerEntered = true;
        setSetting ("window_state", "after");   // waits for the holder while holding Storage's lock
        writerDone = true;
    });

    // Spins until the writer thread has started, so the reads below come after it entered
    // setSetting.
    while (! writerEntered)
        std::this_thread::yield();

    // Reads over a while after the writer went in, so that some of them
    // certainly come while it holds the lock; each must answer before the
    // writer has got through.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 300.0;
    int reads = 0;
    bool waited = false;
    // The loop ends early if writerDone is seen. The writer cannot finish while the holder keeps
    // its lock, unless it gave up at the busy time-out, and a read blocked behind it would return
    // only then.
    while (! waited && juce::Time::getMillisecondCounterHiRes() < until)
    {
        EXPECT_EQ (getSetting ("window_state"), juce::String ("before")) << "the cache changes only once the row is written";
        EXPECT_EQ (getSetting ("proxy_password", true), juce::String ("pw"));
        // Reading the flag after the two reads catches the case where a read blocked until the
        // writer had finished.
        waited = writerDone.load();
        ++reads;
        // Short sleeps spread the reads over the 300 ms window.
        juce::Thread::sleep (5);
    }

    // Releasing the holder lets the blocked write go through; joining waits for it.
    holder.execute ("COMMIT");
    writer.join();
    EXPECT_FALSE (waited) << "a read waited for the blocked write (read " << reads << ")";
    // After the write completes, the cache shows the new value.
    EXPECT_EQ (getSetting ("window_state"), juce::String ("after"));
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

// Statements on this connection treat a double-quoted name only as an identifier, so an unknown
// column is an error instead of a string literal.
TEST_F (StorageTest, DoubleQuotedTextIsNeverALiteral)
{
    DatabaseConnection c (dbFile);

    // With SQLite's default a misspelt "column" becomes a string and the
    // query silently runs; here it must fail.
    try
    {
        // DatabaseStatement's constructor must throw on the misspelt name, so FAIL is reached only
        // if the statement was accepted.
        DatabaseStatement s (c, R"(SELECT "vaule" FROM settings)");
        FAIL() << "a misspelt double-quoted column was accepted";
    }
    catch (const std::runtime_error& e)
    {
        // The exception carries SQLite's own message naming the unknown column.
        EXPECT_STREQ (e.what(), "no such column: vaule");
    }
}

//==============================================================================
TEST_F (StorageTest, QueuesConvertByColumnName)
{
    // Every queue field is set apart from the id, so each column's conversion is checked.
    QueueInfo q;
    q.name = "Night";
    q.maxDownloadRate = 5000;
    q.paused = true;
    q.schedule = "1,0,1,0,1,0,1,0,2300,600";
    q.overrideDownloadLocation = true;
    q.downloadLocation = "/data/night/";

    // The first queue in a fresh table gets id 1.
    const int id = storage.insertQueue (q);
    EXPECT_EQ (id, 1);

    // maxDownloadRate comes before paused in the table, not in the record.
    const auto row = rawRows (dbFile, R"(SELECT "maxDownloadRate", "paused", "overrideDownloadLocation", "downloadLocation" FROM queues)");
    ASSERT_EQ (row.size(), 1u);
    // The row is read by column name, so a conversion that bound fields by position would put 5000
    // and 1 in the wrong columns.
    EXPECT_EQ (row[0], juce::StringArray ({ "5000", "1", "1", "/data/night/" }));

    std::vector<QueueInfo> queues;
    // getAllQueues fills the vector and reports through a Result; each field read back must match
    // what was written.
    ASSERT_TRUE (storage.getAllQueues (queues).wasOk());
    ASSERT_EQ (queues.size(), 1u);
    EXPECT_EQ (queues[0].id, 1);
    EXPECT_EQ (queues[0].name, juce::String ("Night"));
    EXPECT_EQ (queues[0].maxDownloadRate, 5000);
    EXPECT_TRUE (queues[0].paused);
    EXPECT_EQ (queues[0].schedule, q.schedule);
    EXPECT_TRUE (queues[0].overrideDownloadLocation);
    EXPECT_EQ (queues[0].downloadLocation, juce::String ("/data/night/"));

    // updateQueue finds the row by q.id, so the id returned by the insert is set before updating.
    q.id = id;
    q.paused = false;
    q.maxDownloadRate = -1;
    EXPECT_TRUE (storage.updateQueue (q));
    // -1 and false read back as "-1" and "0" in the row.
    EXPECT_EQ (rawRows (dbFile, R"(SELECT "maxDownloadRate", "paused" FROM queues)")[0], juce::StringArray ({ "-1", "0" }));

    q.id = 99;
    // Updating or removing an id with no row affects nothing, yet still returns true and logs
    // nothing.
    EXPECT_TRUE (storage.updateQueue (q)) << "an id without a row is no error";
    EXPECT_TRUE (storage.removeQueue (42));
    EXPECT_TRUE (log.getLines().isEmpty());
}

// Ids come from an AUTOINCREMENT key, so after id 1 is removed the next insert gets 2, not 1
// again.
TEST_F (StorageTest, QueueIdsAreNeverHandedOutTwice)
{
    QueueInfo q;
    q.name = "A";
    EXPECT_EQ (storage.insertQueue (q), 1);
    EXPECT_TRUE (storage.removeQueue (1));
    EXPECT_EQ (storage.insertQueue (q), 2);
}

// With the queues table dropped, all four queue operations fail: insert returns 0, update and
// remove return false, and load returns a failed Result. Each one logs SQLite's message.
TEST_F (StorageTest, FailedQueueOperationsReportAndLog)
{
    QueueInfo q;
    q.name = "kept";
    ASSERT_EQ (storage.insertQueue (q), 1);

    // The list is given two entries first, so a failed load that cleared or changed it would be
    // caught.
    std::vector<QueueInfo> queues { q, q };
    rawExecute (dbFile, "DROP TABLE queues");

    // 0 is the failure value of insertQueue, since real ids start at 1.
    EXPECT_EQ (storage.insertQueue (q), 0);
    EXPECT_FALSE (storage.updateQueue (q));
    EXPECT_FALSE (storage.removeQueue (1));

    const auto result = storage.getAllQueues (queues);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), juce::String ("no such table: queues"));
    EXPECT_EQ (queues.size(), 2u) << "a failed load leaves the caller's list alone";

    // Four failed calls, one log line each.
    EXPECT_EQ (log.getLines().size(), 4);
    for (auto& line : log.getLines())
        EXPECT_EQ (line, juce::String ("no such table: queues"));
}

//==============================================================================
TEST_F (StorageTest, DownloadsRoundTripAndConvertByColumnName)
{
    // The fixture's full record is written, then read both raw and through Storage.
    const auto d = sampleDownload ("a1");
    ASSERT_TRUE (storage.insertDownload (d));

    const auto row = rawRows (dbFile, R"(SELECT "length", "canResume", "chunkSize", "chunks", "paused", "queueId", )"
                                      R"("error", "needsInfo", "httpErrorCode", "maxDownloadRate", "schedule" FROM downloads)");
    ASSERT_EQ (row.size(), 1u);
    // Numbers are stored as integers, booleans as 0 or 1, and chunks as one comma-joined text. The
    // error field is stored as its integer value, "3".
    EXPECT_EQ (row[0], juce::StringArray ({ "5000000000", "1", "1048576", "0,1048576,524288", "1", "3",
                                            "3", "0", "404", "250000", "1,1,1,1,1,1,1,1,900,1700" }));

    std::vector<DownloadInfo> loaded;
    ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
    ASSERT_EQ (loaded.size(), 1u);
    // Every field must survive the round trip, including the enciphered username, password and
    // headers.
    expectSameDownload (loaded[0], d);

    // A second write with the same id replaces the row.
    auto changed = d;
    changed.chunks = { 1048576, 1048576, 1000 };
    changed.paused = false;
    // Writing the same id again must still succeed and leave one row holding the new values.
    ASSERT_TRUE (storage.insertDownload (changed));
    ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
    ASSERT_EQ (loaded.size(), 1u);
    expectSameDownload (loaded[0], changed);
}

// The ids "a", "b" and "c" are written, then "a" and "b" again. Loading must still give "a", "b",
// "c", so rewriting a row must not move it to the end of the table order.
TEST_F (StorageTest, RewritingADownloadKeepsItsPlaceInTheLoadOrder)
{
    // Downloads missing from the stored list order load in table order:
    // saving one must not move it behind the others.
    for (auto id : { "a", "b", "c" })
        ASSERT_TRUE (storage.insertDownload (sampleDownload (id)));

    auto changed = sampleDownload ("a");
    changed.chunks = { 1048576, 1048576, 1000 };
    ASSERT_TRUE (storage.insertDownload (changed));
    ASSERT_TRUE (storage.insertDownload (sampleDownload ("b")));

    std::vector<DownloadInfo> loaded;
    ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
    ASSERT_EQ (loaded.size(), 3u);
    EXPECT_EQ (loaded[0].id, juce::String ("a"));
    EXPECT_EQ (loaded[1].id, juce::String ("b"));
    EXPECT_EQ (loaded[2].id, juce::String ("c"));
    // The rewritten "a" keeps its first place and carries the changed chunks.
    expectSameDownload (loaded[0], changed);
}

// Each case writes the chunk text directly into the row, then checks how Storage parses it. An
// empty text gives no chunks, an empty or non-numeric item gives 0, a leading space and a sign are
// accepted, and the largest int64 survives.
TEST_F (StorageTest, ChunkTextsReadBackAsNumbers)
{
    struct Case { const char* stored; std::vector<juce::int64> chunks; };

    for (auto& c : { Case { "", {} }, Case { "0", { 0 } }, Case { "0,1048576,524288", { 0, 1048576, 524288 } },
                     Case { "5,,x", { 5, 0, 0 } }, Case { " 7,-3,+4", { 7, -3, 4 } },
                     Case { "9223372036854775807", { 9223372036854775807LL } } })
    {
        // The same id is written each time, so the table holds one row, the one the UPDATE
        // changes.
        auto d = sampleDownload ("c");
        ASSERT_TRUE (storage.insertDownload (d));
        // The raw UPDATE puts a chunk text in place that Storage itself might never write.
        rawExecute (dbFile, juce::String ("UPDATE downloads SET chunks = '") + c.stored + "'");

        std::vector<DownloadInfo> loaded;
        ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
        ASSERT_EQ (loaded.size(), 1u);
        EXPECT_EQ (loaded[0].chunks, c.chunks) << c.stored;
    }

    // In the other direction, an empty chunk list is stored as an empty text.
    auto empty = sampleDownload ("c");
    empty.chunks.clear();
    ASSERT_TRUE (storage.insertDownload (empty));
    EXPECT_EQ (rawValue (dbFile, "SELECT chunks FROM downloads"), juce::String());
}

// For each secret, the username, password and headers columns and both login columns must hold
// none of the secret's first four characters. Every value must still read back exactly.
TEST_F (StorageTest, EncipheredColumnsNeverHoldPlainText)
{
    // A 200-character header value, so long inputs are covered as well as short ones.
    const auto longHeader = juce::String::repeatedString ("v", 200);

    for (auto& secret : { juce::String ("alice"), utf8 ("J\xc3\xbcrgen Fran\xc3\xa7ois"),
                          utf8 ("\xf0\x9f\x94\x91\xf0\x9f\x98\x80 key"), longHeader })
    {
        auto d = sampleDownload ("s");
        d.username = secret;
        d.password = secret + "!";
        // The headers are cleared first, so the only header is the Cookie holding the secret.
        d.headers.clear();
        setHeader (d.headers, "Cookie", secret);
        ASSERT_TRUE (storage.insertDownload (d));

        const auto row = rawRows (dbFile, R"(SELECT "username", "password", "headers" FROM downloads)")[0];
        for (auto& stored : row)
        {
            EXPECT_FALSE (stored.contains (secret.substring (0, 4))) << stored;
            // For each stored cell, the number before the first dot must be a multiple of 8.
            EXPECT_EQ (stored.upToFirstOccurrenceOf (".", false, false).getIntValue() % 8, 0) << stored;
        }

        std::vector<DownloadInfo> loaded;
        ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
        ASSERT_EQ (loaded.size(), 1u);
        EXPECT_EQ (loaded[0].username, d.username);
        EXPECT_EQ (loaded[0].password, d.password);
        EXPECT_EQ (loaded[0].headers, d.headers);

        // The same secret also goes into the logins table through saveLogin and must come back
        // through findLogin.
        storage.saveLogin ("example.com", secret, secret + "?");
        const auto login = rawRows (dbFile, R"(SELECT "username", "password" FROM logins)")[0];
        EXPECT_FALSE (login[0].contains (secret.substring (0, 4)));
        EXPECT_FALSE (login[1].contains (secret.substring (0, 4)));
        ASSERT_TRUE (storage.findLogin ("example.com").has_value());
        EXPECT_EQ (storage.findLogin ("example.com")->username, secret);
        EXPECT_EQ (storage.findLogin ("example.com")->password, secret + "?");
    }

    // The header map's text form of the long value is at least 200 bytes, so the long case does
    // reach the cipher at full length.
    EXPECT_GE (headerMapToText ({ { "Cookie", longHeader } }).getNumBytesAsUTF8(), 200u);

    // Empty secrets stay empty texts, and read back as an empty header map.
    auto plain = sampleDownload ("e");
    plain.username = {};
    plain.password = {};
    plain.headers.clear();
    ASSERT_TRUE (storage.insertDownload (plain));
    EXPECT_EQ (rawRows (dbFile, R"(SELECT "username", "password", "headers" FROM downloads WHERE id = 'e')")[0],
               juce::StringArray ({ "", "", "" }));
}

// A trigger refuses only the record with id "c". updateDownloads still writes the other four, logs
// the trigger's message once, and returns 1.
TEST_F (StorageTest, FailingRecordCostsOnlyThatRecord)
{
    std::vector<DownloadInfo> records;
    for (auto id : { "a", "b", "c", "d", "e" })
        records.push_back (sampleDownload (id));

    // RAISE(ABORT) fails only the statement inserting "c"; the other records' statements are
    // unaffected.
    rawExecute (dbFile, "CREATE TRIGGER refuse BEFORE INSERT ON downloads WHEN NEW.id = 'c' "
                        "BEGIN SELECT RAISE(ABORT, 'refused c'); END");

    // The count is 1 for the one refused record out of five.
    EXPECT_EQ (storage.updateDownloads (records), 1);

    juce::StringArray ids;
    for (auto& row : rawRows (dbFile, "SELECT id FROM downloads ORDER BY id"))
        ids.add (row[0]);

    EXPECT_EQ (ids, juce::StringArray ({ "a", "b", "d", "e" }));
    EXPECT_EQ (log.getLines(), juce::StringArray ("refused c"));

    // An empty list writes nothing and returns 0.
    EXPECT_EQ (storage.updateDownloads ({}), 0);
}

TEST_F (StorageTest, RemovingAndFailingDownloadWrites)
{
    // Removing an existing id and an absent id both return true, and the table is then empty.
    ASSERT_TRUE (storage.insertDownload (sampleDownload ("x")));
    EXPECT_TRUE (storage.removeDownload ("x"));
    EXPECT_TRUE (storage.removeDownload ("never-there"));
    EXPECT_EQ (rawValue (dbFile, "SELECT COUNT(*) FROM downloads"), juce::String ("0"));

    for (auto id : { "a", "b", "c", "d" })
        ASSERT_TRUE (storage.insertDownload (sampleDownload (id)));
    // A batch removal with one absent id still removes the three that exist and returns true.
    EXPECT_TRUE (storage.removeDownloads ({ "a", "never-there", "c", "d" }));
    EXPECT_EQ (rawRows (dbFile, "SELECT id FROM downloads"), std::vector<juce::StringArray> { { "b" } });
    EXPECT_TRUE (storage.removeDownloads ({ "b" }));
    EXPECT_TRUE (log.getLines().isEmpty());

    // The folder vanishes while running: the next write makes an empty file
    // again, fails on the missing table and says so.
    ASSERT_TRUE (dbFile.getParentDirectory().deleteRecursively());
    EXPECT_FALSE (storage.insertDownload (sampleDownload ("y")));
    EXPECT_EQ (log.getLines(), juce::StringArray ("no such table: downloads"));
    EXPECT_EQ (modeOf (dbFile.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (dbFile), 0600);

    // The vector is given one entry first, so a failed load must leave it with that one entry.
    std::vector<DownloadInfo> loaded { sampleDownload ("z") };
    EXPECT_TRUE (storage.getAllDownloads (loaded).failed());
    EXPECT_EQ (loaded.size(), 1u);
}

//==============================================================================
TEST_F (StorageTest, LoginsMatchTheDomainExactly)
{
    // An empty table gives no login for any domain.
    EXPECT_FALSE (storage.findLogin ("example.com").has_value());

    ASSERT_TRUE (storage.saveLogin ("example.com", "alice", "pw1"));
    // A second save for the same domain replaces the first, so the table holds a single row.
    ASSERT_TRUE (storage.saveLogin ("example.com", "bob", "pw2"));   // replaces

    auto login = storage.findLogin ("example.com");
    ASSERT_TRUE (login.has_value());
    EXPECT_EQ (login->domain, juce::String ("example.com"));
    EXPECT_EQ (login->username, juce::String ("bob"));
    EXPECT_EQ (login->password, juce::String ("pw2"));
    EXPECT_EQ (rawValue (dbFile, "SELECT COUNT(*) FROM logins"), juce::String ("1"));

    // Matching is on the exact text: case differences and subdomains find nothing.
    EXPECT_FALSE (storage.findLogin ("Example.com").has_value());
    EXPECT_FALSE (storage.findLogin ("www.example.com").has_value());

    // With the table dropped, a lookup also gives no login, and nothing is logged.
    rawExecute (dbFile, "DROP TABLE logins");
    EXPECT_FALSE (storage.findLogin ("example.com").has_value());
    EXPECT_TRUE (log.getLines().isEmpty()) << "a failed lookup reads as no login";
}

//==============================================================================
TEST_F (StorageTest, UnreadableDatabaseFailsStartWithoutTouchingTheFile)
{
    // The file holds plain text of about 4.6 KB, so SQLite rejects it on its first read.
    const auto file = temp.file ("broken/qor.db");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("not a database at all. ", 200)));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // The bytes and the modification time are kept to prove initialise does not write to the file.
    const auto modified = file.getLastModificationTime();

    Storage broken (file);
    const auto result = broken.initialise();

    EXPECT_TRUE (result.failed());
    // The Result carries SQLite's message, and the same text is logged once.
    EXPECT_EQ (result.getErrorMessage(), juce::String ("file is not a database"));
    EXPECT_EQ (log.getLines(), juce::StringArray ("file is not a database"));

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (before, after);
    EXPECT_EQ (file.getLastModificationTime(), modified);
    // No journal file next to it either, so no write transaction was started.
    EXPECT_FALSE (file.getSiblingFile ("qor.db-journal").exists());
}

// A Storage that never loaded a key has an empty credential key. Values written enciphered still
// read back within the same object.
TEST_F (StorageTest, SecretsWithoutAKeyStillRoundTripWithinTheRun)
{
    Storage keyless (temp.file ("keyless/qor.db"));
    ASSERT_TRUE (keyless.initialise().wasOk());
    EXPECT_EQ (keyless.getCredentialKey(), juce::String());

    keyless.setValue ("proxy_password", "pw", true);
    EXPECT_EQ (keyless.getValue ("proxy_password", {}, true), juce::String ("pw"));
    // The stored form differs from the plain text even without a key.
    EXPECT_NE (keyless.getValue ("proxy_password", {}, false), juce::String ("pw"));

    // Under another key the stored text reads as nothing, never as garbage.
    EXPECT_EQ (storage.decryptText (keyless.getValue ("proxy_password", {}, false)), juce::String());
}

// A key file whose content is too short to be a key makes refreshCredentialKey fail, with the key
// left empty. The file is not rewritten and the failure is logged.
TEST_F (StorageTest, DamagedKeyFileFailsAndIsLeftAlone)
{
    Storage other (temp.file ("other/qor.db"));
    ASSERT_TRUE (other.initialise().wasOk());
    ASSERT_TRUE (other.getKeyFile().replaceWithText ("short"));

    const auto result = other.refreshCredentialKey (false);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (other.getCredentialKey(), juce::String());
    // The file still holds exactly what was written, so the failed load did not replace it.
    EXPECT_EQ (other.getKeyFile().loadFileAsString(), juce::String ("short"));
    EXPECT_TRUE (log.contains ("cannot read the key file"));
}

TEST_F (StorageTest, AKeyThatDoesNotOpenTheStoredSecretsIsRefused)
{
    // The first start made a check value under its key; secrets are stored.
    auto record = DownloadInfo::createForUrl ("http://h/f", "/tmp/f", 1);
    record.username = "alice";
    record.password = "secret";
    ASSERT_TRUE (storage.insertDownload (record));
    juce::MemoryBlock goodKey;
    // The good key file's bytes are kept, so the key can be restored at the end.
    ASSERT_TRUE (storage.getKeyFile().loadFileAsData (goodKey));

    // A later start finds no key, or another one (a key file put back from
    // elsewhere; the same happens when a keyring answers with its own key).
    // No key is ever written then: a new one would be found first at every
    // later start and hide the real one for good.
    struct Case { const char* what; std::function<void()> change; juce::String expected; bool keyFileAfter; };

    // "lost" deletes the key file and expects an error naming where the key file is expected, with
    // no key file made afterwards. "another" writes 32 bytes of a different key and expects a
    // refusal naming the database, with that file kept.
    for (auto& c : { Case { "lost", [&] { storage.getKeyFile().deleteFile(); },
                            "no key was found; it is expected in the key file " + storage.getKeyFile().getFullPathName(), false },
                     Case { "another", [&] { storage.getKeyFile().replaceWithText (juce::String::repeatedString ("x", 32)); },
                            "this key does not open the secrets stored in " + dbFile.getFullPathName(), true } })
    {
        // The change is made before the log is cleared, so only the restart's lines are counted.
        c.change();
        log.clear();

        // Each case starts a fresh Storage on the same database, which already holds secrets under
        // the good key.
        Storage restarted (dbFile);
        ASSERT_TRUE (restarted.initialise().wasOk());
        const auto result = restarted.refreshCredentialKey (false);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (restarted.getCredentialKey(), juce::String()) << c.what;
        // The key file's presence after the refusal shows that no new key file was written.
        EXPECT_EQ (restarted.getKeyFile().exists(), c.keyFileAfter) << c.what;
    }

    // With the right key back, nothing was lost.
    ASSERT_TRUE (storage.getKeyFile().replaceWithData (goodKey.getData(), goodKey.getSize()));
    Storage again (dbFile);
    ASSERT_TRUE (again.initialise().wasOk());
    ASSERT_TRUE (again.refreshCredentialKey (false).wasOk());
    std::vector<DownloadInfo> all;
    ASSERT_TRUE (again.getAllDownloads (all).wasOk());
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].username, juce::String ("alice"));
    EXPECT_EQ (all[0].password, juce::String ("secret"));
}

TEST_F (StorageTest, InvalidUtf8InStoredTextReadsAsReplacementCharacters)
{
    // A damaged or hand-edited file: text cells holding bytes that are no
    // UTF-8, written behind Storage's back.
    ASSERT_TRUE (storage.insertDownload (sampleDownload ("u")));
    // Raw bytes are cast to TEXT so the cells hold sequences that are not valid UTF-8, which SQL
    // string literals could not produce.
    rawExecute (dbFile, "UPDATE downloads SET destination = CAST (X'2F746D702F61FF3A' AS TEXT),"
                        " source = CAST (X'687474703A2F2F782F80E282' AS TEXT),"
                        " validator = CAST (X'F09F' AS TEXT)");

    std::vector<DownloadInfo> loaded;
    ASSERT_TRUE (storage.getAllDownloads (loaded).wasOk());
    ASSERT_EQ (loaded.size(), 1u);
    // The invalid bytes in the destination read back as one replacement character, with the rest
    // of the path unchanged.
    EXPECT_EQ (loaded[0].destination, utf8 ("/tmp/a\xef\xbf\xbd:"));
    // The source's invalid bytes become three replacement characters.
    EXPECT_EQ (loaded[0].source, utf8 ("http://x/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));

    // Each of the three damaged fields must now be valid UTF-8. The byte count plus one includes
    // the terminating zero.
    for (auto* text : { &loaded[0].destination, &loaded[0].source, &loaded[0].validator })
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text->toRawUTF8(), (int) text->getNumBytesAsUTF8() + 1));
}
