#include "records/Serializable.h"
#include "records/TextHelpers.h"

juce::String Serializable::Reader::readToken()
{
    const auto token = tokens[position];   // "" past the end
    ++position;
    return token;
}

bool Serializable::Reader::readBool()
{
    return parseInt (readToken()) == 1;
}

int Serializable::Reader::readInt()
{
    return parseInt (readToken());
}

juce::String Serializable::toString() const
{
    Writer writer;
    serialise (writer);
    return writer.getTokens().joinIntoString (",");
}

bool Serializable::fromString (const juce::String& text)
{
    Reader reader (splitTokens (text));
    return deserialise (reader);
}

juce::StringArray Serializable::splitTokens (const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;

    // Each token is copied once from its span (long lists, such as the order
    // of thousands of downloads, are read at every start).
    bool quoted = false;
    auto start = text.getCharPointer();

    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c == 0 || (c == ',' && ! quoted))
        {
            tokens.add (juce::String (start, p));
            if (c == 0)
                break;
            start = p + 1;
        }
        else if (c == '"')
        {
            quoted = ! quoted;
        }
    }

    return tokens;
}
