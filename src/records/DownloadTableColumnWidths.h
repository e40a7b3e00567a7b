#pragma once

#include "records/Serializable.h"

#include <map>

/** The download table's column widths as stored in the setting
    table_column_widths: token i is the width of column id i, -1 when none is
    known. Widths of 0 or less are never taken in. */
class DownloadTableColumnWidths  : public Serializable
{
public:
    void setWidth (int columnId, int width);

    /** The stored width of the column, or fallback when none is known. */
    int getWidth (int columnId, int fallback) const;

    bool deserialise (Reader&) override;
    void serialise (Writer&) const override;

private:
    std::map<int, int> widths;
    int maxId = 0;
};
