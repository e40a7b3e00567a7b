#include "records/SafeFileName.h"
#include "records/TextHelpers.h"

#include <cstring>
#include <string>

namespace
{
    // Extensions up to this size survive when a long name is cut; a longer
    // "extension" is more likely part of a sentence than a file type.
    constexpr size_t maxKeptExtensionBytes = 32;

    size_t utf8Size (const juce::String& s)
    {
        return s.getNumBytesAsUTF8();
    }

    /** The longest leading part of the text of at most maxBytes UTF-8 bytes
        that ends on a character boundary. */
    juce::String cutToBytes (const juce::String& text, size_t maxBytes)
    {
        if (utf8Size (text) <= maxBytes)
            return text;

        const char* const utf8 = text.toRawUTF8();
        size_t cut = maxBytes;

        while (cut > 0 && (static_cast<unsigned char> (utf8[cut]) & 0xc0) == 0x80)
            --cut;

        return juce::String::fromUTF8 (utf8, static_cast<int> (cut));
    }

    bool isControlCharacter (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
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
    // The raw bytes: walking a string that holds invalid UTF-8 reads past its end.
    const char* const raw = name.toRawUTF8();
    const auto text = utf8Text (raw, std::strlen (raw));

    juce::String clean;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isControlCharacter (*p))
            clean += *p;

    clean = clean.fromLastOccurrenceOf ("/", false, false)
                 .fromLastOccurrenceOf ("\\", false, false);

    // A leading "~" means the home folder to juce::File and to shells.
    while (clean.startsWithChar ('~'))
        clean = clean.substring (1);

    if (hasNothingUsable (clean))
        return fallbackFileName;

    if (utf8Size (clean) > maxFileNameBytes)
    {
        const auto dot = clean.lastIndexOfChar ('.');
        const bool keepExtension = dot > 0 && utf8Size (clean.substring (dot)) <= maxKeptExtensionBytes;

        clean = keepExtension ? fitFileName (clean.substring (0, dot), {}, clean.substring (dot))
                              : cutToBytes (clean, maxFileNameBytes);

        if (hasNothingUsable (clean))
            return fallbackFileName;
    }

    return clean;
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
