/*
 * Reads a download's response headers. A case-blind lookup underlies the other helpers. A
 * hand-written scanner pulls the file name out of Content-Disposition. Range support is decided
 * from Accept-Ranges or CORS headers, Content-Range and 416 totals are parsed into 64-bit numbers,
 * and a validator is kept only when it can be echoed back in a request header. No state is shared:
 * each function reads only its arguments.
 */
#include "engine/ResponseHeaders.h"
#include "records/Serializable.h"

namespace ResponseHeaders
{

// Linear scan: the first key in map order that matches without case wins. The pointer points into
// the map and lasts only while the map is unchanged.
const juce::String* find (const HeaderMap& headers, const juce::String& name)
{
    for (auto& [key, value] : headers)
        if (key.equalsIgnoreCase (name))
            return &value;
    return nullptr;
}

namespace
{
    bool isLineBreak (juce::juce_wchar c)
    {
        return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
    }

    // Group 1 of the pattern at the first place it matches, or "" with found false.
    juce::String findGroup (const juce::String& text, bool& found)
    {
        const int length = text.length();
        found = false;

        // Tries every occurrence of "filename", as the regex would retry at each later position.
        for (int start = text.indexOf ("filename"); start >= 0; start = text.indexOf (start + 1, "filename"))
        {
            int i = start + 8;
            while (i < length && text[i] != ';' && text[i] != '=' && text[i] != '\n')
                ++i;

            // A ";" or newline before any "=" (or no "=" at all) means this occurrence does not
            // match.
            if (i >= length || text[i] != '=')
                continue;

            const int valueStart = ++i;

            // Quoted branch: the group keeps both quotes. For example, 'filename="a b.txt";
            // size=3' gives "\"a b.txt\"". Without a closing quote before a line break, it falls
            // through to the unquoted form, which starts at the opening quote.
            if (valueStart < length && (text[valueStart] == '\'' || text[valueStart] == '"'))
            {
                const auto quote = text[valueStart];
                for (int j = valueStart + 1; j < length && ! isLineBreak (text[j]); ++j)
                {
                    if (text[j] == quote)
                    {
                        found = true;
                        return text.substring (valueStart, j + 1);
                    }
                }
            }

            // The unquoted form stops only at ";" or "\n", so blanks and "\r" stay in the value.
            int end = valueStart;
            while (end < length && text[end] != ';' && text[end] != '\n')
                ++end;

            found = true;
            return text.substring (valueStart, end);
        }

        return {};
    }
}

juce::String fileNameFromContentDisposition (const juce::String& value)
{
    // The cap counts UTF-8 bytes, not characters.
    if (value.getNumBytesAsUTF8() > 8192)
        return {};

    bool found = false;
    auto name = findGroup (value, found);
    if (! found)
        return {};

    // Strips every run of quote characters at either end, so "'a'" becomes a.
    name = name.trimCharactersAtStart ("\"'").trimCharactersAtEnd ("\"'");
    // Separators go too, so "../x" becomes "..x".
    return name.removeCharacters ("\\/:*?|<>\"");
}

bool acceptsRanges (const HeaderMap& headers)
{
    // Any value but exactly "none" (case and blanks count) means ranges, an empty value included.
    if (auto* ranges = find (headers, "Accept-Ranges"); ranges != nullptr && *ranges != "none")
        return true;

    // Also after "none": a server that lets pages ask with a Range header is
    // tried with ranges; one that then ignores them is caught by the replies'
    // checks and fetched from byte 0.
    if (auto* allowed = find (headers, "Access-Control-Allow-Headers"))
        return Serializable::splitTokens (*allowed).contains ("Range");

    return false;
}

ContentRange parseContentRange (const juce::String& value)
{
    ContentRange r;
    auto text = value.trim();

    if (! text.startsWithIgnoreCase ("bytes "))
        return r;

    text = text.substring (6).trim();
    const auto range = text.upToFirstOccurrenceOf ("/", false, false);
    const auto total = text.fromFirstOccurrenceOf ("/", false, false);
    const auto first = range.upToFirstOccurrenceOf ("-", false, false);
    const auto last = range.fromFirstOccurrenceOf ("-", false, false);

    // At most 18 digits keeps each number below 10^18, so getLargeIntValue cannot overflow int64.
    if (first.isEmpty() || last.isEmpty() || ! first.containsOnly ("0123456789") || ! last.containsOnly ("0123456789")
         || first.length() > 18 || last.length() > 18)
        return r;

    r.first = first.getLargeIntValue();
    r.last = last.getLargeIntValue();

    // A total that is neither "*" nor digits returns with valid still false.
    if (total == "*")
        r.total = -1;
    else if (total.isNotEmpty() && total.containsOnly ("0123456789") && total.length() <= 18)
        r.total = total.getLargeIntValue();
    else
        return r;

    // "bytes 0-499/1000" is valid. "bytes 500-499/1000" and "bytes 0-1000/1000" are not.
    r.valid = r.first <= r.last && (r.total < 0 || r.last < r.total);
    return r;
}

juce::int64 parseUnsatisfiedTotal (const juce::String& value)
{
    auto text = value.trim();
    if (! text.startsWithIgnoreCase ("bytes "))
        return -1;

    text = text.substring (6).trim();
    if (! text.startsWith ("*/"))
        return -1;

    const auto total = text.substring (2);
    if (total.isEmpty() || total.length() > 18 || ! total.containsOnly ("0123456789"))
        return -1;
    return total.getLargeIntValue();
}

bool isSafeHeaderValue (const juce::String& value)
{
    // The limit counts characters.
    if (value.length() > 512)
        return false;

    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// A strong ETag that is unsafe gives "" without falling back to Last-Modified.
juce::String validatorOf (const HeaderMap& headers)
{
    // A weak ETag may stay the same while the bytes change.
    if (auto* etag = find (headers, "ETag"); etag != nullptr && etag->isNotEmpty() && ! etag->startsWith ("W/"))
        return isSafeHeaderValue (*etag) ? *etag : juce::String();

    if (auto* modified = find (headers, "Last-Modified"); modified != nullptr && isSafeHeaderValue (*modified))
        return *modified;

    return {};
}

} // namespace ResponseHeaders
