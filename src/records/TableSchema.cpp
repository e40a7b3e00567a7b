/*
 * Declares the five tables of the database once and turns each declaration into the SQL text that
 * other code prepares: create, select all, upsert, insert, update, delete and select by key.
 * Helpers in the anonymous namespace build columns and quote names, and the enum indexes the
 * declared list so that each named accessor returns its table. Every statement lists columns in
 * declared order, so code that binds parameters or reads results must follow that order. Builders
 * that name the primary key dereference findPrimaryKey directly, and every table declared here has
 * exactly one key column.
 */
#include "records/TableSchema.h"

namespace
{
    // A new column has neither key flag, and an empty default means the CREATE statement writes no
    // DEFAULT clause.
    ColumnSchema text (const char* name, const char* defaultValue = "")
    {
        return { name, "TEXT", false, false, defaultValue };
    }

    ColumnSchema integer (const char* name, const char* defaultValue = "")
    {
        return { name, "INTEGER", false, false, defaultValue };
    }

    // Takes the column by value and returns the flagged copy, so it can wrap text() or integer()
    // inline in the table list.
    ColumnSchema key (ColumnSchema c, bool autoIncrement = false)
    {
        c.primaryKey = true;
        c.autoIncrement = autoIncrement;
        return c;
    }

    juce::String quoted (const juce::String& column)
    {
        return "\"" + column + "\"";
    }

    // Must follow the order of the list in all(): downloads() returns all()[0], so reordering that
    // list changes what each accessor returns.
    enum { downloadsTable, queuesTable, loginsTable, settingsTable, categoriesTable };
}

// Linear scan that returns the first match; for example, indexOf ("source") on downloads gives 1.
int TableSchema::indexOf (const juce::String& columnName) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == columnName)
            return (int) i;

    return -1;
}

// Returns the first flagged column, or nullptr when no column is flagged.
const ColumnSchema* TableSchema::findPrimaryKey() const
{
    for (auto& c : columns)
        if (c.primaryKey)
            return &c;

    return nullptr;
}

bool TableSchema::hasAutoIncrement() const
{
    for (auto& c : columns)
        if (c.autoIncrement)
            return true;

    return false;
}

// A default is pasted as written, so text defaults carry their own quotes. For example, queueId
// becomes 'queueId' INTEGER DEFAULT 1 NOT NULL. A non-empty tableName creates the same layout
// under another name.
juce::String TableSchema::createStatement (const juce::String& tableName) const
{
    juce::StringArray definitions;

    for (auto& c : columns)
    {
        auto d = "'" + c.name + "' " + c.type + " ";

        if (c.primaryKey)     d << "PRIMARY KEY ";
        if (c.autoIncrement)  d << "AUTOINCREMENT ";
        if (c.hasDefault())   d << "DEFAULT " << c.defaultValue << " ";

        definitions.add (d + "NOT NULL ");
    }

    return "CREATE TABLE '" + (tableName.isEmpty() ? name : tableName) + "' ( "
             + definitions.joinIntoString (", ") + ") ";
}

juce::String TableSchema::selectAllStatement() const
{
    juce::StringArray list;
    // Each column is qualified with the table name, and results come back in declared order.
    for (auto& c : columns)
        list.add ("'" + name + "'." + quoted (c.name));

    return "SELECT " + list.joinIntoString (", ") + " FROM '" + name + "' ";
}

juce::String TableSchema::replaceStatement() const
{
    // An upsert, not REPLACE: REPLACE deletes the row and inserts it anew
    // with a new rowid, and the loader reads rows in rowid order, so every
    // save would move a download to the end of the list at the next start.
    juce::StringArray list, marks, updates;
    for (auto& c : columns)
    {
        list.add (quoted (c.name));
        marks.add ("?");

        // The key appears only as the conflict target, and every other column takes the incoming
        // value through excluded.
        if (! c.primaryKey)
            updates.add (quoted (c.name) + " = excluded." + quoted (c.name));
    }

    return "INSERT INTO '" + name + "' (" + list.joinIntoString (", ") + ") VALUES("
             + marks.joinIntoString (", ") + ") ON CONFLICT (" + quoted (findPrimaryKey()->name)
             + ") DO UPDATE SET " + updates.joinIntoString (", ");
}

juce::String TableSchema::insertStatement() const
{
    juce::StringArray list, marks;
    for (auto& c : columns)
    {
        // The key is left out so that SQLite supplies it, as it does for the AUTOINCREMENT ids of
        // queues and categories.
        if (c.primaryKey)
            continue;

        list.add (quoted (c.name));
        marks.add ("?");
    }

    return "INSERT INTO '" + name + "' (" + list.joinIntoString (", ") + ") VALUES ("
             + marks.joinIntoString (", ") + ")";
}

juce::String TableSchema::updateStatement() const
{
    juce::StringArray list;
    // The key parameter comes last; for logins the parameters are username, password, then domain.
    for (auto& c : columns)
        if (! c.primaryKey)
            list.add (quoted (c.name) + " = ?");

    return "UPDATE '" + name + "' SET " + list.joinIntoString (", ") + " WHERE "
             + quoted (findPrimaryKey()->name) + " = ? ";
}

juce::String TableSchema::deleteStatement() const
{
    return "DELETE FROM '" + name + "' WHERE " + quoted (findPrimaryKey()->name) + " =  ? ";
}

juce::String TableSchema::selectByKeyStatement() const
{
    juce::StringArray list;
    // Unlike selectAllStatement, these names are unqualified, but they follow the same declared
    // order.
    for (auto& c : columns)
        list.add (quoted (c.name));

    return "SELECT " + list.joinIntoString (", ") + " FROM '" + name + "' WHERE "
             + quoted (findPrimaryKey()->name) + " = ?  ";
}

const std::vector<TableSchema>& TableSchema::all()
{
    // A function-local static, built once on the first call. Because every column is NOT NULL, a
    // column without a default needs a value on every insert.
    static const std::vector<TableSchema> tables {
        { "downloads", {
            key (text ("id")),
            text ("source"),
            text ("original"),
            text ("destination"),
            text ("referer"),
            text ("username"),
            text ("password"),
            integer ("length"),
            integer ("canResume"),
            integer ("chunkSize"),
            text ("chunks"),
            text ("headers"),
            integer ("paused"),
            integer ("queueId", "1"),
            integer ("downloadOrder", "0"),
            integer ("error", "0"),
            integer ("needsInfo", "0"),
            integer ("httpErrorCode", "0"),
            integer ("maxDownloadRate", "-1"),
            text ("schedule"),
            text ("validator", "''") } },

        { "queues", {
            key (integer ("id"), true),
            text ("name"),
            integer ("maxDownloadRate"),
            integer ("paused"),
            text ("schedule"),
            integer ("overrideDownloadLocation", "0"),
            text ("downloadLocation", "''") } },

        { "logins", {
            key (text ("domain")),
            text ("username"),
            text ("password") } },

        { "settings", {
            key (text ("key")),
            text ("value") } },

        { "categories", {
            key (integer ("id"), true),
            text ("name"),
            text ("downloadPath"),
            integer ("rememberPath", "1"),
            text ("extensions"),
            text ("matchingWebsites") } },
    };

    return tables;
}

const TableSchema& TableSchema::downloads()   { return all()[downloadsTable]; }
const TableSchema& TableSchema::queues()      { return all()[queuesTable]; }
const TableSchema& TableSchema::logins()      { return all()[loginsTable]; }
const TableSchema& TableSchema::settings()    { return all()[settingsTable]; }
const TableSchema& TableSchema::categories()  { return all()[categoriesTable]; }
