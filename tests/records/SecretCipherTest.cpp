/*
 * Checks SecretCipher, which turns a text into a stored form with JUCE's BlowFish under a UTF-8
 * key and reads it back. The stored form is JUCE's MemoryBlock base-64 text: the block's byte
 * count, a dot, then six bits per character. The block holds the text's UTF-8 bytes, one zero
 * byte, and 1 to 8 padding bytes that each equal the padding length, so 3 bytes of text become
 * 'a','b','c',0,4,4,4,4. Decrypt gives an empty string whenever the count, the characters, the
 * key, the padding or the UTF-8 is wrong.
 */
#include "records/SecretCipher.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

namespace
{
    const juce::String key16 = "0123456789abcdef";
    // Used as its 64 UTF-8 bytes, so the key differs from key16 in both length and content.
    const juce::String realKey = "3f9a1c0d5e7b2468ace013579bdf02468ace13579bdf0246a8c1e3f5b7d9f1e3";

    // The literals are UTF-8 byte escapes, and fromUTF8 makes proper strings of them for both
    // sides of each comparison.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** Enciphers any 8-byte-multiple block with the cipher's conventions, so
        padding faults can be put in front of decrypt. */
    juce::String storeBlock (const juce::String& key, std::vector<juce::uint8> bytes)
    {
        juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
        {
            // Each block is read as two little-endian 32-bit words, enciphered, and written back
            // little-endian, the same layout decrypt expects.
            auto l = juce::ByteOrder::littleEndianInt (bytes.data() + i);
            auto r = juce::ByteOrder::littleEndianInt (bytes.data() + i + 4);
            cipher.encrypt (l, r);
            for (int b = 0; b < 4; ++b)
            {
                bytes[i + (size_t) b]     = (juce::uint8) (l >> (8 * b));
                bytes[i + 4 + (size_t) b] = (juce::uint8) (r >> (8 * b));
            }
        }
        return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
    }
}

TEST (SecretCipher, EmptyTextsStayEmpty)
{
    // An empty key still enciphers text, as the known answers with {} show, but empty text always
    // stores as empty.
    EXPECT_EQ (SecretCipher::encrypt (key16, {}), juce::String());
    EXPECT_EQ (SecretCipher::decrypt (key16, {}), juce::String());
    EXPECT_EQ (SecretCipher::encrypt ({}, {}), juce::String());
}

// Worked out independently (OpenSSL's Blowfish with the words byte-swapped,
// and the six-bit text form written by hand), so the stored form can never
// drift without this failing: values already in users' databases depend on it.
TEST (SecretCipher, KnownAnswers)
{
    struct Case { juce::String key; juce::String text; const char* stored; };

    for (auto& c : { Case { key16, "a", "8.CJRPsHHJZMH" },
                     Case { key16, "secret7", "16.uThCvpC9+smKthe8RtyPt." },
                     Case { key16, utf8 ("P\xc3\xa4ssw\xc3\xb6rd \xf0\x9f\x94\x91"), "24.5g03IFPVSDJ+EmgpQKiDt3hq3Wuj6LjK" },
                     Case { {}, "a", "8.u.KURXFOc0." },
                     Case { {}, "user@example.com", "24.4tfEk++lAXJBdOOnXbb95qns+QIktjyL" } })
    {
        EXPECT_EQ (SecretCipher::encrypt (c.key, c.text), juce::String (c.stored)) << c.text;
        EXPECT_EQ (SecretCipher::decrypt (c.key, c.stored), c.text) << c.text;
    }
}

