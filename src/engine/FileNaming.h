#pragma once

#include <juce_core/juce_core.h>

#include "records/SafeFileName.h"

// File names and destination paths for downloads. Every function here may
// be called from any thread.

/** A file name for a link: the last path segment of the URL's address
    (without query or fragment), else its sub-path, else its host; decoded,
    cleaned with sanitiseFileName and given an extension from the
    Content-Type (".htm" for HTML, else mimeToExtension) when it has none.
    Never empty, always a safe name (makeSafeFileName). */
juce::String suggestFileName (const juce::URL& url, const juce::String& contentType);

/** The same for a link as text. Prefer it to building a juce::URL: that
    parses every query parameter, in time that grows with the square of
    their number (seconds for a long posted link). */
juce::String suggestFileName (const juce::String& link, const juce::String& contentType);

/** A file name for a link that redirected to finalUrl: suggestFileName of
    where it led, unless only the link names a file. The link's name is kept
    when its last path segment has a file's extension and finalUrl's has
    none: no extension, digits alone ("/release-2.0") or a server page
    (".php", ".aspx", ".cgi", ...: "/dl.php?f=setup.exe"); or when
    contentType (parameters and case aside) names the link's extension and
    not finalUrl's. */
juce::String suggestFileNameAfterRedirect (const juce::String& link, const juce::String& finalUrl,
                                           const juce::String& contentType);

/** The full path of a name in a folder that no file, folder, link or
    reserved path uses yet: the name itself (made safe with
    makeSafeFileName), else stem + "_" + n + extension for n = 1, 2, ...
    (".bashrc" tries ".bashrc_1.bashrc", "a.tar.gz" tries "a.tar_1.gz").

    A folder text is taken as resolveHomePath does: absolute when it starts
    with "/" or "~", otherwise below the home folder.

    With reserve set, the path returned is also reserved for the whole
    process, so a second call cannot hand it out again before its file
    exists. Whoever reserves a path releases it with releaseReservedPath once
    the file is created or the download is dropped. The check and the
    reservation happen under one lock, so two threads never get the same
    path. */
juce::String uniqueFilePath (const juce::String& name, const juce::String& folder, bool reserve = false);
juce::String uniqueFilePath (const juce::String& name, const juce::File& folder, bool reserve = false);

/** Ends a reservation made by uniqueFilePath; an unknown path is ignored. */
void releaseReservedPath (const juce::String& fullPath);
