/*
 * Checks SchemaSync, which compares each table in an SQLite file with its declared TableSchema and
 * then leaves it alone, creates it, adds missing columns, rebuilds it with its rows, or recreates
 * it empty, reporting one Outcome per table. The fixture builds old layouts with raw SQL, runs a
 * sync, and reads the result back, each through a DatabaseConnection of its own, so every step
 * sees only what earlier steps left in the file. Free tests pin the type-class mapping and the
 * exact generated statement texts. Later tests cover names that differ only in case, the
 * AUTOINCREMENT sequence, and rollback when a statement is refused. One test uses forked children
 * that end mid-sync to show that no stop loses or splits a table.
 */
#include "records/SchemaSync.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Outcome = SchemaSync::Outcome;

    // The base class supplies the temp folder used below. Each test gets a fresh file, and loop
    // tests delete it themselves between cases.
    class SchemaSyncTest  : public qortest::TempHomeTest
    {
    protected:
        // Helpers open this path afresh on every call, so a test can delete the file and rebuild
        // it between cases.
        juce::File dbFile { temp.file ("qor.db") };

        /** Runs each statement of a fixture on a connection of its own. */
        void build (std::initializer_list<juce::String> statements)
        {
            // The connection is scoped to this call, so fixture statements are finished before the
            // sync under test opens its own connection.
            DatabaseConnection c (dbFile);
            for (auto& s : statements)
                c.execute (s);
        }

        // Creates each table from its own createStatement, which gives a file that is already in
        // step with the declared layouts.
        void buildDeclared (const std::vector<TableSchema>& tables)
        {
            DatabaseConnection c (dbFile);
            for (auto& t : tables)
                c.execute (t.createStatement());
        }

        // Returns the results in the order the tables were passed; tests index them by that
        // position.
        std::vector<SchemaSync::TableResult> sync (const std::vector<TableSchema>& tables)
        {
            DatabaseConnection c (dbFile);
            return SchemaSync::synchronise (c, tables);
        }

        // at(0) throws std::out_of_range instead of reading past an empty result.
        Outcome syncOne (const TableSchema& table)
        {
            auto results = sync ({ table });
            return results.at (0).outcome;
        }

        // Every value is read through getText, so results compare as strings: an integer 100 reads
        // as "100" and a cast 3.75 reads as "3".
        std::vector<juce::StringArray> rows (const juce::String& sql)
        {
            DatabaseConnection c (dbFile);
            DatabaseStatement s (c, sql);
            std::vector<juce::StringArray> result;
            while (s.step())
            {
                juce::StringArray row;
                for (int i = 0; i < s.getColumnCount(); ++i)
                    row.add (s.getText (i));
                result.push_back (row);
            }
            return result;
        }

        // Keeps only the first column of each row, which suits single-column queries and COUNT(*).
        juce::StringArray column (const juce::String& sql)
        {
            juce::StringArray values;
            for (auto& r : rows (sql))
                values.add (r[0]);
            return values;
        }

        // sqlite_sequence appears once any AUTOINCREMENT table exists, so it is left out so that
        // the lists hold only the application's tables.
        juce::StringArray tables()
        {
            return column ("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name");
        }

        juce::StringArray columnNames (const juce::String& table)
        {
            // The table name is pasted inside the quotes, so only plain names without a quote
            // character work here.
            return column ("SELECT name FROM pragma_table_info('" + table + "')");
        }

        juce::StringArray declaredNames (const TableSchema& table)
        {
            juce::StringArray names;
            for (auto& c : table.columns)
                names.add (c.name);
            return names;
        }

        // Reads the whole file so tests can prove that a sync wrote nothing, byte for byte.
        juce::MemoryBlock fileBytes()
        {
            juce::MemoryBlock data;
            dbFile.loadFileAsData (data);
            return data;
        }

        // The returned rowid shows where the AUTOINCREMENT sequence stands: after ids 1 to 3 were
        // used, the next insert gives 4 even if rows 2 and 3 were deleted.
        juce::int64 insertQueue()
        {
            DatabaseConnection c (dbFile);
            c.execute ("INSERT INTO queues (name, maxDownloadRate, paused, schedule) VALUES ('new', 0, 0, '')");
            return c.getLastInsertRowId();
        }
    };

    // Old layouts as earlier versions or other hands left them.
    const juce::String queuesWithoutSchedule =
        "CREATE TABLE 'queues' ( 'id' INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL , 'name' TEXT NOT NULL , "
        "'maxDownloadRate' INTEGER NOT NULL , 'paused' INTEGER NOT NULL ) ";
}

