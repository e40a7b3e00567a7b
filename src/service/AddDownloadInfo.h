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
        malformed,  // not JSON, or of the wrong shape
        tooLong     // a text member past its limit below; nothing else is read
    };

    // Far above what a browser sends: servers refuse request lines and
    // header fields past 8 to 16 KB, and a file name past 255 bytes is cut.
    static constexpr size_t maxUrlBytes = 64 * 1024;           // "url" and "referer"
    static constexpr size_t maxFileNameBytes = 4096;           // "filename"
    static constexpr size_t maxHeaderBytes = 64 * 1024;        // a header's "key" or "value"

    /** Reads a request body: one JSON object (null counts as {}), an
        optional UTF-8 byte order mark, the text cut at its first NUL.
        Members of the wrong type read as empty, except that "links",
        its elements, "headers" and their entries must be arrays and objects
        as documented for the extensions, else the whole body is malformed.
        On anything but links, result is left as it was; on tooLong the
        member's name is put in refusedMember when given. Throws nothing. */
    static ParseResult parse (const std::string& body, AddDownloadInfo& result,
                              juce::String* refusedMember = nullptr);
};
