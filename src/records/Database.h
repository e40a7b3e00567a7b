#pragma once

#include <juce_core/juce_core.h>

struct sqlite3;
struct sqlite3_stmt;

/** One SQLite connection to a database file, closed when the object goes.
    Every failure throws std::runtime_error carrying the SQLite message; the
    owner of the connection catches it at the edge of its operation.
    A connection belongs to one thread at a time. */
class DatabaseConnection
{
public:
    /** Opens (creating when missing) the file for reading and writing.
        Another process holding the file is waited for up to busyTimeoutMs;
        double-quoted strings are identifiers only, never literals, so a
        misspelt column is an error instead of a text that matches rows. */
    explicit DatabaseConnection (const juce::File& file);
    ~DatabaseConnection();

    /** Prepares a single statement without result rows and steps it to its end. */
    void execute (const juce::String& sql);

    juce::int64 getLastInsertRowId() const noexcept;

    /** Rows changed by the last INSERT, UPDATE or DELETE. */
    int getChanges() const noexcept;

    /** True when no transaction is open. */
    bool isAutoCommit() const noexcept;

    sqlite3* getHandle() const noexcept   { return db; }

    /** Throws the connection's current error message. */
    [[noreturn]] void throwError() const;

    static constexpr int busyTimeoutMs = 2000;

private:
    sqlite3* db = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DatabaseConnection)
};

/** One prepared statement, finalised when the object goes. Parameters are
    numbered from 1, result columns from 0. */
class DatabaseStatement
{
public:
    DatabaseStatement (DatabaseConnection&, const juce::String& sql);
    ~DatabaseStatement();

    void bindText (int index, const juce::String& value);
    void bindInt (int index, int value);
    void bindInt64 (int index, juce::int64 value);
    void bindBool (int index, bool value);

    /** True when a row is ready, false when the statement is done; throws on
        anything else. */
    bool step();

    /** Steps once and requires the statement to be done (a write). */
    void run();

    /** Makes the statement ready to be stepped again; bound values stay. */
    void reset() noexcept;

    /** A NULL column reads as "" and 0. */
    juce::String getText (int column) const;
    int getInt (int column) const;
    juce::int64 getInt64 (int column) const;
    bool getBool (int column) const    { return getInt (column) != 0; }
    bool isNull (int column) const;
    int getColumnCount() const;

private:
    DatabaseConnection& connection;
    sqlite3_stmt* statement = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DatabaseStatement)
};
