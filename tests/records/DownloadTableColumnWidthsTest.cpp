/*
 * Checks the comma-separated text form of column widths. The token at position n is the width of
 * column id n, counting from 0, and a token that is not a positive number leaves that id at the
 * default passed to getWidth. fromString returns true even for empty text or a token such as x.
 * toString writes one token per id from 0 up to the highest set id, with -1 for each id that has
 * no width.
 */
#include "records/DownloadTableColumnWidths.h"

#include <gtest/gtest.h>

TEST (DownloadTableColumnWidths, ReadsStoredText)
{
    struct Case { const char* text; std::vector<std::pair<int, int>> expected; };   // id -> width, 0 = default
    for (auto& c : { Case { "", { { 1, 0 }, { 9, 0 } } },
                     Case { "-1,200", { { 0, 0 }, { 1, 200 }, { 2, 0 }, { 9, 0 } } },
                     Case { "-1,350,50,70,100,50,-1,100,65,65", { { 1, 350 }, { 2, 50 }, { 6, 0 }, { 8, 65 }, { 9, 65 } } },
                     Case { "7,0,-5,x,80", { { 0, 7 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 80 } } },
                     Case { ",,,,,,,,,123", { { 8, 0 }, { 9, 123 } } } })
    {
        DownloadTableColumnWidths widths;
        EXPECT_TRUE (widths.fromString (c.text));
        for (auto [id, width] : c.expected)
            EXPECT_EQ (widths.getWidth (id, 0), width) << '"' << c.text << "\" column " << id;
    }
}

TEST (DownloadTableColumnWidths, WritesOneTokenPerIdUpToTheHighest)
{
    DownloadTableColumnWidths widths;
    EXPECT_EQ (widths.toString(), juce::String ("-1"));

    // Widths are set out of id order, yet the text comes out in id order, and the never-set ids 0
    // and 6 each appear as -1.
    for (auto [id, width] : { std::pair { 1, 350 }, { 7, 100 }, { 2, 50 }, { 4, 100 }, { 8, 65 },
                              { 3, 70 }, { 5, 50 }, { 9, 65 } })
        widths.setWidth (id, width);
    EXPECT_EQ (widths.toString(), juce::String ("-1,350,50,70,100,50,-1,100,65,65"));

    // A read-back keeps the text; tokens at or below 0 stay unknown.
    DownloadTableColumnWidths again;
    again.fromString ("-1,200,0,-1,90");
    EXPECT_EQ (again.toString(), juce::String ("-1,200,-1,-1,90"));
}
