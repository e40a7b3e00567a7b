#pragma once

#include "records/TextHelpers.h"

/** Response-header helpers. Header names arrive in any case (HTTP/2 sends
    them in lower case), so every lookup ignores case. */
namespace ResponseHeaders
{
    /** The value of the named header, compared without case; nullptr when absent. */
    const juce::String* find (const HeaderMap& headers, const juce::String& name);

    /** The file name of a Content-Disposition value, as the pattern
        filename[^;=\n]*=((['"]).*?\2|[^;\n]*) finds it (group 1), then with
        quotes stripped from both ends and \ / : * ? | < > " removed.
        A scanner, not std::regex: the value comes from outside and may be
        very long. Values over 8 KiB give "". */
    juce::String fileNameFromContentDisposition (const juce::String& value);

    /** Accept-Ranges present and not "none"; else (absent or "none") an
        Access-Control-Allow-Headers piece (split at commas outside quotes,
        not trimmed) exactly "Range". */
    bool acceptsRanges (const HeaderMap& headers);

    /** A parsed "bytes first-last/total" value; total -1 for "*". */
    struct ContentRange
    {
        bool valid = false;
        juce::int64 first = 0, last = 0, total = -1;
    };

    ContentRange parseContentRange (const juce::String& value);

    /** N of a 416's "bytes * /N" (no blank), -1 when the value is not one. */
    juce::int64 parseUnsatisfiedTotal (const juce::String& value);

    /** What tells this version of the file from a later one: a strong ETag,
        else Last-Modified; "" when there is neither or the value could not
        be sent back safely as a header. */
    juce::String validatorOf (const HeaderMap& headers);

    /** A value that may go back to the server in a request header: short,
        and free of control characters. */
    bool isSafeHeaderValue (const juce::String& value);
}
