#include "engine/FileNaming.h"
#include "engine/MimeTable.h"
#include "records/TextHelpers.h"

#include <set>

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
}

juce::String suggestFileName (const juce::URL& url, const juce::String& contentType)
{
    auto name = url.toString (false)
                   .fromLastOccurrenceOf ("/", false, false)
                   .upToFirstOccurrenceOf ("#", false, false);

    if (name.isEmpty())
    {
        name = url.getSubPath();
        if (name.isEmpty())
            name = url.getDomain();
    }

    name = sanitiseFileName (juce::URL::removeEscapeChars (name));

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
