/*
 * Checks the static helpers of ResponseHeaders against tables of header values: the file name
 * taken from Content-Disposition, whether a response allows byte ranges, header lookup that
 * ignores case, and the parsing of Content-Range. Each table row is checked on its own, and its
 * input is streamed as the failure message so that a broken row names itself.
 */
#include "engine/ResponseHeaders.h"

#include <gtest/gtest.h>

TEST (ResponseHeaders, FileNameFromContentDisposition)
{
    struct Case { const char* value; const char* name; };
    for (auto c : { Case { "attachment; filename=\"report 2018.pdf\"", "report 2018.pdf" },
                    Case { "attachment; filename=\"a;b.zip\"", "a;b.zip" },
                    Case { "attachment; filename=data.csv; size=10", "data.csv" },
                    Case { "attachment; filename*=UTF-8''na%C3%AFve.txt", "UTF-8''na%C3%AFve.txt" },
                    Case { "attachment; filename=..\\x.exe", "..x.exe" },
                    Case { "attachment; filename='single.txt'", "single.txt" },
                    Case { "attachment; filename=\"unclosed.txt", "unclosed.txt" },
                    Case { "attachment; filename=\"a/b:c*d?e|f<g>h.txt\"", "abcdefgh.txt" },
                    Case { "inline", "" },
                    Case { "attachment; filename; x=1", "" },
                    Case { "attachment; filenameX=y.bin", "y.bin" },
                    Case { "", "" } })
    {
        EXPECT_EQ (ResponseHeaders::fileNameFromContentDisposition (c.value), juce::String (c.name)) << c.value;
    }
}

TEST (ResponseHeaders, LongContentDispositionValuesAreIgnored)
{
    // Long enough to overflow std::regex's recursion; the scanner must cope
    // and the 8 KiB bound drops it.
    const auto longName = juce::String::repeatedString ("a", 60000);
    EXPECT_EQ (ResponseHeaders::fileNameFromContentDisposition ("attachment; filename=\"" + longName + "\""), juce::String());

    // Eight thousand characters plus the 21 of the prefix make 8021, which is under the 8192 of 8
    // KiB, so this unquoted name comes back whole.
    const auto fits = juce::String::repeatedString ("b", 8000);
    EXPECT_EQ (ResponseHeaders::fileNameFromContentDisposition ("attachment; filename=" + fits), fits);
}

TEST (ResponseHeaders, AcceptsRanges)
{
    struct Case { HeaderMap headers; bool accepts; };
    // Header names match in any case. Where Accept-Ranges and Access-Control-Allow-Headers are
    // both present, the rows pin which answer wins for each combination.
    for (auto& c : { Case { {}, false },
                     Case { { { "Accept-Ranges", "none" } }, false },
                     Case { { { "Accept-Ranges", "bytes" } }, true },
                     Case { { { "accept-ranges", "bytes" } }, true },
                     Case { { { "Access-Control-Allow-Headers", "Range, Content-Type" } }, true },
                     Case { { { "Access-Control-Allow-Headers", "Content-Type, Range" } }, false },
                     Case { { { "Access-Control-Allow-Headers", "Content-Type,Range" } }, true },
                     Case { { { "Accept-Ranges", "none" }, { "Access-Control-Allow-Headers", "Range" } }, true },
                     Case { { { "Accept-Ranges", "none" }, { "Access-Control-Allow-Headers", "Content-Type, Range" } }, false },
                     Case { { { "Accept-Ranges", "None" }, { "Access-Control-Allow-Headers", "Content-Type" } }, true },
                     Case { { { "Accept-Ranges", "bytes" }, { "Access-Control-Allow-Headers", "Content-Type" } }, true } })
    {
        EXPECT_EQ (ResponseHeaders::acceptsRanges (c.headers), c.accepts) << headerMapToText (c.headers);
    }
}

TEST (ResponseHeaders, FindIgnoresCase)
{
    HeaderMap headers { { "content-disposition", "x" } };
    // ASSERT rather than EXPECT: a null result stops the test before the next line dereferences
    // it.
    ASSERT_NE (ResponseHeaders::find (headers, "Content-Disposition"), nullptr);
    EXPECT_EQ (*ResponseHeaders::find (headers, "CONTENT-DISPOSITION"), juce::String ("x"));
    EXPECT_EQ (ResponseHeaders::find (headers, "Content-Type"), nullptr);
}

TEST (ResponseHeaders, ParsesContentRange)
{
    struct Case { const char* text; bool valid; juce::int64 first, last, total; };
    // A valid value reads bytes first-last/total, with the unit in any case and * for an unknown
    // total, which comes back as -1; offsets past 32 bits must survive. A row is invalid when last
    // is below first, last reaches the total, first is missing, the unit is not bytes, text
    // trails, or a number overflows 64 bits.
    for (auto c : { Case { "bytes 0-99/1000", true, 0, 99, 1000 },
                    Case { "bytes 8388608-10485759/10485760", true, 8388608, 10485759, 10485760 },
                    Case { "BYTES 5-5/*", true, 5, 5, -1 },
                    Case { "bytes 4294967296-5368709119/5368709120", true, 4294967296LL, 5368709119LL, 5368709120LL },
                    Case { "bytes 7-3/10", false, 0, 0, 0 },
                    Case { "bytes 0-10/10", false, 0, 0, 0 },
                    Case { "bytes -5/10", false, 0, 0, 0 },
                    Case { "bytes */10", false, 0, 0, 0 },
                    Case { "items 0-1/2", false, 0, 0, 0 },
                    Case { "bytes 0-1/2x", false, 0, 0, 0 },
                    Case { "bytes 0-99999999999999999999/1", false, 0, 0, 0 } })
    {
        const auto r = ResponseHeaders::parseContentRange (c.text);
        EXPECT_EQ (r.valid, c.valid) << c.text;
        // The numbers of an invalid result carry no meaning, so they are compared only for valid
        // rows.
        if (c.valid)
        {
            EXPECT_EQ (r.first, c.first) << c.text;
            EXPECT_EQ (r.last, c.last) << c.text;
            EXPECT_EQ (r.total, c.total) << c.text;
        }
    }
}
