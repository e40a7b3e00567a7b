#include "engine/DownloadFilter.h"

bool DownloadFilter::passes (const DownloadState& s) const
{
    if (queueFilter > 0 && s.info.queueId != queueFilter)
        return false;
    if (searchText.isEmpty())
        return true;

    // The file name is the text after the last "/"; searched in place, as a
    // keystroke filters every download.
    const auto& path = s.info.destination;
    return path.indexOf (path.lastIndexOfChar ('/') + 1, searchText) >= 0;
}

std::vector<size_t> DownloadFilter::apply (const std::vector<DownloadState>& states) const
{
    std::vector<size_t> result;
    result.reserve (states.size());
    for (size_t i = 0; i < states.size(); ++i)
        if (passes (states[i]))
            result.push_back (i);
    return result;
}
