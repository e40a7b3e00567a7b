#include "engine/FileNaming.h"
#include "engine/ResponseHeaders.h"
#include "records/SafeFileName.h"
#include "records/TextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    constexpr size_t longInputBytes = 256 * 1024;

    void check (bool ok)
    {
        if (! ok)
            std::abort();
    }

    size_t utf8SequenceLength (const unsigned char* p)
    {
        const auto b = p[0];
        if (b < 0x80) return 1;
        if (b < 0xc2 || b > 0xf4) return 0;

        const size_t n = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        for (size_t i = 1; i < n; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return 0;

        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((b == 0xe0 && p[1] < 0xa0) || (b == 0xed && p[1] > 0x9f)
             || (b == 0xf0 && p[1] < 0x90) || (b == 0xf4 && p[1] > 0x8f))
            return 0;
        return n;
    }

    bool isStrictUtf8 (const char* text)
    {
        for (auto p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        {
            const auto n = utf8SequenceLength (p);
            if (n == 0)
                return false;
            p += n;
        }
        return true;
    }

    /** What every name joined to a download folder must be. */
    void checkOneSafeComponent (const juce::String& name)
    {
        const char* const raw = name.toRawUTF8();
        const auto bytes = std::strlen (raw);

        check (bytes > 0 && bytes <= maxFileNameBytes);
        check (isStrictUtf8 (raw));
        check (name != "." && name != "..");
        check (raw[0] != '~');

        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            check (c != '/' && c != '\\' && c >= 0x20 && ! (c >= 0x7f && c <= 0x9f));
        }

        check (makeSafeFileName (name) == name);

        const juce::File folder ("/qor-fuzz/downloads");
        check (folder.getChildFile (name).getParentDirectory() == folder);
    }
}

// The input is a Content-Disposition value, a URL and a MIME type, split at
// line ends; their bytes become text through utf8Text, as every text from
// outside must (juce::String itself overruns its buffer on invalid UTF-8).
// The whole input is also a proposed name, and the first field also the
// address a redirect led to.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);

    std::string fields[3];
    for (size_t i = 0, start = 0; i < 3 && start <= input.size(); ++i)
    {
        const auto end = i < 2 ? std::min (input.find ('\n', start), input.size()) : input.size();
        fields[i] = input.substr (start, end - start);
        start = end + 1;
    }

    const auto headerLine = "Content-Disposition:" + fields[0];
    HeaderMap headers;
    headerTextToMap (headers, utf8Text (headerLine.data(), headerLine.size()));
    const auto* disposition = ResponseHeaders::find (headers, "Content-Disposition");
    const auto url = utf8Text (fields[1].data(), fields[1].size());
    const auto contentType = utf8Text (fields[2].data(), fields[2].size());

    const auto fromHeader = disposition != nullptr ? ResponseHeaders::fileNameFromContentDisposition (*disposition)
                                                   : juce::String();
    const auto suggested = suggestFileName (juce::URL (url), contentType);
    checkOneSafeComponent (suggested);
    checkOneSafeComponent (suggestFileNameAfterRedirect (url, utf8Text (fields[0].data(), fields[0].size()), contentType));

    for (const auto& name : { fromHeader, utf8Text (input.data(), input.size()) })
        checkOneSafeComponent (makeSafeFileName (name));

    const auto plain = sanitiseFileName (url);
    check (plain.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_. "));

    // Names and header lines from outside can be megabytes long, far past
    // -max_len. Every input whose length is a multiple of 16 is also repeated
    // to 256 KiB: work that grows faster than the text (appending to a
    // juce::String one character at a time) then takes minutes, and
    // libFuzzer's -timeout reports it.
    if (size > 0 && size % 16 == 0)
    {
        std::string big;
        big.reserve (longInputBytes + size);
        while (big.size() < longInputBytes)
            big += input;

        const auto text = utf8Text (big.data(), big.size());
        checkOneSafeComponent (makeSafeFileName (text));

        HeaderMap longHeaders;
        headerTextToMap (longHeaders, "X-Long:" + text);
        sanitiseFileName (text);
    }

    return 0;
}