//==============================================================================
TEST (SchemaSyncTypes, TypeTextsFallInClasses)
{
    struct Case { const char* type; const char* typeClass; };

    // Case does not matter, and any spelling that holds INT, CHAR or CLOB joins its class. A bare
    // VARCHAR, STRING, an empty type and one-argument DECIMAL fit no class and map to an empty
    // string.
    for (auto c : { Case { "INTEGER", "INTEGER" }, Case { "integer", "INTEGER" }, Case { "INT", "INTEGER" },
                    Case { "Int8", "INTEGER" }, Case { "BIGINT", "INTEGER" }, Case { "UNSIGNED BIG INT", "INTEGER" },
                    Case { "TEXT", "TEXT" }, Case { "text", "TEXT" }, Case { "VARCHAR(255)", "TEXT" },
                    Case { "nvarchar(10)", "TEXT" }, Case { "CHARACTER(20)", "TEXT" }, Case { "CLOB", "TEXT" },
                    Case { "BLOB", "BLOB" },
                    Case { "BOOLEAN", "REAL" }, Case { "DECIMAL(10,5)", "REAL" }, Case { "DATETIME", "REAL" },
                    Case { "DOUBLE PRECISION", "REAL" },
                    Case { "", "" }, Case { "VARCHAR", "" }, Case { "STRING", "" }, Case { "DECIMAL(10)", "" } })
    {
        EXPECT_EQ (SchemaSync::typeClass (c.type), juce::String (c.typeClass)) << c.type;
    }

    // The type text starts with INT but runs to 100000 more characters, and is still expected to
    // give no class rather than INTEGER.
    EXPECT_EQ (SchemaSync::typeClass ("INT" + juce::String::repeatedString ("X", 100000)), juce::String());
}

TEST (SchemaSyncTypes, StatementTextsAreExact)
{
    const auto& q = TableSchema::queues();
    const auto& d = TableSchema::downloads();

    // Names are left unquoted, the schema's default is written out, and the text ends with a
    // trailing space.
    EXPECT_EQ (SchemaSync::addColumnStatement ("queues", q.columns[(size_t) q.indexOf ("downloadLocation")]),
               juce::String ("ALTER TABLE queues ADD COLUMN downloadLocation TEXT NOT NULL DEFAULT '' "));
    EXPECT_EQ (SchemaSync::addColumnStatement ("downloads", d.columns[(size_t) d.indexOf ("maxDownloadRate")]),
               juce::String ("ALTER TABLE downloads ADD COLUMN maxDownloadRate INTEGER NOT NULL DEFAULT -1 "));

    // Table names take single quotes and column names double quotes. Each value is cast to its
    // declared class, and NOT NULL text falls back to '' through COALESCE.
    EXPECT_EQ (SchemaSync::copyStatement (TableSchema::settings(), "settings_backup", "settings", { "key", "value" }),
               juce::String (R"(INSERT INTO 'settings_backup' ("key", "value") SELECT CAST(COALESCE("key", '') AS TEXT), )"
                             R"(CAST(COALESCE("value", '') AS TEXT) FROM 'settings')"));

    // A missing column without a default gets '' or 0; one with a default is left to it.
    EXPECT_EQ (SchemaSync::copyStatement (q, "queues_backup", "queues", { "id", "name", "maxDownloadRate", "paused" }),
               juce::String (R"(INSERT INTO 'queues_backup' ("id", "name", "maxDownloadRate", "paused", "schedule") )"
                             R"(SELECT CAST("id" AS INTEGER), CAST(COALESCE("name", '') AS TEXT), )"
                             R"(CAST(COALESCE("maxDownloadRate", 0) AS INTEGER), CAST(COALESCE("paused", 0) AS INTEGER), '' FROM 'queues')"));
}

