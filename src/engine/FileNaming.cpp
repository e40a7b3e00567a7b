#include "engine/FileNaming.h"
#include "engine/MimeTable.h"
#include "records/TextHelpers.h"

#include <set>
#include <string>

namespace
{
    juce::CriticalSection& reservationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    std::set<juce::String>& reservedPaths()
    {
        static std::set<juce::String> paths;
        return paths;
    }

    /** The link without its query and fragment. */
    juce::String addressOf (const juce::String& link)
    {
        const auto end = link.indexOfAnyOf ("?#");
        return end >= 0 ? link.substring (0, end) : link;
    }

    /** As juce::URL::removeEscapeChars ("+" is a blank, %XX a byte), in one
        pass: that one removes each escape from an array, which is quadratic
        in their number, and decodes the bytes unchecked, though escapes can
        spell invalid UTF-8. */
    juce::String decodeEscapes (const juce::String& text)
    {
        const auto* p = text.toRawUTF8();
        std::string bytes;
        bytes.reserve (text.getNumBytesAsUTF8());

        for (; *p != 0; ++p)
        {
            const auto high = p[1] != 0 ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) p[1]) : -1;
            const auto low = high >= 0 ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) p[2]) : -1;

            if (*p == '+')
            {
                bytes += ' ';
            }
            else if (*p == '%' && high >= 0 && low >= 0)
            {
                bytes += (char) ((high << 4) + low);
                p += 2;
            }
            else
            {
                bytes += *p;
            }
        }

        return utf8Text (bytes.data(), bytes.size());
    }

    /** Server-side scripts: a download site's "/dl.php?f=setup.exe" names
        the page that serves the file, not the file. */
    bool isServerPageExtension (const juce::String& extension)
    {
        static const juce::StringArray pages { ".php", ".phtml", ".asp", ".aspx", ".ashx", ".cgi", ".jsp",
                                               ".pl", ".do", ".action", ".cfm", ".shtml" };
        return pages.contains (extension);
    }

    /** The lower-case extension, with its dot, of the last path segment of a
        link, when it is one a file would have; empty for none, for a page
        script, and for digits alone ("/release-2.0" is a version, not a
        file type). */
    juce::String fileExtensionOf (const juce::String& link)
    {
        const auto segment = addressOf (link).fromLastOccurrenceOf ("/", false, false);
        const auto dot = segment.lastIndexOfChar ('.');
        if (dot <= 0)
            return {};

        const auto extension = segment.substring (dot).toLowerCase();
        if (extension.length() < 2 || extension.substring (1).containsOnly ("0123456789") || isServerPageExtension (extension))
            return {};

        return extension;
    }
}

juce::String suggestFileName (const juce::URL& url, const juce::String& contentType)
{
    const auto address = addressOf (url.toString (false));
    auto name = address.fromLastOccurrenceOf ("/", false, false);

    if (name.isEmpty())
    {
        const auto unparsed = juce::URL::createWithoutParsing (address);
        name = unparsed.getSubPath();
        if (name.isEmpty())
            name = unparsed.getDomain();
    }

    name = sanitiseFileName (decodeEscapes (name));

    const auto dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    auto extension = dot >= 0 ? name.substring (dot) : juce::String();

    // Scripts that serve pages (page.php, /view?id=1) are saved as .htm.
    if (contentType.contains ("text/html") && extension != ".txt")
        extension = ".htm";
    else if (contentType.isNotEmpty() && extension.isEmpty())
        extension = mimeToExtension (contentType);

    if (extension.isEmpty())
        extension = ".htm";

    // A link such as /%2E%2E decodes to "..", which would name the parent
    // folder.
    return makeSafeFileName (stem + extension);
}

juce::String suggestFileName (const juce::String& link, const juce::String& contentType)
{
    return suggestFileName (juce::URL::createWithoutParsing (addressOf (link)), contentType);
}

juce::String suggestFileNameAfterRedirect (const juce::String& link, const juce::String& finalUrl,
                                           const juce::String& contentType)
{
    const auto linkExtension = fileExtensionOf (link);
    if (linkExtension.isEmpty())
        return suggestFileName (finalUrl, contentType);

    const auto finalExtension = fileExtensionOf (finalUrl);
    const auto typeExtension = mimeToExtension (contentType.upToFirstOccurrenceOf (";", false, false)
                                                            .trim().toLowerCase());

    // "/files/report.pdf" sent to "/view/report.html" as application/pdf:
    // the type says which of the two names the file.
    const bool onlyTheLinkMatchesTheType = typeExtension.isNotEmpty()
                                           && linkExtension == typeExtension
                                           && finalExtension != typeExtension;

    return suggestFileName (finalExtension.isEmpty() || onlyTheLinkMatchesTheType ? link : finalUrl, contentType);
}

juce::String uniqueFilePath (const juce::String& name, const juce::String& folder, bool reserve)
{
    return uniqueFilePath (name, resolveHomePath (folder), reserve);
}

juce::String uniqueFilePath (const juce::String& name, const juce::File& folder, bool reserve)
{
    // One plain path component: getChildFile cannot leave the folder with it.
    auto candidate = folder.getChildFile (makeSafeFileName (name));

    const juce::ScopedLock sl (reservationLock());
    auto& reserved = reservedPaths();

    // A dangling link counts too: a file created under its name would be
    // written wherever the link points.
    const auto isTaken = [&reserved] (const juce::File& f)
    {
        return f.exists() || f.isSymbolicLink() || reserved.count (f.getFullPathName()) > 0;
    };

    const auto stem = candidate.getFileNameWithoutExtension();
    const auto extension = candidate.getFileExtension();

    for (int n = 1; isTaken (candidate); ++n)
        candidate = folder.getChildFile (fitFileName (stem, "_" + juce::String (n), extension));

    const auto path = candidate.getFullPathName();

    if (reserve)
        reserved.insert (path);

    return path;
}

void releaseReservedPath (const juce::String& fullPath)
{
    const juce::ScopedLock sl (reservationLock());
    reservedPaths().erase (fullPath);
}
