#pragma once

#include <juce_core/juce_core.h>

// How texts from the clipboard, a paste or a drop become links. Any thread.

/** The links of a text as the Add dialog reads them: the text trimmed, then
    split at every CR and every LF; a break between double quotes does not
    split, two breaks in a row give an empty token. */
juce::StringArray splitLinkLines (const juce::String& text);

/** How a text fills the Add dialog's link rows. */
struct LinkFill
{
    juce::String text;        // empty: the rows stay empty
    bool multiple = false;    // several lines: the one-link-per-line row
};

/** A text fills the dialog when its first non-empty line looks like a link;
    a text of several lines goes into multiple mode, one trimmed line per
    line, empty lines left out. */
LinkFill linkFillFor (const juce::String& text);

/** The X11 clipboard read stops after this many bytes (mid-line) and returns
    nothing at all for a text sent in pieces. */
constexpr int clipboardReadLimitBytes = 400000;

enum class PasteVerdict
{
    whole,
    cut,      // the read stopped at its limit inside a line: the last link is a fragment
    lost      // the clipboard holds text, yet none arrived: too large to read
};

/** Whether a text read from the clipboard is what the user copied. A text
    that reaches the read limit is taken as cut, even when its last line
    looks like a whole link or it ends with a line break: nothing tells a
    text of exactly that size from one cut to it. */
PasteVerdict checkPastedText (const juce::String& text, bool clipboardHoldsText);
