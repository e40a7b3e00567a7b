#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One declared column. Every column is NOT NULL. */
struct ColumnSchema
{
    juce::String name;
    juce::String type;            // "INTEGER" or "TEXT"
    bool primaryKey = false;
    bool autoIncrement = false;
    juce::String defaultValue;    // as written in CREATE TABLE ("1", "-1", "''"); empty for none

    bool hasDefault() const noexcept    { return defaultValue.isNotEmpty(); }
};

/** One declared table of qor.db and the statement texts made from it.
    Columns are always listed in declared order. */
struct TableSchema
{
    juce::String name;
    std::vector<ColumnSchema> columns;

    /** Index of the column in declared order; -1 when there is none. */
    int indexOf (const juce::String& columnName) const;

    const ColumnSchema* findPrimaryKey() const;
    bool hasAutoIncrement() const;

    /** CREATE TABLE under the given name (the table's own when empty). */
    juce::String createStatement (const juce::String& tableName = {}) const;

    juce::String selectAllStatement() const;
    juce::String replaceStatement() const;

    /** Parameters follow the declared order without the primary key. */
    juce::String insertStatement() const;

    /** Parameters: the columns but the primary key, then the primary key. */
    juce::String updateStatement() const;
    juce::String deleteStatement() const;

    /** The row whose primary key equals the one parameter. */
    juce::String selectByKeyStatement() const;

    /** The tables in declared order: downloads, queues, logins, settings, categories. */
    static const std::vector<TableSchema>& all();

    static const TableSchema& downloads();
    static const TableSchema& queues();
    static const TableSchema& logins();
    static const TableSchema& settings();
    static const TableSchema& categories();
};
