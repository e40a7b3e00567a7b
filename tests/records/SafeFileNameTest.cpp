#include "records/SafeFileName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>

namespace
{
    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    size_t bytes (const juce::String& s)
    {
        return s.getNumBytesAsUTF8();
    }

    struct LongName { juce::String name, safe; };

    /** Names of about `big` bytes, each making one step of the cleaning go
        over the whole input; the safe names do not depend on `big`. */
    std::vector<LongName> longNames (int big)
    {
        const auto ctrl = juce::String::charToString (0x85);
        const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
        return { { repeated ("dir/", big / 4) + "name.txt", "name.txt" },
                 { repeated ("~", big) + "x.zip", "x.zip" },
                 { repeated ("\x01" + ctrl, big / 2) + "y.txt", "y.txt" },
                 { repeated ("a", big) + ".zip", repeated ("a", 251) + ".zip" },
                 { repeated (euro, big / 3), repeated (euro, 85) },
                 { repeated (". ", big / 2), fallbackFileName } };
    }

    /** CPU time of this thread: other processes on the machine do not count. */
    double threadCpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    /** Keeps freed blocks in the heap while it lives. Otherwise a call on a
        long name may map fresh pages, and the kernel's zeroing of them, which
        grows with the load of the machine, would be timed with the work. */
    struct HeapKept
    {
        HeapKept()    { set (256 << 20); }
        ~HeapKept()   { set (128 * 1024); }   // glibc's starting values
        static void set (int bytes)   { mallopt (M_MMAP_THRESHOLD, bytes); mallopt (M_TRIM_THRESHOLD, bytes); }
    };

    thread_local bool countingHeap = false;
    thread_local size_t heapBytes = 0;

    /** Bytes this thread asked of operator new (juce::String and std::string
        both allocate through it) during one call. */
    size_t heapBytesOf (const juce::String& name)
    {
        heapBytes = 0;
        countingHeap = true;
        makeSafeFileName (name);
        countingHeap = false;
        return heapBytes;
    }
}