TEST (SecretCipher, StoredLengthFollowsTheBlockCount)
{
    // bytes of text -> bytes of block; the text form has ceil(bytes * 8 / 6) characters
    struct Case { int textBytes; int blockBytes; int characters; };

    // Worked for 7 bytes: 7 bytes of text plus the zero byte fill 8, and at least one padding byte
    // is needed, so the block grows to 16. 16 × 8 / 6 = 21.3, which rounds up to 22 characters.
    for (auto c : { Case { 1, 8, 11 }, Case { 6, 8, 11 }, Case { 7, 16, 22 }, Case { 14, 16, 22 },
                    Case { 15, 24, 32 }, Case { 22, 24, 32 }, Case { 23, 32, 43 } })
    {
        const auto stored = SecretCipher::encrypt (realKey, juce::String::repeatedString ("x", c.textBytes));
        const auto prefix = juce::String (c.blockBytes) + ".";

        EXPECT_TRUE (stored.startsWith (prefix)) << c.textBytes << " bytes: " << stored;
        EXPECT_EQ (stored.length() - prefix.length(), c.characters) << c.textBytes << " bytes";
    }

    // Counted in UTF-8 bytes, not characters: three two-byte letters and a
    // four-byte emoji are 10 bytes.
    EXPECT_TRUE (SecretCipher::encrypt (realKey, utf8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80")).startsWith ("16."));
}

TEST (SecretCipher, RoundTripsExactly)
{
    // Repeating the pair 38 times pushes the header past 200 bytes, so the round trip spans many
    // blocks.
    const auto header = "Cookie: " + juce::String::repeatedString ("k=v; ", 38) + "x=1";
    ASSERT_GE (header.getNumBytesAsUTF8(), 200u);

    for (auto& text : { juce::String ("a"), juce::String ("seven77"), juce::String ("user@example.com"),
                        utf8 ("Z\xc3\xbcrich caf\xc3\xa9 \xc5\x93uvre"), utf8 ("\xf0\x9f\x94\x91\xf0\x9f\x9a\x80"),
                        juce::String ("Referer: http://a.example/\r\nCookie: id=42"), header })
    {
        for (auto& key : { realKey, key16, juce::String() })
        {
            const auto stored = SecretCipher::encrypt (key, text);
            EXPECT_NE (stored, text);
            // No random value is mixed in, so the same text and key always give the same stored
            // form.
            EXPECT_EQ (stored, SecretCipher::encrypt (key, text)) << "the same text and key give the same stored form";
            EXPECT_EQ (SecretCipher::decrypt (key, stored), text) << text;
        }
    }
}

TEST (SecretCipher, WrongKeyGivesEmptyText)
{
    // A one-byte padding check lets about one wrong-key value in 32 through
    // as garbage; checking every padding byte and the zero byte makes that
    // vanishingly rare. 500 fixed texts must all come back empty.
    int garbage = 0;
    for (int i = 0; i < 500; ++i)
    {
        // The texts are fixed, so the count of wrongly accepted values is repeatable and never
        // depends on chance between runs.
        const auto text = "login-" + juce::String (i * 7919);
        if (SecretCipher::decrypt (key16, SecretCipher::encrypt (realKey, text)).isNotEmpty())
            ++garbage;
    }
    EXPECT_EQ (garbage, 0);
}

TEST (SecretCipher, MalformedStoredTextsGiveEmptyText)
{
    const auto valid = SecretCipher::encrypt (key16, "secret7");   // "16.uThCvpC9+smKthe8RtyPt."

    // Each entry breaks the stored form in a different way: no count, a bad count or sign, a count
    // that is not a multiple of 8 or does not match the characters, a huge count, characters
    // outside the alphabet, or a valid form with one character or its count changed.
    for (auto& stored : { juce::String ("plain password"), juce::String ("http://example.com/file.zip"),
                          juce::String ("."), juce::String ("8."), juce::String ("8"),
                          juce::String ("-8.AAAAAAAAAAA"),              // JUCE would abort on this count
                          juce::String ("+8.AAAAAAAAAAA"), juce::String (" 8.AAAAAAAAAAA"),
                          juce::String ("0.AAAAAAAAAAA"), juce::String ("12.AAAAAAAAAAAAAAAA"),
                          juce::String ("7.AAAAAAAAAAA"),
                          juce::String ("16.AAAAAAAAAAA"),              // too few characters for the count
                          juce::String ("999999992.AAAA"),              // would allocate ~1 GB
                          juce::String ("99999999999999999992.AAAA"), juce::String ("4294967304.AAAAAAAAAAA"),
                          juce::String ("8.!!!!!!!!!!!"),
                          valid.dropLastCharacters (1) + "A",          // one character changed
                          valid.replaceFirstOccurrenceOf ("16.", "8.") })
    {
        EXPECT_EQ (SecretCipher::decrypt (key16, stored), juce::String()) << stored;
    }

    // A count of 8 paired with a megabyte of characters must be refused, not decoded into a huge
    // block.
    const auto big = "8." + juce::String::repeatedString ("A", 1 << 20);
    EXPECT_EQ (SecretCipher::decrypt (key16, big), juce::String());
}

TEST (SecretCipher, ChecksEveryPaddingByteAndTheZeroByte)
{
    using Bytes = std::vector<juce::uint8>;
    struct Case { const char* what; Bytes block; const char* text; };

    // Text ends at the first zero byte, and every byte between it and the padding must itself be
    // padding. A padding of 0, or more than 8, is refused, and so is a block with no zero byte or
    // with bytes that are not valid UTF-8.
    for (auto& c : { Case { "well formed",                  { 'a', 'b', 'c', 0, 4, 4, 4, 4 }, "abc" },
                     Case { "earlier zero byte ends text",  { 'a', 'b', 0, 'c', 0, 3, 3, 3 }, "ab" },
                     Case { "one padding byte wrong",       { 'a', 'b', 'c', 0, 4, 4, 3, 4 }, "" },
                     Case { "no zero byte before padding",  { 'a', 'b', 'c', 'd', 4, 4, 4, 4 }, "" },
                     Case { "bytes after the zero byte",    { 'a', 'b', 0, 'X', 'Y', 3, 3, 3 }, "" },
                     Case { "padding value 0",              { 'a', 'b', 'c', 0, 0, 0, 0, 0 }, "" },
                     Case { "padding value 9",              { 'a', 'b', 'c', 0, 9, 9, 9, 9 }, "" },
                     Case { "all padding, no zero byte",    { 8, 8, 8, 8, 8, 8, 8, 8 }, "" },
                     Case { "not UTF-8",                    { 0xff, 0xfe, 0, 5, 5, 5, 5, 5 }, "" } })
    {
        EXPECT_EQ (SecretCipher::decrypt (key16, storeBlock (key16, c.block)), juce::String (c.text)) << c.what;
    }
}
