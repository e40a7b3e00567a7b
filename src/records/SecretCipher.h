#pragma once

#include <juce_core/juce_core.h>

/** The cipher of stored secrets (user names, passwords, request headers,
    proxy credentials): Blowfish over 8-byte blocks, each block two
    little-endian 32-bit words, no chaining; the block is the text's UTF-8
    bytes, one zero byte and n bytes of value n (1 to 8) up to a multiple of
    8. The stored form is MemoryBlock's text form ("<bytes>." and six-bit
    characters). Stateless and safe from any thread. */
class SecretCipher
{
public:
    /** "" for ""; otherwise the stored form. An empty key is used as one zero
        byte (the key schedule cannot take none; it is the same schedule). */
    static juce::String encrypt (const juce::String& key, const juce::String& text);

    /** The text back, or "" for "" and for anything that is not a stored
        form made with this key. Never reports an error, never allocates more
        than the stored text's length suggests. */
    static juce::String decrypt (const juce::String& key, const juce::String& stored);
};
