/*
 * These tests cover the file type icon singleton. They check its sorted list of icon names and
 * lookup by exact extension, with anything unmatched falling back to the unknown icon. They also
 * check lookup from a file path and that every lookup returns a separate copy. render draws an
 * icon centred in a 40 by 40 image, and samePixels compares two such images pixel by pixel.
 */
#include "views/FileTypeIcons.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image render (juce::Drawable& d)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        d.drawWithin (g, { 0, 0, 40, 40 }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Reads b at a's size, so both must come from render at 40 by 40.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

TEST (FileTypeIcons, ReadsTheArchiveAndLooksUpExactExtensions)
{
    auto& icons = FileTypeIcons::getInstance();
    EXPECT_EQ (icons.getNames().joinIntoString (","),
               juce::String ("app.svg,bin.svg,dmg.svg,doc.svg,exe.svg,hqx.svg,iso.svg,key.svg,pdf.svg,pps.svg,"
                             "ppt.svg,rar.svg,rtf.svg,txt.svg,unknown.svg,xls.svg,zip.svg"));

    const auto unknown = render (*icons.getIcon ("no-such-type"));
    const auto pdf = render (*icons.getIcon ("pdf"));
    EXPECT_FALSE (samePixels (pdf, unknown));
    EXPECT_FALSE (samePixels (pdf, render (*icons.getIcon ("zip"))));

    struct Case { const char* lookup; bool isPdf; };
    // Only the exact lowercase "pdf" finds the pdf icon; uppercase, empty, unlisted and full file
    // names all give the unknown icon.
    for (auto c : { Case { "PDF", false }, Case { "", false }, Case { "gz", false }, Case { "pdf.svg", false },
                    Case { "unknown", false }, Case { "pdf", true } })
    {
        auto icon = icons.getIcon (c.lookup);
        ASSERT_NE (icon, nullptr) << c.lookup;
        EXPECT_TRUE (samePixels (render (*icon), c.isPdf ? pdf : unknown)) << c.lookup;
    }

    struct FileCase { const char* path; bool isPdf; };
    // Only the file name's last extension counts, case-sensitively: a ".pdf" folder is ignored and
    // "archive.tar.gz" looks up "gz".
    for (auto c : { FileCase { "/home/u/report.pdf", true }, FileCase { "/home/u/Report.PDF", false },
                    FileCase { "/a.pdf/file", false }, FileCase { "/home/u/archive.tar.gz", false } })
        EXPECT_TRUE (samePixels (render (*icons.getIconForFile (c.path)), c.isPdf ? pdf : unknown)) << c.path;

    // Copies: the caller owns each one.
    auto a = icons.getIcon ("pdf"), b = icons.getIcon ("pdf");
    EXPECT_NE (a.get(), b.get());
    // Frees the singleton so it does not outlive the test.
    FileTypeIcons::deleteInstance();
}
