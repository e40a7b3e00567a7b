#pragma once

#include <juce_core/juce_core.h>

/** The per-user random secret behind the stored-secret cipher. It lives in
    the desktop's Secret Service when one answers, otherwise in a key file
    (mode 0600) that is created once and never overwritten. Blocks for at most
    a few seconds, or while the keyring's password prompt is up when asked to
    unlock; call it once at start-up on the message thread. Logs which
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

    struct Options
    {
        bool useSecretService = true;   // false: only the key file is used
        bool mayCreate = true;          // false: a key that cannot be found is a failure, none is made
        bool askToUnlock = false;       // a locked keyring asks for its password (needs a display)
    };

    /** Finds the secret or makes one. A secret that exists but cannot be
        read (locked keyring item, unreadable or damaged key file) is a
        failure: making a new one would silently orphan everything
        enciphered under the old one. */
    static Result obtain (const juce::File& keyFile, const Options&);

    static Result obtain (const juce::File& keyFile, bool useSecretService = true)
    {
        Options options;
        options.useSecretService = useSecretService;
        return obtain (keyFile, options);
    }

    static constexpr int keyBytes = 32;
    static constexpr int secretServiceTimeoutMs = 3000;

    /** How long the keyring's password prompt may wait for the user. */
    static constexpr int unlockTimeoutMs = 120000;
};