//==============================================================================
TEST_F (SchemaSyncTest, FreshFileIsCreatedThenInStep)
{
    // startupOrder holds five tables, and on an empty file each one is created. A second pass over
    // the same file then finds every table in step.
    auto results = sync (SchemaSync::startupOrder());
    ASSERT_EQ (results.size(), 5u);
    for (auto& r : results)
    {
        EXPECT_EQ (r.outcome, Outcome::created) << r.table;
        EXPECT_EQ (r.describe(), "Database table " + r.table + " created");
    }

    for (auto& t : TableSchema::all())
        EXPECT_EQ (columnNames (t.name), declaredNames (t)) << t.name;

    for (auto& r : sync (SchemaSync::startupOrder()))
        EXPECT_EQ (r.outcome, Outcome::inStep) << r.table;
}

TEST_F (SchemaSyncTest, InStepDatabaseIsNotWritten)
{
    // Rows are added so that any rewrite of the tables would change the file's bytes.
    buildDeclared (TableSchema::all());
    build ({ "INSERT INTO settings VALUES ('a', '1')", "INSERT INTO queues (name, maxDownloadRate, paused, schedule) VALUES ('<main>', -1, 0, '')" });

    const auto before = fileBytes();
    for (auto& r : sync (SchemaSync::startupOrder()))
    {
        EXPECT_EQ (r.outcome, Outcome::inStep) << r.table;
        EXPECT_EQ (r.describe(), juce::String());
    }

    EXPECT_EQ (fileBytes(), before);
    // SQLite's rollback journal sits next to the file while a write is open; its absence here
    // shows the in-step pass left no write behind.
    EXPECT_FALSE (dbFile.getSiblingFile ("qor.db-journal").exists());
}

TEST_F (SchemaSyncTest, MissingDefaultedColumnsAreAddedAndRowsKeepTheirData)
{
    // This downloads layout has the first fourteen declared columns. Every missing column has a
    // default, so ALTER TABLE ADD COLUMN can supply them without a rebuild.
    build ({ "CREATE TABLE 'downloads' ( 'id' TEXT PRIMARY KEY NOT NULL , 'source' TEXT NOT NULL , "
             "'original' TEXT NOT NULL , 'destination' TEXT NOT NULL , 'referer' TEXT NOT NULL , "
             "'username' TEXT NOT NULL , 'password' TEXT NOT NULL , 'length' INTEGER NOT NULL , "
             "'canResume' INTEGER NOT NULL , 'chunkSize' INTEGER NOT NULL , 'chunks' TEXT NOT NULL , "
             "'headers' TEXT NOT NULL , 'paused' INTEGER NOT NULL , 'schedule' TEXT NOT NULL ) ",
             "INSERT INTO downloads VALUES ('a', 'http://s/a', 'http://o/a', '/d/a', 'r', '', '', 100, 1, 50, '10,20', '', 1, 'sch')" });

    auto results = sync ({ TableSchema::downloads() });
    EXPECT_EQ (results[0].outcome, Outcome::columnsAdded);
    EXPECT_EQ (results[0].describe(), juce::String ("Database table downloads updated: missing columns added"));

    // Added at the end in declared order; the rows read the defaults.
    EXPECT_EQ (columnNames ("downloads").joinIntoString (","),
               juce::String ("id,source,original,destination,referer,username,password,length,canResume,chunkSize,chunks,headers,paused,"
                             "schedule,queueId,downloadOrder,error,needsInfo,httpErrorCode,maxDownloadRate,validator"));

    // The existing row reads each new column's declared default: queueId 1, maxDownloadRate -1,
    // validator ''.
    EXPECT_EQ (rows ("SELECT id, source, length, chunks, schedule, queueId, downloadOrder, error, needsInfo, "
                     "httpErrorCode, maxDownloadRate, validator FROM downloads")[0],
               juce::StringArray ({ "a", "http://s/a", "100", "10,20", "sch", "1", "0", "0", "0", "0", "-1", "" }));
}

