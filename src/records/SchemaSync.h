#pragma once

#include "records/Database.h"
#include "records/TableSchema.h"

#include <vector>

/** Brings the tables of a database in step with their declarations, keeping
    every row that can be carried. Writes nothing to a database already in
    step, and logs nothing itself: the caller reports the results (after
    releasing its own lock). */
class SchemaSync
{
public:
    enum class Outcome
    {
        inStep,
        created,
        columnsAdded,       // missing columns with defaults added in place
        rebuilt,            // rows carried into a table made from the declaration
        recreatedEmpty      // the rows could not be carried: the old table kept under backupName
    };

    struct TableResult
    {
        juce::String table;
        Outcome outcome = Outcome::inStep;
        int rowsCarried = 0;
        juce::String backupName;    // recreatedEmpty only
        juce::String copyError;     // recreatedEmpty only: why the rows stayed behind

        /** One log line for a table that was not in step. */
        juce::String describe() const;
    };

    /** Synchronises the tables in the order given, all inside one
        transaction: either every table ends in step or, on a failure, the
        file is left exactly as it was and the database layer's
        std::runtime_error passes on. */
    static std::vector<TableResult> synchronise (DatabaseConnection&, const std::vector<TableSchema>&);

    /** The order used at start-up: categories, settings, logins, queues, downloads. */
    static std::vector<TableSchema> startupOrder();

    /** "INTEGER", "TEXT", "BLOB" or "REAL" for a type text as SQLite keeps it;
        "" for one that falls in no class. */
    static juce::String typeClass (const juce::String& type);

    /** The statement that adds a missing column with a default in place. */
    static juce::String addColumnStatement (const juce::String& table, const ColumnSchema&);

    /** The statement that copies the rows of table `from` into `to` (made
        from the declaration): shared columns converted to their declared
        class, NULL given the column's default or '' / 0; columns the old
        table lacks take their default or '' / 0. */
    static juce::String copyStatement (const TableSchema&, const juce::String& to, const juce::String& from,
                                       const juce::StringArray& sharedColumns);
};
