#pragma once

#include "records/DownloadState.h"

/** The texts the download views show for one download: the table's cells and
    the list item's lines. Paths are split at "/". */
struct DownloadRowText
{
    /** Column ids of the download table; there is no column 6. */
    enum Column
    {
        filenameColumn = 1,
        sizeColumn = 2,
        speedColumn = 3,
        downloadedColumn = 4,
        etaColumn = 5,
        statusColumn = 7,
        progressColumn = 8,
        resumeColumn = 9
    };

    /** The text after the last "/". */
    static juce::String fileName (const juce::String& path);

    /** The text after the last "." when that "." is inside the file name,
        else empty: "archive.tar.gz" -> "gz", "/a.b/file" -> "". */
    static juce::String extension (const juce::String& path);

    /** downloaded / length, or -1 while the length is unknown. A length of 0
        counts as unknown too: it would give 0/0. */
    static double progress (const DownloadInfo&);

    /** The text of a table cell; empty for the Resume column, which shows an icon. */
    static juce::String tableCell (const DownloadState&, int columnId);

    /** The Status column: the state's text, the error text for a failure. */
    static juce::String statusText (const DownloadState&);

    /** What a list item shows. */
    struct ListItem
    {
        juce::String title, detail, status;
        double progress = -1.0;     // 0 to 1, -1 when unknown; 1 once finished
        bool barVisible = false;
    };

    static ListItem listItem (const DownloadState&);
};
