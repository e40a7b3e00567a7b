/*
 * Tests the process-wide LanguageRegistry and qor::translate. registerLanguages fills in twenty
 * built-in languages, and the first of them serves as the default. Its keys must equal a fixture
 * key list, and every other language may only use a subset of those keys. translate looks a key up
 * in the default language alone and otherwise returns the key itself. loadLanguage throws on
 * malformed JSON without adding anything, and translate must stay correct while other threads add
 * languages.
 */
#include "records/LanguageRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
    // Resolves a fixture under records/data in the directory the build passes as
    // QOR_TEST_DATA_DIR.
    juce::File dataFile (const char* name)
    {
        return juce::File (QOR_TEST_DATA_DIR).getChildFile ("records/data").getChildFile (name);
    }

    class LanguageRegistryTest  : public ::testing::Test
    {
    protected:
        // The registry outlives each test, so it is dropped before and after every test. Otherwise
        // languages from one test would leak into the next, and TranslateFallsBackToTheKey needs
        // an empty registry at its start.
        void SetUp() override     { LanguageRegistry::deleteInstance(); }
        void TearDown() override  { LanguageRegistry::deleteInstance(); }

        LanguageRegistry& registry()  { return LanguageRegistry::getInstance(); }
    };
}

TEST_F (LanguageRegistryTest, RegistersTheTwentyLanguagesInOrderEnglishFirst)
{
    registry().registerLanguages();
    const auto languages = registry().getLanguages();
    ASSERT_EQ (languages.size(), 20u);

    struct Row { const char* culture; const char* name; const char* localName; };
    // Rows are given in registration order, and the text must match exactly. Empty and odd-cased
    // cultures are therefore expected as stored, not normalised.
    const Row expected[] = {
        { "en-US", "English", "English" },
        { "ar", "Arabic", "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9" },
        { "zh-CN", "Simplified Chinese", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87" },
        { "nl-NL", "Nederlands", "Dutch" },
        { "", "persian", "(\xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c)" },
        { "fr", "French", "Fran\xc3\xa7" "ais" },
        { "", "German", "Deutsch" },
        { "Mixed", "Hindi", "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80" },
        { "", "Hungarian", "Magyar" },
        { "id", "Bahasa Indonesia", "Bahasa" },
        { "it", "Italian", "Italiano" },
        { "ja-JP", "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
        { "ku-SO", "Kurdish", "\xd9\x83\xd9\x88\xd8\xb1\xd8\xaf\xdb\x8c" },
        { "pl", "Polish", "polski" },
        { "pt-BR", "Portuguese (Brazil)", "Portugu\xc3\xaas (Brasil)" },
        { "Ro-ro", "Romanian", "Romanian" },
        { "ru", "Russian", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9" },
        { "", "Spanish", "Espa\xc3\xb1ol" },
        { "", "Turkish", "T\xc3\xbcrk\xc3\xa7" "e" },
        { "", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t (Vietnamese)", "" },
    };

    std::set<juce::String> guids;
    for (size_t i = 0; i < languages.size(); ++i)
    {
        const auto& l = languages[i];
        EXPECT_EQ (l.culture, juce::String::fromUTF8 (expected[i].culture)) << i;
        EXPECT_EQ (l.name, juce::String::fromUTF8 (expected[i].name)) << i;
        EXPECT_EQ (l.localName, juce::String::fromUTF8 (expected[i].localName)) << i;
        // retainCharacters drops everything but lowercase hex digits and hyphens. Equality with
        // the original therefore rejects uppercase or any other character, and the length must be
        // 36.
        EXPECT_TRUE (l.guid.length() == 36 && l.guid.retainCharacters ("0123456789abcdef-") == l.guid) << i;
        // The second value of set::insert is false for a repeat, so every language needs its own
        // guid.
        EXPECT_TRUE (guids.insert (l.guid).second) << "duplicate guid " << l.guid;
    }

    // Once registration has run, this key resolves through English rather than falling back to
    // itself.
    EXPECT_EQ (qor::translate ("App_Title"), juce::String ("Zorvo Download Manager"));
}

TEST_F (LanguageRegistryTest, EnglishHoldsExactlyTheKeyListAndTheKnownTexts)
{
    registry().registerLanguages();
    const auto english = registry().getLanguages().front();

    juce::StringArray keys;
    // The fixture holds one key per line. removeEmptyStrings drops blank lines, such as the one a
    // trailing newline leaves, before the count is checked.
    keys.addLines (dataFile ("english-keys.txt").loadFileAsString());
    keys.removeEmptyStrings();
    ASSERT_EQ (keys.size(), 537);

    std::set<juce::String> expected (keys.begin(), keys.end());
    std::set<juce::String> actual;
    for (auto& [key, text] : english.keys)
        actual.insert (key);
    // Set equality fails both when English has an extra key and when it lacks a listed one.
    EXPECT_EQ (actual, expected);

    juce::StringArray quoted;
    quoted.addLines (dataFile ("english-quoted.tsv").loadFileAsString());
    quoted.removeEmptyStrings();
    // Requires more than 100 lines, so an empty or missing fixture cannot pass with no checks at
    // all.
    EXPECT_GT (quoted.size(), 100);

    for (auto& line : quoted)
    {
        const auto key = line.upToFirstOccurrenceOf ("\t", false, false);
        // Each line is a key, a tab and the text. Escaped \n and \t become real characters, and
        // tabs after the first stay part of the text.
        const auto text = line.fromFirstOccurrenceOf ("\t", false, false)
                              .replace ("\\n", "\n").replace ("\\t", "\t");
        EXPECT_EQ (qor::translate (key), text) << key;
    }
}

TEST_F (LanguageRegistryTest, OtherLanguagesUseOnlyEnglishKeysAndKeepPlaceholders)
{
    registry().registerLanguages();
    const auto languages = registry().getLanguages();
    const auto& english = languages.front().keys;

    for (size_t i = 1; i < languages.size(); ++i)
    {
        // Every non-English language must carry at least 60 keys.
        EXPECT_GE (languages[i].keys.size(), 60u) << languages[i].name;

        for (auto& [key, text] : languages[i].keys)
        {
            auto found = english.find (key);
            ASSERT_NE (found, english.end()) << languages[i].name << ": " << key;
            // A translation contains {0} exactly when the English text does, so the same argument
            // can be formatted into any language.
            EXPECT_EQ (text.contains ("{0}"), found->second.contains ("{0}")) << languages[i].name << ": " << key;
            EXPECT_TRUE (text.isNotEmpty()) << languages[i].name << ": " << key;
        }
    }
}

TEST_F (LanguageRegistryTest, TranslateFallsBackToTheKey)
{
    // With nothing registered, the key comes back unchanged.
    EXPECT_EQ (qor::translate ("Queue_MainQueueName"), juce::String ("Queue_MainQueueName"));   // nothing registered yet

    registry().registerLanguages();
    EXPECT_EQ (qor::translate ("Queue_MainQueueName"), juce::String ("Main Download Queue"));
    EXPECT_EQ (qor::translate ("No_Such_Key"), juce::String ("No_Such_Key"));
    EXPECT_EQ (qor::translate (""), juce::String());
    EXPECT_EQ (qor::translate ("queue_mainqueuename"), juce::String ("queue_mainqueuename"));   // keys are case-sensitive
}

TEST_F (LanguageRegistryTest, ANonDefaultLanguageChangesNothing)
{
    // The true flag makes this language the default. The false on the next load adds a language
    // that translate never consults.
    registry().loadLanguage (R"({"Culture":"en-US","Name":"English","LocalName":"English","Guid":"g","Keys":{"A":"one"}})", true);
    // The second text has bytes ahead of the opening brace and must still load, which the count of
    // 2 below confirms.
    registry().loadLanguage (juce::String::fromUTF8 ("\xEF\xBB\xBF" R"({"Culture":"x","Name":"X","LocalName":"X","Guid":"h","Keys":{"A":"uno","B":"dos"}})"), false);

    EXPECT_EQ (qor::translate ("A"), juce::String ("one"));
    // B exists only in the non-default language, so it falls back to the key.
    EXPECT_EQ (qor::translate ("B"), juce::String ("B"));   // not looked up in any other language
    EXPECT_EQ (registry().getLanguages().size(), 2u);
}

TEST_F (LanguageRegistryTest, AnInvalidTextThrowsAndAddsNothing)
{
    // Inputs: not JSON, an array instead of an object, Guid missing, Culture not a string, and a
    // key whose value is not a string.
    for (auto text : { "not json", "[]", R"({"Culture":"x","Name":"X","LocalName":"X"})",
                       R"({"Culture":1,"Name":"X","LocalName":"X","Guid":"g"})",
                       R"({"Culture":"x","Name":"X","LocalName":"X","Guid":"g","Keys":{"A":3}})" })
    {
        EXPECT_ANY_THROW (registry().loadLanguage (text, true)) << text;
    }
    EXPECT_TRUE (registry().getLanguages().empty());
    // No partly loaded language may have become the default, so the key comes back unchanged.
    EXPECT_EQ (qor::translate ("A"), juce::String ("A"));
}

TEST_F (LanguageRegistryTest, ConcurrentLookupsWhileLanguagesAreAdded)
{
    registry().registerLanguages();

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    // Four threads translate while the main thread adds 50 non-default languages. A lookup must
    // never miss or return the added language's P.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&wrong]
        {
            for (int i = 0; i < 5000; ++i)
                if (qor::translate ("Status_Paused") != "Paused")
                    ++wrong;
        });

    for (int i = 0; i < 50; ++i)
        registry().loadLanguage (R"({"Culture":"","Name":"N","LocalName":"","Guid":"g","Keys":{"Status_Paused":"P"}})", false);

    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
}
