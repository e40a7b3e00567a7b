#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

/** The extension, with its dot, for a Content-Type: ".pdf" for
    "application/pdf"; empty for a type the table lacks. The lookup is exact
    and case-sensitive over the whole text, so a type carrying parameters
    ("application/pdf; name=a.pdf") finds nothing. Any thread. */
juce::String mimeToExtension (const juce::String& contentType);

struct MimeTableEntry
{
    std::string_view type, extension;
};

/** Every row of the table, for checks over the whole of it. */
const std::vector<MimeTableEntry>& getMimeTableEntries();
