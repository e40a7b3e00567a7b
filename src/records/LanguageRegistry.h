#pragma once

#include "records/Language.h"

#include <memory>
#include <vector>

/** The process-wide set of languages and the one in use.
    Every member may be called from any thread. */
class LanguageRegistry
{
public:
    /** Created on first use; lives until deleteInstance(). */
    static LanguageRegistry& getInstance();
    static void deleteInstance();

    /** Parses and registers one language text (UTF-8 JSON, an optional byte
        order mark). With isDefault it becomes the default and the language in
        use. Throws the JSON library's exception for an invalid text, in which
        case nothing is added. */
    void loadLanguage (const juce::String& json, bool isDefault);

    /** Registers the compiled-in languages, English first and in use. */
    void registerLanguages();

    /** The text of the key in the language in use, or the key itself. */
    juce::String translate (const juce::String& key) const;

    /** Copies of the registered languages, in registration order. */
    std::vector<Language> getLanguages() const;

private:
    LanguageRegistry() = default;

    std::vector<std::unique_ptr<Language>> languages;
    const Language* current = nullptr;
    const Language* defaultLanguage = nullptr;
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (LanguageRegistry)
};

namespace qor
{
    /** The text of a key in the language in use, or the key itself.
        In a namespace of its own: juce::translate would make unqualified
        calls with a juce::String ambiguous. */
    juce::String translate (const juce::String& key);
}
