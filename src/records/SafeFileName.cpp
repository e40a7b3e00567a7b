#include "records/SafeFileName.h"
#include "records/TextHelpers.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
    // Extensions up to this size survive when a long name is cut; a longer
    // "extension" is more likely part of a sentence than a file type.
    constexpr size_t maxKeptExtensionBytes = 32;

    size_t utf8Size (const juce::String& s)
    {
        return s.getNumBytesAsUTF8();
    }

    /** How many of the first maxBytes bytes of valid UTF-8 end on a character
        boundary. */
    size_t boundaryAtOrBefore (const char* utf8, size_t size, size_t maxBytes)
    {
        if (size <= maxBytes)
            return size;

        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char> (utf8[cut]) & 0xc0) == 0x80)
            --cut;
        return cut;
    }

    /** The longest leading part of the text of at most maxBytes UTF-8 bytes
        that ends on a character boundary. */
    juce::String cutToBytes (const juce::String& text, size_t maxBytes)
    {
        const char* const utf8 = text.toRawUTF8();
        const auto size = utf8Size (text);

        if (size <= maxBytes)
            return text;

        return juce::String::fromUTF8 (utf8, static_cast<int> (boundaryAtOrBefore (utf8, size, maxBytes)));
    }

    /** The valid UTF-8 text without C0 and C1 control characters and DEL. */
    std::string withoutControlCharacters (const char* p, const char* end)
    {
        std::string out;
        out.reserve (static_cast<size_t> (end - p));

        for (; p < end; ++p)
        {
            const auto b = static_cast<unsigned char> (*p);

            if (b < 0x20 || b == 0x7f)
                continue;

            // U+0080 to U+009F are C2 80 to C2 9F.
            if (b == 0xc2 && p + 1 < end && static_cast<unsigned char> (p[1]) <= 0x9f)
            {
                ++p;
                continue;
            }

            out += *p;
        }

        return out;
    }

    bool hasNothingUsable (const std::string& name)
    {
        return name.find_first_not_of (". ") == std::string::npos;
    }

    bool hasNothingUsable (const juce::String& name)
    {
        return name.isEmpty() || name.containsOnly (". ");
    }
}

juce::String sanitiseFileName (const juce::String& text)
{
    std::string out;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                       || c == '_' || c == '.';

        if (keep)
            out += c;
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    }

    return juce::String (out);
}

juce::String makeSafeFileName (const juce::String& name)
{
    // Names can be megabytes long (a posted link, a header): every step here
    // works on bytes in one pass, and a juce::String is made only of what is
    // left after the cut to maxFileNameBytes.
    const char* const raw = name.toRawUTF8();
    const std::string_view all (raw, std::strlen (raw));

    // No byte of a multi-byte character is "/" or a backslash, valid or not.
    const auto slash = all.find_last_of ("/\\");
    const auto last = slash == std::string_view::npos ? all : all.substr (slash + 1);

    // The raw bytes are checked first: walking a string that holds invalid
    // UTF-8 reads past its end.
    const auto text = utf8Text (last.data(), last.size());
    const char* const valid = text.toRawUTF8();
    auto clean = withoutControlCharacters (valid, valid + std::strlen (valid));

    // A leading "~" means the home folder to juce::File and to shells.
    clean.erase (0, clean.find_first_not_of ('~'));

    if (hasNothingUsable (clean))
        return fallbackFileName;

    if (clean.size() <= maxFileNameBytes)
        return juce::String (juce::CharPointer_UTF8 (clean.c_str()));

    const auto dot = clean.rfind ('.');
    const bool keepExtension = dot != std::string::npos && dot > 0 && clean.size() - dot <= maxKeptExtensionBytes;
    const auto extension = keepExtension ? clean.substr (dot) : std::string();
    const auto stemBytes = boundaryAtOrBefore (clean.data(), keepExtension ? dot : clean.size(),
                                               maxFileNameBytes - extension.size());

    const auto result = juce::String::fromUTF8 (clean.data(), static_cast<int> (stemBytes))
                      + juce::String (juce::CharPointer_UTF8 (extension.c_str()));

    return hasNothingUsable (result) ? juce::String (fallbackFileName) : result;
}

juce::String fitFileName (const juce::String& stem, const juce::String& suffix, const juce::String& extension)
{
    const auto tailBytes = utf8Size (suffix) + utf8Size (extension);

    if (utf8Size (stem) + tailBytes <= maxFileNameBytes)
        return stem + suffix + extension;

    if (tailBytes < maxFileNameBytes)
        return cutToBytes (stem, maxFileNameBytes - tailBytes) + suffix + extension;

    return cutToBytes (stem, maxFileNameBytes - utf8Size (suffix)) + suffix;
}
