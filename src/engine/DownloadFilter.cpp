#include "engine/DownloadFilter.h"
#include "records/DownloadRowText.h"

bool DownloadFilter::passes (const DownloadState& s) const
{
    if (queueFilter > 0 && s.info.queueId != queueFilter)
        return false;
    return searchText.isEmpty() || DownloadRowText::fileName (s.info.destination).contains (searchText);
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
