/*
 * Enciphers short secrets with Blowfish. encrypt pads the UTF-8 text to whole 8-byte blocks,
 * ciphers each block in place and returns MemoryBlock's base-64 text form. decrypt checks that
 * text's byte count before decoding, deciphers, and accepts the result only when the zero byte and
 * the padding are exact and the text is valid UTF-8. forEachBlock is the step both share: it turns
 * each block into two little-endian words, hands them to the cipher and writes them back.
 */
#include "records/SecretCipher.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    juce::BlowFish makeCipher (const juce::String& key)
    {
        static const char zero = 0;
        const auto bytes = key.getNumBytesAsUTF8();

        if (bytes == 0)
            return juce::BlowFish (&zero, 1);

        // A key longer than INT_MAX bytes is cut to fit the int length parameter.
        return juce::BlowFish (key.toRawUTF8(), (int) juce::jmin (bytes, (size_t) 0x7fffffff));
    }

    void writeLittleEndian (juce::uint8* p, juce::uint32 v) noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (8 * i));
    }

    template <typename Op>
    void forEachBlock (juce::MemoryBlock& block, Op op)
    {
        auto* data = static_cast<juce::uint8*> (block.getData());

        // Whole blocks only; both callers pass a size that is a multiple of 8.
        for (size_t i = 0; i + 8 <= block.getSize(); i += 8)
        {
            auto left  = juce::ByteOrder::littleEndianInt (data + i);
            auto right = juce::ByteOrder::littleEndianInt (data + i + 4);
            op (left, right);
            writeLittleEndian (data + i, left);
            writeLittleEndian (data + i + 4, right);
        }
    }

    /** The byte count of a stored form, or 0 when the text cannot be one.
        MemoryBlock::fromBase64Encoding trusts the count: a negative one
        aborts the process and any other is allocated as given. */
    size_t checkedByteCount (const juce::String& stored)
    {
        const auto dot = stored.indexOfChar ('.');
        // The count has 1 to 9 digits before the dot, so it is at most 999999999.
        if (dot <= 0 || dot > 9)
            return 0;

        const auto digits = stored.substring (0, dot);
        if (! digits.containsOnly ("0123456789"))
            return 0;

        const auto count = (size_t) digits.getLargeIntValue();
        const auto sixBitChars = (size_t) (stored.length() - dot - 1);

        // Eight bits per byte must fit in six per character: "16." needs at least 22 characters
        // after the dot (22 × 6 = 132 ≥ 128).
        if (count == 0 || count % 8 != 0 || count * 8 > sixBitChars * 6)
            return 0;

        return count;
    }
}

juce::String SecretCipher::encrypt (const juce::String& key, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const auto textBytes = text.getNumBytesAsUTF8();
    // Always 1 to 8. Five text bytes give 8 - 6 % 8 = 2, so 5 + 1 zero + 2 padding bytes make 8;
    // seven text bytes give 8, making 16.
    const auto padding = 8 - (textBytes + 1) % 8;

    juce::MemoryBlock block (textBytes + 1 + padding, true);
    block.copyFrom (text.toRawUTF8(), 0, textBytes);

    auto* data = static_cast<juce::uint8*> (block.getData());
    for (size_t i = textBytes + 1; i < block.getSize(); ++i)
        data[i] = (juce::uint8) padding;

    const auto cipher = makeCipher (key);
    forEachBlock (block, [&] (juce::uint32& l, juce::uint32& r) { cipher.encrypt (l, r); });

    return block.toBase64Encoding();
}

juce::String SecretCipher::decrypt (const juce::String& key, const juce::String& stored)
{
    if (stored.isEmpty())
        return {};

    const auto count = checkedByteCount (stored);
    if (count == 0)
        return {};

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (stored) || block.getSize() != count)
        return {};

    const auto cipher = makeCipher (key);
    forEachBlock (block, [&] (juce::uint32& l, juce::uint32& r) { cipher.decrypt (l, r); });

    // Every padding byte and the zero byte before them must be right: a
    // wrong key passing a one-byte check would hand out garbage credentials.
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    // The last byte names the padding length; padding < count leaves room for the zero byte before
    // it.
    const size_t padding = data[count - 1];

    if (padding < 1 || padding > 8 || padding >= count)
        return {};

    for (size_t i = count - padding; i < count; ++i)
        if (data[i] != padding)
            return {};

    if (data[count - padding - 1] != 0)
        return {};

    const auto* text = reinterpret_cast<const char*> (data);
    // The zero byte checked above ends the text, so strlen stays inside the block.
    const auto length = std::strlen (text);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return juce::String::fromUTF8 (text, (int) length);
}
