/*
 * Stores column widths by id, read from and written to a token list indexed by column id.
 */
#include "records/DownloadTableColumnWidths.h"

void DownloadTableColumnWidths::setWidth (int columnId, int width)
{
    widths[columnId] = width;
    maxId = juce::jmax (maxId, columnId);
}

int DownloadTableColumnWidths::getWidth (int columnId, int fallback) const
{
    const auto it = widths.find (columnId);
    return it != widths.end() ? it->second : fallback;
}

bool DownloadTableColumnWidths::deserialise (Reader& reader)
{
    const int count = reader.size();
    for (int i = 0; i < count; ++i)
        if (const int width = reader.readInt(); width > 0)
            setWidth (i, width);
    return true;
}

void DownloadTableColumnWidths::serialise (Writer& writer) const
{
    for (int id = 0; id <= maxId; ++id)
        writer.writeInt (getWidth (id, -1));
}
