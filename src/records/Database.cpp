/*
 * Wraps an SQLite connection and its prepared statements, turning every failed call into a
 * std::runtime_error that carries SQLite's message. A DatabaseStatement holds a reference to its
 * connection, so it must not outlive it. A statement is bound, then stepped until step() returns
 * false, and reset() lets it run again. The getters read the row of the last step that returned
 * true.
 */
#include "records/Database.h"
#include "records/TextHelpers.h"

#include <sqlite3.h>

#include <stdexcept>

DatabaseConnection::DatabaseConnection (const juce::File& file)
{
    // The file is opened read-write and created when it is missing.
    const auto rc = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
    {
        // A handle comes back even for most failures; it holds the message.
        const std::string message = db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (rc);
        sqlite3_close (db);
        db = nullptr;
        throw std::runtime_error (message);
    }

    // A database locked by another connection is retried for busyTimeoutMs before a step fails
    // with SQLITE_BUSY.
    sqlite3_busy_timeout (db, busyTimeoutMs);

    // With double-quoted string literals turned off, "name" is always an identifier, so a misspelt
    // column fails to prepare instead of quietly becoming the text "name".
    if (sqlite3_db_config (db, SQLITE_DBCONFIG_DQS_DML, 0, (int*) nullptr) != SQLITE_OK
        || sqlite3_db_config (db, SQLITE_DBCONFIG_DQS_DDL, 0, (int*) nullptr) != SQLITE_OK)
    {
        const std::string message = sqlite3_errmsg (db);
        sqlite3_close (db);
        db = nullptr;
        throw std::runtime_error (message);
    }
}

DatabaseConnection::~DatabaseConnection()
{
    sqlite3_close (db);
}

void DatabaseConnection::execute (const juce::String& sql)
{
    DatabaseStatement statement (*this, sql);
    statement.run();
}

juce::int64 DatabaseConnection::getLastInsertRowId() const noexcept
{
    // This is per connection: the row id of the last insert made through any of its statements.
    return sqlite3_last_insert_rowid (db);
}

int DatabaseConnection::getChanges() const noexcept
{
    return sqlite3_changes (db);
}

bool DatabaseConnection::isAutoCommit() const noexcept
{
    // This is false between a BEGIN and its COMMIT or ROLLBACK.
    return sqlite3_get_autocommit (db) != 0;
}

void DatabaseConnection::throwError() const
{
    throw std::runtime_error (sqlite3_errmsg (db));
}

//==============================================================================
DatabaseStatement::DatabaseStatement (DatabaseConnection& c, const juce::String& sql)
    : connection (c)
{
    if (sqlite3_prepare_v2 (connection.getHandle(), sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
        connection.throwError();

    // An empty or comment-only text prepares to nothing: our own mistake.
    jassert (statement != nullptr);
}

DatabaseStatement::~DatabaseStatement()
{
    sqlite3_finalize (statement);
}

void DatabaseStatement::bindText (int index, const juce::String& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, since the UTF-8 buffer is not kept once the
    // call returns. Indexes count from 1.
    if (sqlite3_bind_text (statement, index, value.toRawUTF8(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        connection.throwError();
}

void DatabaseStatement::bindInt (int index, int value)
{
    if (sqlite3_bind_int (statement, index, value) != SQLITE_OK)
        connection.throwError();
}

void DatabaseStatement::bindInt64 (int index, juce::int64 value)
{
    if (sqlite3_bind_int64 (statement, index, (sqlite3_int64) value) != SQLITE_OK)
        connection.throwError();
}

void DatabaseStatement::bindBool (int index, bool value)
{
    bindInt (index, value ? 1 : 0);
}

bool DatabaseStatement::step()
{
    switch (sqlite3_step (statement))
    {
        case SQLITE_ROW:   return true;
        case SQLITE_DONE:  return false;
        // throwError always throws, so control never falls off the end of the switch.
        default:           connection.throwError();
    }
}

void DatabaseStatement::run()
{
    // Any row means the SQL was a query, and reporting it beats silently dropping its result.
    if (step())
        throw std::runtime_error ("statement returned rows where none were expected");
}

void DatabaseStatement::reset() noexcept
{
    // Its result repeats the last step's error, which step() has thrown already.
    sqlite3_reset (statement);
}

juce::String DatabaseStatement::getText (int column) const
{
    // The pointer stays valid only until the next step, reset or finalize, so it is copied at
    // once.
    auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
    if (text == nullptr)
        return {};

    // A damaged or hand-edited file can hold any bytes in a text cell.
    return utf8Text (text, (size_t) sqlite3_column_bytes (statement, column));
}

int DatabaseStatement::getInt (int column) const
{
    return sqlite3_column_int (statement, column);
}

juce::int64 DatabaseStatement::getInt64 (int column) const
{
    return (juce::int64) sqlite3_column_int64 (statement, column);
}

bool DatabaseStatement::isNull (int column) const
{
    return sqlite3_column_type (statement, column) == SQLITE_NULL;
}

int DatabaseStatement::getColumnCount() const
{
    return sqlite3_column_count (statement);
}
