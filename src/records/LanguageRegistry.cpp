/*
 * Holds the loaded languages behind one lock and answers key lookups against the language in use.
 * loadLanguage parses a JSON text outside the lock and only then appends it, so a failed parse
 * adds nothing; translate and qor::translate read the table under the same lock.
 */
#include "records/LanguageRegistry.h"

#include <nlohmann/json.hpp>

namespace
{
    juce::CriticalSection instanceLock;
    // Created lazily by getInstance; after deleteInstance the next call creates a fresh, empty
    // registry, whose translate returns every key unchanged.
    LanguageRegistry* instance = nullptr;

    juce::String stringMember (const nlohmann::json& object, const char* name)
    {
        // at throws when the member is missing, so Culture, Name, LocalName and Guid are all
        // required, while Keys below is optional.
        return juce::String::fromUTF8 (object.at (name).get<std::string>().c_str());
    }
}

LanguageRegistry& LanguageRegistry::getInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        instance = new LanguageRegistry();
    return *instance;
}

void LanguageRegistry::deleteInstance()
{
    const juce::ScopedLock sl (instanceLock);
    delete instance;
    instance = nullptr;
}

void LanguageRegistry::loadLanguage (const juce::String& json, bool isDefault)
{
    auto text = json.toStdString();
    if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
        text.erase (0, 3);

    const auto doc = nlohmann::json::parse (text);
    auto language = std::make_unique<Language>();
    language->culture = stringMember (doc, "Culture");
    language->name = stringMember (doc, "Name");
    language->localName = stringMember (doc, "LocalName");
    language->guid = stringMember (doc, "Guid");

    if (auto keys = doc.find ("Keys"); keys != doc.end())
        for (auto& [key, value] : keys->items())
            language->keys[juce::String::fromUTF8 (key.c_str())] = juce::String::fromUTF8 (value.get<std::string>().c_str());

    const juce::ScopedLock sl (lock);
    // Languages are held by unique_ptr, so the current and default pointers stay valid when the
    // vector grows.
    languages.push_back (std::move (language));

    if (isDefault)
        current = defaultLanguage = languages.back().get();
}

juce::String LanguageRegistry::translate (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    const auto* language = current != nullptr ? current : defaultLanguage;

    if (language != nullptr)
        if (auto found = language->keys.find (key); found != language->keys.end())
            return found->second;

    return key;
}

std::vector<Language> LanguageRegistry::getLanguages() const
{
    const juce::ScopedLock sl (lock);
    std::vector<Language> result;
    for (auto& l : languages)
        result.push_back (*l);
    return result;
}

juce::String qor::translate (const juce::String& key)
{
    return LanguageRegistry::getInstance().translate (key);
}