TEST_F (SchemaSyncTest, ExtraColumnIsDroppedAndRowsKept)
{
    // The second pass adds a settings_backup table owned by someone else. The rebuild must neither
    // use nor drop it.
    for (bool existingBackup : { false, true })
    {
        dbFile.deleteFile();
        // The extra note column, holding one NULL, forces a rebuild, since SQLite cannot drop a
        // column with ALTER in all versions this code targets.
        build ({ "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, note TEXT)",
                 "INSERT INTO settings VALUES ('a', '1', 'x'), ('b', '2', NULL), ('c', '', 'z')" });
        if (existingBackup)
            build ({ "CREATE TABLE settings_backup (whatever TEXT)", "INSERT INTO settings_backup VALUES ('mine')" });

        auto results = sync ({ TableSchema::settings() });
        EXPECT_EQ (results[0].outcome, Outcome::rebuilt);
        EXPECT_EQ (results[0].rowsCarried, 3);
        EXPECT_EQ (results[0].describe(), juce::String ("Database table settings rebuilt: 3 rows kept"));

        EXPECT_EQ (columnNames ("settings"), juce::StringArray ({ "key", "value" }));
        EXPECT_EQ (column ("SELECT key || '=' || value FROM settings ORDER BY key"), juce::StringArray ({ "a=1", "b=2", "c=" }));

        if (existingBackup)
        {
            // The foreign backup table survives with its own row, which shows that the rebuild
            // worked under another name.
            EXPECT_EQ (tables(), juce::StringArray ({ "settings", "settings_backup" }));
            EXPECT_EQ (column ("SELECT whatever FROM settings_backup"), juce::StringArray ("mine"));
        }
        else
        {
            EXPECT_EQ (tables(), juce::StringArray ("settings"));
        }

        // The rebuilt table now matches its schema, so a second sync finds it in step.
        EXPECT_EQ (syncOne (TableSchema::settings()), Outcome::inStep);
    }
}

TEST_F (SchemaSyncTest, MissingScheduleKeepsEveryRow)
{
    // queues lacks schedule, which is NOT NULL without a default. SQLite refuses to ADD a NOT NULL
    // column with no default, so the table has to be rebuilt. downloads likewise misses
    // non-defaulted columns.
    build ({ queuesWithoutSchedule,
             "INSERT INTO queues VALUES (1, '<main>', -1, 0), (2, 'Night', 5000, 1)",
             "CREATE TABLE downloads (id TEXT PRIMARY KEY NOT NULL, source TEXT NOT NULL, queueId INTEGER NOT NULL DEFAULT 1)",
             "INSERT INTO downloads VALUES ('a', 'http://x/a', 2)" });

    for (auto& r : sync ({ TableSchema::queues(), TableSchema::downloads() }))
        EXPECT_EQ (r.outcome, Outcome::rebuilt) << r.table;

    EXPECT_EQ (columnNames ("queues"), declaredNames (TableSchema::queues()));
    // Row 2 is carried as 2, Night, 5000, 1. schedule gets '', overrideDownloadLocation 0 and
    // downloadLocation ''.
    EXPECT_EQ (rows ("SELECT * FROM queues ORDER BY id")[1],
               juce::StringArray ({ "2", "Night", "5000", "1", "", "0", "" }));
    EXPECT_EQ (rows ("SELECT id, source, queueId, maxDownloadRate, schedule, chunks, length FROM downloads")[0],
               juce::StringArray ({ "a", "http://x/a", "2", "-1", "", "", "0" }));
    // The highest carried id is 2, so the next insert gets 3.
    EXPECT_EQ (insertQueue(), 3);
}

