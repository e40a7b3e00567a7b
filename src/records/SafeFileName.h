#pragma once

#include <juce_core/juce_core.h>

// File names that come from outside (server, URL, browser) reduced to one
// safe path component. Every function here may be called from any thread.

/** Longest file name, in UTF-8 bytes, that Linux file systems accept. */
constexpr size_t maxFileNameBytes = 255;

/** What makeSafeFileName gives for a name with nothing usable left: the
    name an empty link gets. */
constexpr const char* fallbackFileName = ".htm";

/** Every byte of the UTF-8 text other than an ASCII letter, digit, "_" or
    "." becomes a blank; runs of blanks collapse to one (leading and
    trailing blanks stay). */
juce::String sanitiseFileName (const juce::String& text);

/** The one check every file name from outside passes before it is joined
    to a folder: control characters removed; only the text after the last
    "/" or "\"; leading "~" removed; at most maxFileNameBytes bytes, cut on a
    character boundary and keeping a short extension. Empty, ".", ".." or
    only dots and blanks give fallbackFileName. The result is one plain path
    component. */
juce::String makeSafeFileName (const juce::String& name);

/** stem + suffix + extension within maxFileNameBytes: the stem is cut
    first, on a character boundary; the suffix is always kept, the extension
    while there is room for it. */
juce::String fitFileName (const juce::String& stem, const juce::String& suffix, const juce::String& extension);