// Replaces the global allocation functions of this test program, so that
// heapBytesOf can count; they do what the standard ones do.
void* operator new (std::size_t size)
{
    if (countingHeap)
        heapBytes += size;
    if (auto* p = std::malloc (size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }

TEST (SafeFileName, SanitiseKeepsOnlyPlainCharacters)
{
    struct Case { juce::String text, clean; };
    for (auto c : { Case { "a-b_c.D9", "a b_c.D9" },
                    Case { "a   b", "a b" },
                    Case { "  x  ", " x " },
                    Case { juce::String::fromUTF8 ("\xc3\xa9"), " " },     // both bytes of é, collapsed
                    Case { "a/b\\c:d*e?f|g<h>i\"j", "a b c d e f g h i j" },
                    Case { "", "" } })
        EXPECT_EQ (sanitiseFileName (c.text), c.clean) << c.text;
}

TEST (SafeFileName, LeavesOnePlainComponent)
{
    struct Case { juce::String name, safe; };
    for (auto c : { Case { "report 2018.pdf", "report 2018.pdf" },
                    Case { ".bashrc", ".bashrc" },
                    Case { "..x.exe", "..x.exe" },
                    Case { "a~b", "a~b" },
                    Case { juce::String::fromUTF8 ("na\xc3\xafve.txt"), juce::String::fromUTF8 ("na\xc3\xafve.txt") },
                    Case { "../../etc/passwd", "passwd" },
                    Case { "/etc/passwd", "passwd" },
                    Case { "a\\b", "b" },
                    Case { "..\\..\\x.exe", "x.exe" },
                    Case { "a/b\\c", "c" },
                    Case { "~/x", "x" },
                    Case { "~~x", "x" },
                    Case { "~", fallbackFileName },
                    Case { "~/..", fallbackFileName },
                    Case { "..", fallbackFileName },
                    Case { ".", fallbackFileName },
                    Case { "dir/", fallbackFileName },
                    Case { "", fallbackFileName },
                    Case { "...", fallbackFileName },
                    Case { " . . ", fallbackFileName },
                    Case { "   ", fallbackFileName },
                    Case { "a\nb\tc\x7f.txt", "abc.txt" },
                    Case { "\x1b[31mred.txt", "[31mred.txt" },
                    Case { "a\r\n/evil.sh", "evil.sh" },
                    Case { "x" + juce::String::charToString (0x85) + "y", "xy" },     // C1 control
                    Case { "\t..\n", fallbackFileName } })
    {
        const auto safe = makeSafeFileName (c.name);
        EXPECT_EQ (safe, c.safe) << c.name.quoted();
        EXPECT_EQ (makeSafeFileName (safe), safe) << c.name.quoted();

        const juce::File folder ("/tmp/qor-folder");
        EXPECT_EQ (folder.getChildFile (safe).getParentDirectory(), folder) << c.name.quoted();
    }
}

TEST (SafeFileName, CutsLongNamesOnACharacterBoundary)
{
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");   // 3 bytes

    struct Case { juce::String name, startsWith, endsWith; };
    for (auto c : { Case { repeated ("a", 300) + ".pdf", repeated ("a", 251), ".pdf" },
                    Case { repeated ("a", 251) + ".pdf", repeated ("a", 251), ".pdf" },        // exactly 255: kept
                    Case { repeated (euro, 100) + ".txt", repeated (euro, 83), ".txt" },
                    Case { repeated (juce::String::fromUTF8 ("\xc3\xa9"), 200), repeated (juce::String::fromUTF8 ("\xc3\xa9"), 127), "" },
                    Case { "name." + repeated ("x", 300), "name." + repeated ("x", 250), "" },  // no sensible extension to keep
                    Case { "." + repeated ("b", 300), "." + repeated ("b", 254), "" },
                    Case { "~/" + repeated ("a", 300) + ".zip", repeated ("a", 251), ".zip" } })
    {
        const auto safe = makeSafeFileName (c.name);
        EXPECT_LE (bytes (safe), maxFileNameBytes);
        EXPECT_EQ (safe, c.startsWith + c.endsWith) << c.name.substring (0, 20);
        EXPECT_EQ (juce::String::fromUTF8 (safe.toRawUTF8(), (int) bytes (safe)), safe);
    }
}

TEST (SafeFileName, ReadsNoFurtherThanTheTextGoes)
{
    // A lead byte claiming more bytes than follow: JUCE walks past the end
    // of such a string. The bytes are taken as they are, not as JUCE walks them.
    const char bytes[] = { 0x61, 0x05, 0x38, 0x2e, 0x61, 0x62, 0x63, 0x64, (char) 0xff, 0x65, 0 };
    EXPECT_EQ (std::string (makeSafeFileName (juce::String::fromUTF8 (bytes)).toRawUTF8()),
               "a8.abcd\xef\xbf\xbd" "e");
}

TEST (SafeFileName, MegabyteNamesGiveTheSameNamesAsShortOnes)
{
    for (auto& c : longNames (2 * 1024 * 1024))
    {
        const auto safe = makeSafeFileName (c.name);
        EXPECT_EQ (safe, c.safe) << c.name.substring (0, 20);
        EXPECT_EQ (makeSafeFileName (safe), safe);
    }
}

TEST (SafeFileName, SixteenTimesTheNameTakesAboutSixteenTimesTheWork)
{
    // Ratios of a name sixteen times as long, so the machine's speed does not
    // count: linear work gives about 16, work per character that grows with
    // the text 256. The bound lies a factor of 4 from each.
    constexpr int small = 16 * 1024, factor = 16;
    constexpr double bound = 64.0;
    const HeapKept heap;
    const auto smallNames = longNames (small), bigNames = longNames (factor * small);

    for (size_t i = 0; i < bigNames.size(); ++i)
    {
        const auto& big = bigNames[i].name;
        const auto& little = smallNames[i].name;
        SCOPED_TRACE (big.substring (0, 20));

        // Copies made per character (a string grown or cut one character at a
        // time) show in the bytes allocated, whatever the machine does.
        const auto bytesRatio = (double) heapBytesOf (big) / (double) std::max<size_t> (1, heapBytesOf (little));
        EXPECT_LE (bytesRatio, bound);
        if (bytesRatio > bound)
            continue;   // timing such work fifteen times takes minutes

        // Work in place (erasing one character at a time) allocates nothing:
        // thread CPU time, the least of interleaved samples, so a burst of
        // load hits both sizes alike. The names are small, so other
        // processes' memory traffic slows the longer one little more.
        double bestSmall = 1.0e30, bestBig = 1.0e30;
        for (int round = 0; round < 15; ++round)
        {
            auto start = threadCpuMs();
            makeSafeFileName (little);
            bestSmall = std::min (bestSmall, threadCpuMs() - start);

            start = threadCpuMs();
            makeSafeFileName (big);
            bestBig = std::min (bestBig, threadCpuMs() - start);
        }
        EXPECT_LE (bestBig / std::max (bestSmall, 1.0e-3), bound);
    }
}
