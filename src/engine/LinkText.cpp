#include "engine/LinkText.h"

#include "records/TextHelpers.h"

juce::StringArray splitLinkLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text.trim(), "\r\n", "\"");
    return lines;
}

LinkFill linkFillFor (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.trim();
    lines.removeEmptyStrings();

    if (lines.isEmpty() || ! looksLikeUrl (lines[0]))
        return {};

    return { lines.joinIntoString ("\n"), lines.size() > 1 };
}

PasteVerdict checkPastedText (const juce::String& text, bool clipboardHoldsText)
{
    if (text.isEmpty())
        return clipboardHoldsText ? PasteVerdict::lost : PasteVerdict::whole;

    // The read can stop exactly at a line end (10,000 links of 40 bytes), so
    // a line end proves nothing at the limit.
    if (text.getNumBytesAsUTF8() >= (size_t) clipboardReadLimitBytes)
        return PasteVerdict::cut;

    return PasteVerdict::whole;
}
