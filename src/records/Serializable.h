#pragma once

#include <juce_core/juce_core.h>

/** A value stored as one text: comma-separated tokens. */
class Serializable
{
public:
    /** Reads tokens in order; past the last token it yields "", false and 0. */
    class Reader
    {
    public:
        explicit Reader (juce::StringArray tokensToRead) : tokens (std::move (tokensToRead)) {}

        bool readBool();            // true exactly when the token's atoi value is 1
        int readInt();              // the token's atoi value
        juce::String readToken();

        const juce::StringArray& getTokens() const noexcept  { return tokens; }
        int size() const noexcept                             { return tokens.size(); }

    private:
        juce::StringArray tokens;
        int position = 0;
    };

    class Writer
    {
    public:
        void writeBool (bool value)  { tokens.add (value ? "1" : "0"); }
        void writeInt (int value)    { tokens.add (juce::String (value)); }

        const juce::StringArray& getTokens() const noexcept  { return tokens; }

    private:
        juce::StringArray tokens;
    };

    virtual ~Serializable() = default;

    virtual bool deserialise (Reader&) = 0;
    virtual void serialise (Writer&) const = 0;

    /** The tokens joined with "," (no blanks). */
    juce::String toString() const;

    /** Splits the text and deserialises from it. */
    bool fromString (const juce::String& text);

    /** Splits at every "," outside double quotes; quotes stay in the tokens,
        adjacent commas give an empty token, an empty text gives none. */
    static juce::StringArray splitTokens (const juce::String& text);
};
