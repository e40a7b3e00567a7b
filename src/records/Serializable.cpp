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

    juce::String current;
    bool quoted = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
            quoted = ! quoted;

        if (c == ',' && ! quoted)
        {
            tokens.add (current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }

    tokens.add (current);
    return tokens;
}