TEST_F (SchemaSyncTest, TypeAndConstraintDifferences)
{
    struct Case
    {
        const char* what;
        const char* create;
        Outcome outcome;
    };

    // The row fills all seven columns, so every case checks that each value is carried, not
    // defaulted.
    const char* row = "INSERT INTO queues VALUES (7, 'Q', 100, 1, 's', 1, '/dl')";

    for (auto& c : {
        // Defaults of 5 and 'x' instead of the declared 0 and '' still count as in step. Only
        // having a default, not its value, is compared, while VARCHAR(200) and INT fall in the
        // declared classes.
        Case { "lower-case and other spellings of the classes",
               "CREATE TABLE queues (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text NOT NULL, maxDownloadRate INT NOT NULL, "
               "paused int NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 5, "
               "downloadLocation VARCHAR(200) NOT NULL DEFAULT 'x')", Outcome::inStep },
        Case { "BOOLEAN is another class",
               "CREATE TABLE queues (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL, maxDownloadRate INTEGER NOT NULL, "
               "paused BOOLEAN NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, "
               "downloadLocation TEXT NOT NULL DEFAULT '')", Outcome::rebuilt },
        Case { "a column without a type",
               "CREATE TABLE queues (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL, maxDownloadRate INTEGER NOT NULL, "
               "paused NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, "
               "downloadLocation TEXT NOT NULL DEFAULT '')", Outcome::rebuilt },
        Case { "values kept as text in an integer column's place",
               "CREATE TABLE queues (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL, maxDownloadRate TEXT NOT NULL, "
               "paused TEXT NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, "
               "downloadLocation TEXT NOT NULL DEFAULT '')", Outcome::rebuilt },
        Case { "NOT NULL missing",
               "CREATE TABLE queues (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT, maxDownloadRate INTEGER, "
               "paused INTEGER NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, "
               "downloadLocation TEXT DEFAULT '')", Outcome::rebuilt },
        Case { "a default where none is declared",
               "CREATE TABLE queues (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL DEFAULT 'q', "
               "maxDownloadRate INTEGER NOT NULL, paused INTEGER NOT NULL, schedule TEXT NOT NULL, "
               "overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, downloadLocation TEXT NOT NULL DEFAULT '')", Outcome::rebuilt },
        Case { "no primary key",
               "CREATE TABLE queues (id INTEGER NOT NULL, name TEXT NOT NULL, maxDownloadRate INTEGER NOT NULL, "
               "paused INTEGER NOT NULL, schedule TEXT NOT NULL, overrideDownloadLocation INTEGER NOT NULL DEFAULT 0, "
               "downloadLocation TEXT NOT NULL DEFAULT '')", Outcome::rebuilt } })
    {
        dbFile.deleteFile();
        build ({ c.create, row });

        EXPECT_EQ (syncOne (TableSchema::queues()), c.outcome) << c.what;
        // Even where the old columns were TEXT or had no type, the carried values end up stored as
        // integers, because the copy casts each one to its declared class.
        EXPECT_EQ (rows ("SELECT id, name, maxDownloadRate, paused, schedule, overrideDownloadLocation, downloadLocation, "
                         "typeof(maxDownloadRate), typeof(paused) FROM queues"),
                   std::vector<juce::StringArray> ({ { "7", "Q", "100", "1", "s", "1", "/dl", "integer", "integer" } })) << c.what;
        // Each rebuild produces the declared layout exactly, so a second sync finds nothing to do.
        EXPECT_EQ (syncOne (TableSchema::queues()), Outcome::inStep) << c.what;
        // The next id is 8 in every case, including the one without AUTOINCREMENT, where no
        // sequence row existed before.
        EXPECT_EQ (insertQueue(), 8) << c.what;
    }
}

TEST_F (SchemaSyncTest, NullsAndStrayValuesAreConverted)
{
    // Stray values to be converted: NULL text, '12abc' in an integer column, 'yes' in an untyped
    // column, and an extra BLOB column that is not declared.
    build ({ "CREATE TABLE downloads (id TEXT PRIMARY KEY, source TEXT, length TEXT, paused, queueId INTEGER, extra BLOB)",
             "INSERT INTO downloads VALUES ('a', NULL, '12abc', 'yes', NULL, x'00')",
             "INSERT INTO downloads VALUES ('b', 'http://b', 3.75, 1, 4, NULL)" });

    EXPECT_EQ (syncOne (TableSchema::downloads()), Outcome::rebuilt);
    // SQLite's CAST keeps the leading digits, so '12abc' becomes 12. It truncates 3.75 to 3 and
    // turns 'yes' into 0. The NULL queueId falls back to its declared default 1, the NULL source
    // to '', and the missing maxDownloadRate reads -1.
    EXPECT_EQ (rows ("SELECT id, source, length, paused, queueId, maxDownloadRate, typeof(length) FROM downloads ORDER BY id"),
               std::vector<juce::StringArray> ({ { "a", "", "12", "0", "1", "-1", "integer" },
                                                 { "b", "http://b", "3", "1", "4", "-1", "integer" } }));
}

