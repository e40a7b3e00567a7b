#pragma once

#include "records/DownloadState.h"

#include <vector>

/** Which downloads a view shows: a case-sensitive part of the file name (not
    the folder or the URL) and a queue. */
struct DownloadFilter
{
    juce::String searchText;   // empty = every name
    int queueFilter = 0;       // 0 or less = every queue

    bool passes (const DownloadState&) const;

    /** The positions in states of the entries that pass, in order. */
    std::vector<size_t> apply (const std::vector<DownloadState>& states) const;
};
