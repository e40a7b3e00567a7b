#pragma once

#include "service/DownloadLink.h"

#include <string>

/** What one browser request yields. */
struct AddDownloadInfo
{
    juce::Array<DownloadLink> links;   // in request order; may be empty
    juce::String command { "add" };    // carried along, acted on by nobody

    enum class ParseResult
    {
        links,      // "links" was an array (possibly empty)
        noLinks,    // a valid document without a "links" array
        malformed   // not JSON, or of the wrong shape
    };

    /** Reads a request body: one JSON object (null counts as {}), an
        optional UTF-8 byte order mark, the text cut at its first NUL.
        Members of the wrong type read as empty, except that "links",
        its elements, "headers" and their entries must be arrays and objects
        as documented for the extensions, else the whole body is malformed.
        On anything but links, result is left as it was. Throws nothing. */
    static ParseResult parse (const std::string& body, AddDownloadInfo& result);
};