TEST_F (SchemaSyncTest, NamesCompareWithoutCase)
{
    // As SQLite itself does: "Settings" is the settings table and "QueueID"
    // the queueId column. Treating them as strangers would try to create a
    // table that exists, or drop the column's values.
    build ({ "CREATE TABLE Settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
             "INSERT INTO Settings VALUES ('a', '1')",
             "CREATE TABLE 'downloads' ( 'id' TEXT PRIMARY KEY NOT NULL , 'QueueID' INTEGER DEFAULT 1 NOT NULL )",
             "INSERT INTO downloads VALUES ('d', 5)" });

    EXPECT_EQ (syncOne (TableSchema::settings()), Outcome::inStep);
    EXPECT_EQ (column ("SELECT value FROM settings"), juce::StringArray ("1"));

    // Its QueueID column matches queueId, but many declared columns are missing and lack defaults,
    // so the table is rebuilt and keeps the value 5.
    EXPECT_EQ (syncOne (TableSchema::downloads()), Outcome::rebuilt);
    EXPECT_EQ (rows ("SELECT id, queueId FROM downloads")[0], juce::StringArray ({ "d", "5" }));

    build ({ "ALTER TABLE Settings ADD COLUMN note TEXT" });
    EXPECT_EQ (syncOne (TableSchema::settings()), Outcome::rebuilt);
    EXPECT_EQ (column ("SELECT key || value FROM settings"), juce::StringArray ("a1"));
    // SQLite's LIKE ignores ASCII case, so this also catches any leftover "Settings" table or
    // settings backup; only the rebuilt table may remain.
    EXPECT_EQ (column ("SELECT name FROM sqlite_master WHERE name LIKE 'settings%'"), juce::StringArray ("settings"));
}

TEST_F (SchemaSyncTest, AutoIncrementSequenceIsCarried)
{
    buildDeclared ({ TableSchema::queues() });
    EXPECT_EQ (insertQueue(), 1);
    EXPECT_EQ (insertQueue(), 2);
    EXPECT_EQ (insertQueue(), 3);
    // After the deletes only id 1 is left, while the sequence stands at 3. The junk column forces
    // a rebuild, and a rebuild that rebuilt the sequence from max(id) would hand out 2.
    build ({ "DELETE FROM queues WHERE id >= 2", "ALTER TABLE queues ADD COLUMN junk TEXT" });

    EXPECT_EQ (syncOne (TableSchema::queues()), Outcome::rebuilt);
    EXPECT_EQ (insertQueue(), 4) << "a deleted queue's id came back";

    // Also when no row is left to carry the sequence along.
    build ({ "DELETE FROM queues", "ALTER TABLE queues ADD COLUMN junk TEXT" });
    EXPECT_EQ (syncOne (TableSchema::queues()), Outcome::rebuilt);
    EXPECT_EQ (insertQueue(), 5);
}

TEST_F (SchemaSyncTest, RowsThatCannotBeCarriedStayInABackupTable)
{
    // The settings_backup table already exists, so the rebuild has to pick the next free name,
    // settings_backup1.
    build ({ "CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL)",
             "INSERT INTO settings VALUES ('a', '1'), ('a', '2')",   // the declared key would refuse the second
             "CREATE TABLE settings_backup (x TEXT)" });

    auto results = sync ({ TableSchema::settings() });
    EXPECT_EQ (results[0].outcome, Outcome::recreatedEmpty);
    EXPECT_EQ (results[0].backupName, juce::String ("settings_backup1"));
    // The describe text quotes SQLite's own constraint message, which names the table the copy was
    // going into.
    EXPECT_TRUE (results[0].describe().startsWith ("Database table settings recreated empty: its rows could not be carried (UNIQUE constraint failed: settings_backup1.key)"))
        << results[0].describe();
    EXPECT_TRUE (results[0].describe().endsWith ("stay in table settings_backup1"));

    EXPECT_EQ (columnNames ("settings"), juce::StringArray ({ "key", "value" }));
    EXPECT_EQ (column ("SELECT COUNT(*) FROM settings"), juce::StringArray ("0"));
    // Both original rows, duplicate keys and all, are kept in the backup, while settings itself is
    // left empty with the declared layout.
    EXPECT_EQ (column ("SELECT value FROM settings_backup1 ORDER BY value"), juce::StringArray ({ "1", "2" }));
    EXPECT_EQ (syncOne (TableSchema::settings()), Outcome::inStep);
}

TEST_F (SchemaSyncTest, FailureLeavesTheFileAsItWas)
{
    build ({ "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
             "INSERT INTO settings VALUES ('a', '1')",
             "CREATE TABLE downloads (id TEXT PRIMARY KEY NOT NULL, extra TEXT)",
             "INSERT INTO downloads VALUES ('d', 'e')" });
    const auto before = fileBytes();

    DatabaseConnection c (dbFile);
    // The authorizer refuses every DROP TABLE, so the first rebuild that needs one fails partway
    // through the sync.
    sqlite3_set_authorizer (c.getHandle(), [] (void*, int action, const char*, const char*, const char*, const char*)
                            { return action == SQLITE_DROP_TABLE ? SQLITE_DENY : SQLITE_OK; }, nullptr);

    // categories and the others are made before downloads needs its DROP.
    EXPECT_THROW (SchemaSync::synchronise (c, SchemaSync::startupOrder()), std::runtime_error);
    // Autocommit being back on means the failed sync ended its transaction rather than leaving one
    // open on the caller's connection.
    EXPECT_TRUE (c.isAutoCommit());

    // The file is byte-identical, and tables that an earlier step created are gone too, so the
    // whole sync was undone as one unit.
    EXPECT_EQ (fileBytes(), before);
    EXPECT_EQ (tables(), juce::StringArray ({ "downloads", "settings" }));
}

