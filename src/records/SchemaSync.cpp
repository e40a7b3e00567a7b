#include "records/SchemaSync.h"

#include <optional>
#include <regex>
#include <stdexcept>

namespace
{
    struct DatabaseColumn
    {
        juce::String name, type;
        bool notNull = false;
        bool hasDefault = false;
        int pk = 0;
        bool matched = false;
    };

    // What compare found for one table. missing points into the TableSchema's columns, so it is
    // valid only while that schema lives; extra counts database columns that no declaration
    // claimed.
    struct Comparison
    {
        bool conflict = false;                      // a shared column differs in class or constraints
        std::vector<const ColumnSchema*> missing;
        juce::StringArray shared;                   // declared names of the columns both sides have
        int extra = 0;
    };

    // Double quotes are SQLite's identifier quoting, used for column names in the copy statement.
    juce::String quoted (const juce::String& column)
    {
        return "\"" + column + "\"";
    }

    // SQLite compares table names without regard to case: so must we, or a
    // table made as "Downloads" is "missing" and its CREATE fails.
    juce::StringArray tableNames (DatabaseConnection& db)
    {
        juce::StringArray names;
        // sqlite_master lists every table, including sqlite_sequence once an AUTOINCREMENT table
        // exists; readSequence relies on this to know whether the sequence table can be queried.
        DatabaseStatement s (db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (s.step())
            names.add (s.getText (0));
        return names;
    }

    bool hasTable (const juce::StringArray& names, const juce::String& name)
    {
        // The second argument asks for a case-insensitive match, so "downloads" finds "Downloads".
        return names.contains (name, true);
    }

    std::vector<DatabaseColumn> readColumns (DatabaseConnection& db, const juce::String& table)
    {
        std::vector<DatabaseColumn> columns;
        // Columns 1 to 5 of table_info are name, type, notnull, dflt_value and pk, read in that
        // order below.
        DatabaseStatement s (db, "PRAGMA table_info('" + table + "')");
        while (s.step())
        {
            DatabaseColumn c;
            c.name = s.getText (1);
            c.type = s.getText (2);
            c.notNull = s.getInt (3) != 0;
            // A default counts only when dflt_value is non-NULL and its text is non-empty.
            c.hasDefault = ! s.isNull (4) && s.getText (4).isNotEmpty();
            c.pk = s.getInt (5);
            columns.push_back (c);
        }
        return columns;
    }

    // Takes the columns by value, so the matched flags it sets stay local to this one comparison.
    Comparison compare (const TableSchema& table, std::vector<DatabaseColumn> columns)
    {
        Comparison result;

        for (auto& declared : table.columns)
        {
            // Column names, like table names, are case-insensitive in SQLite:
            // "QueueID" is the declared queueId, not an extra column beside a
            // missing one (adding it would fail as a duplicate).
            auto found = std::find_if (columns.begin(), columns.end(), [&] (const DatabaseColumn& c)
                                       { return ! c.matched && c.name.equalsIgnoreCase (declared.name); });

            if (found == columns.end())
            {
                result.missing.push_back (&declared);
                continue;
            }

            found->matched = true;
            result.shared.add (declared.name);

            const auto declaredClass = SchemaSync::typeClass (declared.type);
            const auto foundClass = SchemaSync::typeClass (found->type);

            // A conflict is any of these: an unknown type class (a bare "VARCHAR") or a different
            // class, a nullable database column (this code treats every declared column as NOT
            // NULL), a default on one side only, or a different key flag. "VARCHAR(255)" against a
            // declared "TEXT" is no conflict, because both fall in the TEXT class.
            if (foundClass.isEmpty() || foundClass != declaredClass
                || ! found->notNull
                || found->hasDefault != declared.hasDefault()
                || found->pk != (declared.primaryKey ? 1 : 0))
                result.conflict = true;
        }

        // Database columns that no declaration matched; any extra sends synchroniseTable to
        // rebuild, whose copy leaves them out.
        for (auto& c : columns)
            if (! c.matched)
                ++result.extra;

        return result;
    }

    // Picks a table name not in names: "downloads_backup", then "downloads_backup1",
    // "downloads_backup2" and so on, compared without regard to case.
    juce::String freeBackupName (const juce::StringArray& names, const juce::String& table)
    {
        const auto base = table + "_backup";
        if (! hasTable (names, base))
            return base;

        for (int i = 1;; ++i)
            if (! hasTable (names, base + juce::String (i)))
                return base + juce::String (i);
    }

    // Dropping a table drops its sqlite_sequence row: without carrying it
    // the rebuilt table would hand out the ids of deleted rows again.
    std::optional<juce::int64> readSequence (DatabaseConnection& db, const juce::StringArray& names,
                                             const TableSchema& table)
    {
        // Only tables declared with AUTOINCREMENT have a sequence row, and querying
        // sqlite_sequence before it exists fails, so both are checked first.
        if (! table.hasAutoIncrement() || ! hasTable (names, "sqlite_sequence"))
            return {};

        // NOCASE finds the row however the table's name was cased when it was made; MAX folds
        // several such rows into one value.
        DatabaseStatement s (db, "SELECT MAX(seq) FROM sqlite_sequence WHERE name = ? COLLATE NOCASE");
        s.bindText (1, table.name);
        if (! s.step() || s.isNull (0))
            return {};

        return s.getInt64 (0);
    }

    void carrySequence (DatabaseConnection& db, const TableSchema& table, std::optional<juce::int64> sequence)
    {
        if (! sequence.has_value())
            return;

        {
            // MAX(seq, ?) keeps whichever of the stored and carried values is higher, so the
            // sequence never moves back.
            DatabaseStatement update (db, "UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?");
            update.bindInt64 (1, *sequence);
            update.bindText (2, table.name);
            update.run();
        }

        // No row was updated, so the rebuilt table has no sequence row yet; one is inserted with
        // the carried value.
        if (db.getChanges() == 0)
        {
            DatabaseStatement insert (db, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
            insert.bindText (1, table.name);
            insert.bindInt64 (2, *sequence);
            insert.run();
        }
    }

    SchemaSync::TableResult rebuild (DatabaseConnection& db, const TableSchema& table,
                                     const juce::StringArray& names, const juce::StringArray& shared)
    {
        SchemaSync::TableResult result;
        result.table = table.name;

        // Read before anything is dropped, because the DROP below removes the table's sequence
        // row.
        const auto sequence = readSequence (db, names, table);
        // The copy is made under the backup name so that, on failure, that same name can hold the
        // old table.
        const auto copyName = freeBackupName (names, table.name);

        // A savepoint inside synchronise's transaction: ROLLBACK TO it undoes this table's copy
        // alone and keeps the changes already made to earlier tables.
        db.execute ("SAVEPOINT qor_rebuild");
        // The declared shape, created under copyName.
        db.execute (table.createStatement (copyName));

        juce::String copyError;
        try
        {
            // Only the copy is guarded here; a failing CREATE, DROP or RENAME passes straight to
            // synchronise, which rolls everything back.
            db.execute (SchemaSync::copyStatement (table, copyName, table.name, shared));
            // The rows inserted by the copy, reported later as rowsCarried.
            result.rowsCarried = db.getChanges();
        }
        catch (const std::runtime_error& e)
        {
            copyError = e.what();
        }

        if (copyError.isEmpty())
        {
            // Drop, then rename: the declared table takes the old name along with the carried
            // rows.
            db.execute ("DROP TABLE '" + table.name + "'");
            db.execute ("ALTER TABLE '" + copyName + "' RENAME TO '" + table.name + "'");
            db.execute ("RELEASE qor_rebuild");
            result.outcome = SchemaSync::Outcome::rebuilt;
        }
        else
        {
            // Some errors (disk full, I/O) end the whole transaction: then
            // nothing has changed and the failure is the caller's.
            if (db.isAutoCommit())
                throw std::runtime_error (copyError.toStdString());

            // Rows that cannot be carried are never dropped: the old table
            // stays under the backup name and the declared one starts empty.
            db.execute ("ROLLBACK TO qor_rebuild");
            // ROLLBACK TO leaves the savepoint open; RELEASE removes it so the next rebuild can
            // open qor_rebuild again.
            db.execute ("RELEASE qor_rebuild");
            // The untouched old table moves aside under the free name, and the declared table is
            // created empty under the real name.
            db.execute ("ALTER TABLE '" + table.name + "' RENAME TO '" + copyName + "'");
            db.execute (table.createStatement());
            result.outcome = SchemaSync::Outcome::recreatedEmpty;
            result.backupName = copyName;
            result.copyError = copyError;
        }

        // Runs for both outcomes, so even an empty recreated table keeps numbering after the old
        // rows' ids.
        carrySequence (db, table, sequence);
        return result;
    }

    SchemaSync::TableResult synchroniseTable (DatabaseConnection& db, const TableSchema& table)
    {
        SchemaSync::TableResult result;
        result.table = table.name;

        // Read afresh for each table, because an earlier table's rebuild may have added a backup
        // table.
        const auto names = tableNames (db);

        // An absent table is created from the declaration, with nothing to compare.
        if (! hasTable (names, table.name))
        {
            db.execute (table.createStatement());
            result.outcome = SchemaSync::Outcome::created;
            return result;
        }

        const auto comparison = compare (table, readColumns (db, table.name));

        // With no conflict and no extra column, the table is either fully in step (nothing is
        // written) or only short of columns.
        if (! comparison.conflict && comparison.extra == 0)
        {
            if (comparison.missing.empty())
                return result;

            // SQLite can add a NOT NULL column only when it has a default, so a single missing
            // column without one sends the whole table to rebuild.
            const bool allHaveDefaults = std::all_of (comparison.missing.begin(), comparison.missing.end(),
                                                      [] (const ColumnSchema* c) { return c->hasDefault(); });
            if (allHaveDefaults)
            {
                for (auto* c : comparison.missing)
                    db.execute (SchemaSync::addColumnStatement (table.name, *c));

                result.outcome = SchemaSync::Outcome::columnsAdded;
                return result;
            }
        }

        // Reached on a conflict, an extra column, or a missing column without a default; shared
        // names the columns whose values the copy keeps.
        return rebuild (db, table, names, comparison.shared);
    }
}

//==============================================================================
juce::String SchemaSync::TableResult::describe() const
{
    // inStep gives "", which callers can skip. Every other outcome names the table, and
    // recreatedEmpty also gives the copy error and where the old rows went.
    switch (outcome)
    {
        case Outcome::inStep:        return {};
        case Outcome::created:       return "Database table " + table + " created";
        case Outcome::columnsAdded:  return "Database table " + table + " updated: missing columns added";
        case Outcome::rebuilt:       return "Database table " + table + " rebuilt: " + juce::String (rowsCarried) + " rows kept";
        case Outcome::recreatedEmpty:
            return "Database table " + table + " recreated empty: its rows could not be carried ("
                     + copyError + ") and stay in table " + backupName;
    }

    // Reached only for a value outside the enumerators.
    return {};
}

std::vector<SchemaSync::TableResult> SchemaSync::synchronise (DatabaseConnection& db, const std::vector<TableSchema>& tables)
{
    std::vector<TableResult> results;

    // One transaction: a stop or a failure at any step leaves every table as
    // it was, never a dropped table with its copy still under another name.
    db.execute ("BEGIN IMMEDIATE");

    // IMMEDIATE takes the write lock at once, so no other connection can change the file between
    // the reads in compare and the writes that follow.
    try
    {
        for (auto& table : tables)
            results.push_back (synchroniseTable (db, table));

        db.execute ("COMMIT");
    }
    catch (...)
    {
        // Some errors end the transaction on their own; ROLLBACK is issued only while a
        // transaction is still open, because otherwise it would fail too.
        if (! db.isAutoCommit())
        {
            try { db.execute ("ROLLBACK"); }
            catch (const std::runtime_error&) {}   // the original failure is the one to report
        }
        // Rethrows whatever was caught, not only std::runtime_error, after the rollback.
        throw;
    }

    return results;
}

std::vector<TableSchema> SchemaSync::startupOrder()
{
    // Tables are synchronised in this order, one after another, inside the one transaction.
    return { TableSchema::categories(), TableSchema::settings(), TableSchema::logins(),
             TableSchema::queues(), TableSchema::downloads() };
}

juce::String SchemaSync::typeClass (const juce::String& type)
{
    struct TypeClass
    {
        const char* name;
        std::vector<std::regex> patterns;
    };

    // Compiled once, on the first call; C++ runs the initialisation of a static local only once,
    // even across threads.
    static const auto classes = []
    {
        auto make = [] (std::initializer_list<const char*> texts)
        {
            std::vector<std::regex> patterns;
            for (auto* t : texts)
                patterns.emplace_back (t, std::regex::ECMAScript);
            return patterns;
        };

        return std::vector<TypeClass> {
            { "INTEGER", make ({ "INT", "INT.*", "TINYINT", "SMALLINT", "MEDIUMINT", "BIGINT",
                                 "UNSIGNED BIG INT", "INT2", "INT8" }) },
            { "TEXT",    make ({ "CHARACTER\\([[:digit:]]+\\)", "VARCHAR\\([[:digit:]]+\\)",
                                 "VARYING CHARACTER\\([[:digit:]]+\\)", "NCHAR\\([[:digit:]]+\\)",
                                 "NATIVE CHARACTER\\([[:digit:]]+\\)", "NVARCHAR\\([[:digit:]]+\\)",
                                 "CLOB", "TEXT" }) },
            { "BLOB",    make ({ "BLOB" }) },
            { "REAL",    make ({ "REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT", "NUMERIC",
                                 "DECIMAL\\([[:digit:]]+,[[:digit:]]+\\)", "BOOLEAN", "DATE", "DATETIME" }) },
        };
    }();

    // Type texts come from the file: a long one would only risk the regex
    // engine's stack, and no declared type is anywhere near this long.
    if (type.length() > 64)
        return {};

    // ASCII-only upper-casing: "varchar(255)" becomes "VARCHAR(255)" and is matched below.
    // Non-ASCII bytes stay as they are and match no class.
    const auto upper = type.toStdString();
    std::string text;
    for (auto ch : upper)
        text += (ch >= 'a' && ch <= 'z') ? (char) (ch - 'a' + 'A') : ch;

    // regex_match needs the whole text to match. Classes are tried in order and the first match
    // wins: "INT.*" makes "INTEGER" or "INT4" an INTEGER, "DECIMAL(10,2)" is REAL, and a bare
    // "VARCHAR" or "" matches nothing and gives "".
    for (auto& c : classes)
        for (auto& p : c.patterns)
            if (std::regex_match (text, p))
                return c.name;

    return {};
}

juce::String SchemaSync::addColumnStatement (const juce::String& table, const ColumnSchema& c)
{
    juce::String s;
    // The table name, column name and type go in as written, unquoted. Every added column is NOT
    // NULL, which is why synchroniseTable takes this path only when each missing column has a
    // default.
    s << "ALTER TABLE " << table << " ADD COLUMN " << c.name << " " << c.type << " ";

    if (c.primaryKey)     s << "PRIMARY KEY ";
    s << "NOT NULL ";
    if (c.hasDefault())   s << "DEFAULT " << c.defaultValue << " ";

    return s;
}

juce::String SchemaSync::copyStatement (const TableSchema& table, const juce::String& to, const juce::String& from,
                                        const juce::StringArray& sharedColumns)
{
    juce::StringArray names, values;

    for (auto& c : table.columns)
    {
        // fill stands in for NULLs and for absent columns: the declared default, else '' when the
        // type is exactly "TEXT", else 0.
        const auto fill = c.hasDefault() ? c.defaultValue : juce::String (c.type == "TEXT" ? "''" : "0");

        // sharedColumns holds the declared names as compare recorded them, so this case-sensitive
        // lookup still matches a database column spelled in another case.
        if (sharedColumns.contains (c.name))
        {
            // An INTEGER PRIMARY KEY given NULL picks a fresh id, so a NULL
            // id is kept as NULL instead of many rows colliding on 0.
            if (c.primaryKey && c.type == "INTEGER")
                values.add ("CAST(" + quoted (c.name) + " AS INTEGER)");
            else
                values.add ("CAST(COALESCE(" + quoted (c.name) + ", " + fill + ") AS " + c.type + ")");
        }
        else if (c.hasDefault())
        {
            continue;   // the declared default fills it
        }
        else
        {
            // No old column and no default, so the literal fill is used, e.g. '' for a TEXT
            // column.
            values.add (fill);
        }

        // A name is added only for a column that was given a value, so names and values keep the
        // same length and order.
        names.add (quoted (c.name));
    }

    // Example: declared (id INTEGER key, name TEXT, paused INTEGER DEFAULT 0) with only id and
    // name shared gives INSERT INTO 'to' ("id", "name") SELECT CAST("id" AS INTEGER),
    // CAST(COALESCE("name", '') AS TEXT) FROM 'from'.
    return "INSERT INTO '" + to + "' (" + names.joinIntoString (", ") + ") SELECT "
             + values.joinIntoString (", ") + " FROM '" + from + "'";
}
