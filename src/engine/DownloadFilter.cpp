#include "engine/DownloadFilter.h"

#include <string_view>

namespace
{
    // Bytes, not characters: in valid UTF-8 a text occurs exactly where its
    // bytes do, and "/" is never part of another character. A keystroke
    // filters every download, so this runs thousands of times at once.
    bool nameContains (const juce::String& path, std::string_view text)
    {
        const std::string_view bytes (path.toRawUTF8());
        const auto slash = bytes.rfind ('/');
        const auto name = slash == std::string_view::npos ? bytes : bytes.substr (slash + 1);
        return name.find (text) != std::string_view::npos;
    }
}

bool DownloadFilter::passes (const DownloadState& s) const
{
    if (queueFilter > 0 && s.info.queueId != queueFilter)
        return false;

    // The file name is the text after the last "/".
    return searchText.isEmpty() || nameContains (s.info.destination, searchText.toRawUTF8());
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