TEST_F (SchemaSyncTest, StopAtAnyStepLeavesTablesWhole)
{
    // A stop is the process ending: the child exits from inside SQLite at the
    // start of its n-th statement, without rolling anything back.
    build ({ queuesWithoutSchedule,
             "INSERT INTO queues VALUES (1, '<main>', -1, 0), (2, 'Night', 5000, 1), (3, 'gone', 0, 0)",
             "DELETE FROM queues WHERE id = 3",
             "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, note TEXT)",
             "INSERT INTO settings VALUES ('a', '1', 'x'), ('b', '2', 'y')" });

    const std::vector<TableSchema> order { TableSchema::settings(), TableSchema::queues() };
    const juce::StringArray originalTables { "queues", "settings" };

    // Distinct exit codes let the parent tell a planned stop from a run that finished from an
    // exception, which exits with 1.
    enum { stopped = 40, finished = 41 };
    // seen counts the statements traced in this child, and the child exits when the count reaches
    // at.
    struct Stop { int at; int seen = 0; };

    int stops = 0;
    // Each pass stops the sync one statement later than the one before, until a child finishes.
    // The cap of 199 keeps a sync that never finishes from looping forever.
    for (int n = 1; n < 200; ++n)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        // The child opens its own connection after the fork, so no SQLite handle is shared with
        // the parent.
        if (child == 0)
        {
            Stop stop { n };
            try
            {
                DatabaseConnection c (dbFile);
                // SQLITE_TRACE_STMT fires as each statement starts to run. _exit skips destructors
                // and rollback, which leaves the file exactly as a crash would, with any journal
                // still on disk.
                sqlite3_trace_v2 (c.getHandle(), SQLITE_TRACE_STMT, [] (unsigned, void* context, void*, void*)
                {
                    auto* s = static_cast<Stop*> (context);
                    if (++s->seen == s->at)
                        ::_exit (stopped);
                    return 0;
                }, &stop);

                SchemaSync::synchronise (c, order);
            }
            catch (...)
            {
                ::_exit (1);
            }
            ::_exit (finished);
        }

        int status = 0;
        // A child that crashed, or that exited with any other code, fails the run at this n.
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        const int code = WEXITSTATUS (status);
        ASSERT_TRUE (code == stopped || code == finished) << "child failed at statement " << n;

        // Whole: every row there, with the old layout or the new one.
        EXPECT_EQ (column ("SELECT key || value FROM settings ORDER BY key"), juce::StringArray ({ "a1", "b2" })) << n;
        EXPECT_EQ (column ("SELECT id || name || maxDownloadRate || paused FROM queues ORDER BY id"),
                   juce::StringArray ({ "1<main>-10", "2Night50001" })) << n;
        // No backup or half-built table may be left over at any stop point.
        EXPECT_EQ (tables(), originalTables) << "stop at statement " << n;

        if (code == finished)
        {
            EXPECT_EQ (columnNames ("settings"), declaredNames (TableSchema::settings()));
            EXPECT_EQ (columnNames ("queues"), declaredNames (TableSchema::queues()));
            break;
        }

        // Every stopped run still shows the old three-column settings table, so neither rebuild is
        // committed until the whole sync is.
        EXPECT_EQ (columnNames ("settings"), juce::StringArray ({ "key", "value", "note" })) << n;
        ++stops;
    }

    // Needing at least ten stops shows that the loop really did cut into the rebuild steps and did
    // not finish at once.
    EXPECT_GE (stops, 10) << "the rebuilds should have been stopped at each of their steps";
    // Id 3 was deleted before any sync, and the sequence survives the final rebuild, so the next
    // id is 4.
    EXPECT_EQ (insertQueue(), 4);
}
