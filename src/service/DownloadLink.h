#pragma once

#include "records/TextHelpers.h"

/** One link of a browser request. Every field is empty when the request
    did not give it. */
struct DownloadLink
{
    juce::String url;
    juce::String filename;   // already one safe file name (makeSafeFileName), or empty
    juce::String referer;    // without control characters
    HeaderMap headers;       // filled through setHeader only
};
