#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Request headers by name. A std::map so records holding it stay copyable. */
using HeaderMap = std::map<juce::String, juce::String>;

//==============================================================================
// Numbers

/** atoi-style: leading blanks skipped, optional sign, decimal digits up to the
    first other character; no digits gives 0. Out-of-range values saturate. */
juce::int64 parseInt64 (const juce::String& text) noexcept;
int parseInt (const juce::String& text) noexcept;

//==============================================================================
// Display forms

/** Fixed point with exactly two decimals, rounded half up on the absolute
    value: 37.5 -> "37.50", 0.125 -> "0.13". */
juce::String twoDecimals (double value);

/** "KB", "MB", "GB", "TB": the units above bytes, smallest first. */
const juce::StringArray& formatSizeUnits();

/** 1536 -> "1.50 KB", 512 -> "512 B", 1048576 -> "1 MB" (base 1024). */
juce::String formatSize (double bytes);

/** formatSize followed by "/s". */
juce::String formatSpeed (double bytesPerSecond);

/** Remaining time as "1.50m", "2.00h", "3.10d" or "42.00s"; "?" when the
    length is unknown (-1), the speed is not positive or the result is not a
    finite number. */
juce::String formatTimeLeft (double length, double done, double speed);

//==============================================================================
// Folders

/** A stored folder text as a real folder: absolute when it starts with "/";
    "~" and "~/..." are the home folder and what is under it; any other text
    (also "~name/") is under the home folder; empty gives the home folder. */
juce::File resolveHomePath (const juce::String& path);

/** The form in which folders are shown and stored: relative to the home
    folder when inside it ("~/" in front when the relative part starts with
    "~"), always ending with "/". */
juce::String toHomeRelativePath (const juce::String& path);

//==============================================================================
// Text

/** True for a non-empty text without blanks that starts with http://, ftp://
    or https:// (any case) and has more after the prefix. */
bool looksLikeUrl (const juce::String& text);

/** Bytes from outside as text. Valid UTF-8 is kept; every byte of an
    invalid sequence (stray continuation byte, overlong form, surrogate, code
    point past U+10FFFF, sequence cut short) becomes U+FFFD. A NUL ends the
    text. JUCE walks its strings trusting the lead bytes, so text that may
    hold invalid UTF-8 passes through here before anything walks it. */
juce::String utf8Text (const char* data, size_t size);

/** The domain that saved logins are kept under: the URL's host as the
    transfer's URL parser reads it, so user-info and port never pose as the
    host ("http://bank.example:x@evil.example/f" gives "evil.example").
    Case is kept; a URL without a scheme is read as http; a URL that cannot
    be parsed gives an empty text, for which no login is looked up. */
juce::String loginDomain (const juce::String& url);

/** Every match of an ECMAScript pattern replaced by a format string ("$1",
    "$&" are substitutions). An invalid pattern leaves the text unchanged. */
juce::String regexReplace (const juce::String& text, const juce::String& pattern, const juce::String& replacement);

//==============================================================================
// Request headers, stored as "Name: value" lines joined with CRLF

/** Removes the characters that would split a header into several (CR, LF). */
juce::String cleanHeaderField (const juce::String& text);

/** The one way a header enters a map: name and value cleaned and trimmed;
    an empty name is skipped. Returns whether the header was set. */
bool setHeader (HeaderMap& headers, const juce::String& name, const juce::String& value);

juce::String headerMapToText (const HeaderMap& headers);

/** Adds every "name: value" line of the text to the map; a line's first colon
    outside double quotes splits it; lines without one are ignored. */
void headerTextToMap (HeaderMap& headers, const juce::String& text);
