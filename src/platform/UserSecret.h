#pragma once

#include <juce_core/juce_core.h>

/** The per-user random secret behind the stored-secret cipher. It lives in
    the desktop's Secret Service when one answers, otherwise in a key file
    (mode 0600) that is created once and never overwritten. Blocks for at most
    a few seconds; call it once at start-up on the message thread. Logs which
    source is used, never the key. */
class UserSecret
{
public:
    enum class Source
    {
        none,
        secretService,
        keyFile
    };

    struct Result
    {
        bool ok = false;
        juce::String key;           // 64 lowercase hex digits when ok
        Source source = Source::none;
        juce::String error;         // why there is no key (already logged)
    };

    /** Finds the secret or makes one. A secret that exists but cannot be
        read (locked keyring item, unreadable or damaged key file) is a
        failure: making a new one would silently orphan everything
        enciphered under the old one.
        With useSecretService false only the key file is used. */
    static Result obtain (const juce::File& keyFile, bool useSecretService = true);

    static constexpr int keyBytes = 32;
    static constexpr int secretServiceTimeoutMs = 3000;
};
