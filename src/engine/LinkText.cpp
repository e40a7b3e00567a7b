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

    const auto last = text.getLastCharacter();
    const bool endsLine = last == '\n' || last == '\r';

    if (! endsLine && text.getNumBytesAsUTF8() >= (size_t) clipboardReadLimitBytes)
        return PasteVerdict::cut;

    return PasteVerdict::whole;
}
