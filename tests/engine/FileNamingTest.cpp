/*
 * Tests how a download's file name is chosen and where it is saved. The first groups suggest a
 * name from a parsed URL, a link kept as text, or a redirect pair plus a content type, and map
 * MIME types to extensions through a fixed table. The later groups pick a free path inside a
 * folder of a temporary home given by the fixture. They create clashing entries there and reserve
 * paths so that concurrent callers cannot get the same one, and each test's reservations are
 * released in TearDown.
 */
#include "engine/FileNaming.h"
#include "engine/MimeTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    // Counts UTF-8 bytes rather than characters, because the name limit is checked in bytes.
    size_t bytes (const juce::String& s)
    {
        return s.getNumBytesAsUTF8();
    }
}

//==============================================================================
TEST (FileNaming, SuggestsNamesFromLinks)
{
    struct Case { juce::String url; const char* contentType; juce::String name; };
    for (auto c : { Case { "http://host/files/setup.exe?x=1#top", "application/octet-stream", "setup.exe" },
                    Case { "http://host/files/page.php", "text/html; charset=UTF-8", "page.htm" },
                    Case { "http://host/notes.txt", "text/html", "notes.txt" },
                    Case { "http://host/file.bin", "Text/Html", "file.bin" },          // the HTML rule is case-sensitive
                    Case { "http://host/get/12345", "application/pdf", "12345.pdf" },
                    Case { "http://host/get/12345", "application/pdf; name=x", "12345.htm" },
                    Case { "http://host/get/12345", "application/andrew-inset", "12345.htm" },
                    Case { "http://host/get/12345.zip", "application/pdf", "12345.zip" },
                    Case { "http://host/", "", "host.htm" },
                    Case { "http://10.0.0.5/", "text/html", "10.0.0.htm" },
                    Case { "http://10.0.0.5/", "", "10.0.0.5" },
                    Case { "http://host/dir/", "", "dir .htm" },
                    Case { "http://host/my%20file%281%29.zip", "", "my file 1 .zip" },
                    Case { "http://host/r%C3%A9sum%C3%A9.pdf", "", "r sum .pdf" },
                    Case { "http://host/a+b.txt", "", "a b.txt" },
                    Case { "", "", ".htm" },
                    // Decoded separators and dot names must not leave the folder.
                    Case { "http://host/a%2F..%2Fb.exe", "", "a .. b.exe" },
                    Case { "http://host/%2E%2E", "", fallbackFileName },
                    Case { "http://host/%2E", "", fallbackFileName },
                    Case { "http://host/%7E%2F.bashrc", "", " .bashrc" },
                    Case { "http://host/x/" + repeated ("a", 300) + ".zip", "", repeated ("a", 251) + ".zip" } })
        EXPECT_EQ (suggestFileName (juce::URL (c.url), c.contentType), c.name) << c.url << " / " << c.contentType;
}

TEST (FileNaming, DropsAFragmentLeftInTheAddress)
{
    // createWithoutParsing leaves the fragment inside the stored address, so the suggester must
    // strip it itself instead of relying on juce::URL parsing.
    EXPECT_EQ (suggestFileName (juce::URL::createWithoutParsing ("http://host/a.zip#part2"), {}), juce::String ("a.zip"));
}

TEST (FileNaming, LinksAsTextAreNamedInOnePass)
{
    // Parsed as juce::URL, a link of a million parameters or escapes takes
    // minutes; its escapes can also spell invalid UTF-8.
    struct Case { juce::String link; juce::String name; };
    // Query and fragment are cut before the last segment is taken, so the slash in ?q=/x.zip does
    // not supply the name. The invalid UTF-8 from %FF%C3 collapses into a single space. The 700000
    // escapes of A still end at 251 characters plus .iso.
    for (auto c : { Case { "http://host/files/setup.exe?x=1#top", "setup.exe" },
                    Case { "http://host/a.zip#part?2", "a.zip" },
                    Case { "http://host/dir/?q=/x.zip", "dir .htm" },
                    Case { "http://host/?a=b/c.zip", "host.htm" },
                    Case { "http://host/x%FF%C3.zip", "x .zip" },
                    Case { "http://host/%2E%2E?x", fallbackFileName },
                    Case { "http://host/f.iso?" + repeated ("a&", 1000000), "f.iso" },
                    Case { "http://host/" + repeated ("%41", 700000) + ".iso", repeated ("A", 251) + ".iso" } })
        EXPECT_EQ (suggestFileName (c.link, {}), c.name) << c.link.substring (0, 40);
}

TEST (FileNaming, ARedirectedLinkIsNamedFromWhereItLedUnlessOnlyTheLinkNamesAFile)
{
    struct Case { juce::String link, finalUrl; const char* contentType; juce::String name; };
    // The final address gives the name when its last segment looks like a file, or when the type
    // supplies an extension for it. When that segment is empty, a server page such as .php, .cgi
    // or .aspx, or version-like text, the link's own file name is kept, matching the page suffix
    // case-insensitively as in Get.ASPX. When neither names a file, the final segment gets .htm,
    // as with 4f2a. The hyphen in tool-2.0.tar.gz becomes a space.
    for (auto c : { Case { "http://a/redir", "http://b/files/rand40.bin", "application/octet-stream", "rand40.bin" },
                    Case { "http://a/get?id=7", "http://b/report?x=1", "application/pdf", "report.pdf" },
                    Case { "http://a/latest", "http://b/v1.2/archive.tar.gz?sig=a.b", "", "archive.tar.gz" },
                    Case { "http://a/old.zip", "http://b/new.tar.gz", "", "new.tar.gz" },
                    Case { "http://a/files/setup.exe", "http://b/blob/4f2a?sig=x.y", "application/octet-stream", "setup.exe" },
                    Case { "http://a/files/setup.exe", "http://b/", "", "setup.exe" },
                    Case { "http://a/v1.2/download", "http://b/blob/4f2a", "", "4f2a.htm" },
                    // Where it led names a server page or a version, not a file.
                    Case { "http://a/files/setup.exe", "http://b/dl.php?f=setup.exe", "application/octet-stream", "setup.exe" },
                    Case { "http://a/files/setup.exe", "http://b/get.cgi?id=9", "", "setup.exe" },
                    Case { "http://a/files/report.pdf", "http://b/download.aspx?x=1", "application/pdf", "report.pdf" },
                    Case { "http://a/tool-2.0.tar.gz", "http://b/release-2.0", "", "tool 2.0.tar.gz" },
                    Case { "http://a/files/SETUP.EXE", "http://b/Get.ASPX", "", "SETUP.EXE" },
                    Case { "http://a/download.php?id=3", "http://b/files/x.zip", "", "x.zip" },
                    // The type names the link's file, not the one it led to, and the other way round.
                    Case { "http://a/doc/manual.pdf", "http://b/view/manual.html", "Application/PDF; q=1", "manual.pdf" },
                    Case { "http://a/file.bin", "http://b/real.pdf", "application/pdf", "real.pdf" } })
        EXPECT_EQ (suggestFileNameAfterRedirect (c.link, c.finalUrl, c.contentType), c.name) << c.link << " -> " << c.finalUrl;
}

//==============================================================================
TEST (MimeTable, TellingRows)
{
    struct Case { const char* type; const char* extension; };
    // Samples include aliases that share one extension, such as the three XML feeds, the two PGP
    // types and the three PNG types. andrew-inset is the one type whose extension is empty.
    for (auto c : { Case { "application/pdf", ".pdf" }, Case { "application/zip", ".zip" },
                    Case { "application/x-rar-compressed", ".rar" }, Case { "application/x-7z-compressed", ".7z" },
                    Case { "application/x-tar", ".tar" }, Case { "application/x-bzip2", ".bz2" },
                    Case { "application/x-msdownload", ".exe" }, Case { "application/java-archive", ".jar" },
                    Case { "application/vnd.android.package-archive", ".apk" },
                    Case { "application/x-bittorrent", ".torrent" }, Case { "application/x-apple-diskimage", ".dmg" },
                    Case { "application/x-debian-package", ".deb" }, Case { "application/msword", ".doc" },
                    Case { "application/vnd.ms-excel", ".xls" }, Case { "application/epub+zip", ".epub" },
                    Case { "application/json", ".json" }, Case { "application/javascript", ".js" },
                    Case { "application/xhtml+xml", ".xhtml" }, Case { "application/xml", ".xml" },
                    Case { "application/atom+xml", ".xml" }, Case { "application/rss+xml", ".xml" },
                    Case { "application/mp4", ".mp4" }, Case { "video/mp4", ".mp4" },
                    Case { "application/pgp-encrypted", ".pgp" }, Case { "application/pgp-signature", ".pgp" },
                    Case { "application/ogg", ".ogx" }, Case { "audio/ogg", ".oga" }, Case { "video/ogg", ".ogv" },
                    Case { "audio/mpeg", ".mpga" }, Case { "audio/mp4", ".mp4a" }, Case { "audio/x-wav", ".wav" },
                    Case { "image/jpeg", ".jpg" }, Case { "image/x-citrix-jpeg", ".jpg" },
                    Case { "image/png", ".png" }, Case { "image/x-png", ".png" }, Case { "image/x-citrix-png", ".png" },
                    Case { "image/gif", ".gif" }, Case { "image/tiff", ".tiff" }, Case { "image/svg+xml", ".svg" },
                    Case { "image/x-icon", ".ico" }, Case { "text/html", ".html" }, Case { "text/plain", ".txt" },
                    Case { "text/css", ".css" }, Case { "text/csv", ".csv" }, Case { "text/plain-bas", ".par" },
                    Case { "text/x-asm", ".s" }, Case { "application/vnd.lotus-1-2-3", ".123" },
                    Case { "application/vnd.denovo.fcselayout-link", ".fe_launch" },
                    Case { "application/andrew-inset", "" }, Case { "video/quicktime", ".qt" },
                    Case { "video/x-msvideo", ".avi" }, Case { "video/webm", ".webm" }, Case { "video/3gpp", ".3gp" },
                    Case { "application/vnd.hzn-3d-crossword", ".x3d" } })
        EXPECT_EQ (mimeToExtension (c.type), juce::String (c.extension)) << c.type;
}

TEST (MimeTable, LookupTakesTheWholeTextExactly)
{
    // A parameter, different case, a leading space or a bare top-level prefix all miss, so callers
    // must pass the exact lowercase type.
    for (auto type : { "application/pdf; name=a.pdf", "Application/PDF", " application/pdf", "application/", "" })
        EXPECT_EQ (mimeToExtension (type), juce::String()) << type;
}

TEST (MimeTable, HoldsEveryTypeOnceAndNoExcludedOne)
{
    const auto& entries = getMimeTableEntries();
    // The total must equal the sum of the per-top-level counts below: 532 + 26 + 6 + 45 + 1 + 9 +
    // 36 + 34 + 1 = 690.
    EXPECT_EQ (entries.size(), 690u);

    std::set<std::string_view> types;
    std::map<std::string_view, int> perTopLevel;

    for (auto& e : entries)
    {
        const juce::String type (e.type.data(), e.type.size());
        const juce::String extension (e.extension.data(), e.extension.size());

        // insert returns false for a type already seen, which flags a duplicate row.
        EXPECT_TRUE (types.insert (e.type).second) << type << " twice";
        EXPECT_EQ (type, type.toLowerCase());
        // The lookup must return this row's own extension, so the table and the lookup cannot
        // drift apart.
        EXPECT_EQ (mimeToExtension (type), extension);

        // andrew-inset is the only row allowed an empty extension. Every other extension is a dot
        // followed by at least one lowercase letter, digit, underscore or hyphen.
        if (type != "application/andrew-inset")
        {
            EXPECT_TRUE (extension.startsWithChar ('.') && extension.length() > 1) << type;
            EXPECT_TRUE (extension.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_-")) << type;
        }

        // The top level is the text before the first slash. For a type with no slash, find returns
        // npos and the whole type is counted.
        ++perTopLevel[e.type.substr (0, e.type.find ('/'))];
    }

    const std::map<std::string_view, int> expected { { "application", 532 }, { "audio", 26 }, { "chemical", 6 },
                                                      { "image", 45 }, { "message", 1 }, { "model", 9 },
                                                      { "text", 36 }, { "video", 34 }, { "x-conference", 1 } };
    EXPECT_EQ (perTopLevel, expected);

    for (auto excluded : { "application/octet-stream", "text/xml", "text/javascript", "video/x-matroska",
                           "application/x-gzip", "application/x-iso9660-image", "font/ttf", "font/woff", "font/woff2", "font/otf" })
        EXPECT_EQ (types.count (excluded), 0u) << excluded;

    // The font top level is barred as a whole, not just the four font types listed above.
    for (auto& e : entries)
        EXPECT_FALSE (e.type.substr (0, 5) == "font/") << e.type.data();
}

//==============================================================================
namespace
{
    // Fixture for uniqueFilePath. It works in a dl folder under the temporary home and records
    // every path it reserves.
    class FileNamingUniquePath  : public qortest::TempHomeTest
    {
    protected:
        juce::File folder() const   { return temp.file ("dl"); }

        // ASSERT_TRUE inside a void helper returns only from the helper. A failed create stops the
        // remaining entries but lets the calling test go on.
        void makeEntries (std::initializer_list<const char*> files, std::initializer_list<const char*> folders = {})
        {
            folder().createDirectory();
            for (auto f : files)
                ASSERT_TRUE (folder().getChildFile (f).create());
            for (auto d : folders)
                ASSERT_TRUE (folder().getChildFile (d).createDirectory());
        }

        // Releasing every recorded reservation keeps paths held by one test from forcing numbered
        // names in the next.
        void TearDown() override
        {
            for (auto& p : reserved)
                releaseReservedPath (p);
        }

        // Passing true asks uniqueFilePath to reserve the path it returns. The fixture keeps the
        // path so TearDown can release it.
        juce::String reserve (const juce::String& name)
        {
            auto p = uniqueFilePath (name, folder(), true);
            reserved.add (p);
            return p;
        }

        juce::StringArray reserved;
    };
}

TEST_F (FileNamingUniquePath, NumbersNamesThatAreTaken)
{
    // a_1.zip already exists, so a.zip must skip to _2. data.bin and c.txt are folders, not files.
    makeEntries ({ "a.zip", "a_1.zip", "archive.tar.gz", "README", ".bashrc", "b.txt" }, { "data.bin", "c.txt" });

    struct Case { const char* name; const char* result; };
    // The number goes before the last extension only, as in archive.tar_1.gz. A dot name is
    // treated as both stem and extension, giving .bashrc_1.bashrc. Leading folders, .. parts and ~
    // in the name are dropped, and a name of just .. becomes .htm.
    for (auto c : { Case { "new.zip", "new.zip" },
                    Case { "a.zip", "a_2.zip" },
                    Case { "archive.tar.gz", "archive.tar_1.gz" },
                    Case { "README", "README_1" },
                    Case { ".bashrc", ".bashrc_1.bashrc" },
                    Case { "data.bin", "data_1.bin" },          // a folder counts as taken
                    Case { "c.txt", "c_1.txt" },
                    Case { "../../b.txt", "b_1.txt" },
                    Case { "~/a.zip", "a_2.zip" },
                    Case { "..", ".htm" } })
        EXPECT_EQ (uniqueFilePath (c.name, folder()), folder().getChildFile (c.result).getFullPathName()) << c.name;
}

TEST_F (FileNamingUniquePath, KeepsNumberedLongNamesWithinTheLimit)
{
    // 251 characters plus .pdf is 255 bytes, so adding _1 must trim two characters to stay at that
    // length.
    const auto longName = repeated ("a", 251) + ".pdf";
    makeEntries ({});
    ASSERT_TRUE (folder().getChildFile (longName).create());

    const auto path = uniqueFilePath (longName, folder());
    EXPECT_EQ (path, folder().getChildFile (repeated ("a", 249) + "_1.pdf").getFullPathName());

    // A 255-byte dot name has no separate stem to shorten. The test therefore checks only that the
    // result stays in the folder, fits the byte limit and ends in _1.
    const auto dotName = "." + repeated ("b", 254);
    ASSERT_TRUE (folder().getChildFile (dotName).create());
    const auto dotPath = juce::File (uniqueFilePath (dotName, folder()));
    EXPECT_EQ (dotPath.getParentDirectory(), folder());
    EXPECT_LE (bytes (dotPath.getFileName()), maxFileNameBytes);
    EXPECT_TRUE (dotPath.getFileName().endsWith ("_1"));
}

TEST_F (FileNamingUniquePath, ADanglingLinkCountsAsTaken)
{
    makeEntries ({});
    // The link's target does not exist, so exists() reports false even though the folder entry is
    // present.
    ASSERT_TRUE (temp.file ("elsewhere").createSymbolicLink (folder().getChildFile ("x.bin"), false));
    ASSERT_FALSE (folder().getChildFile ("x.bin").exists());

    EXPECT_EQ (uniqueFilePath ("x.bin", folder()), folder().getChildFile ("x_1.bin").getFullPathName());
}

TEST_F (FileNamingUniquePath, FolderTextsResolveAgainstHome)
{
    const auto home = temp.getHome();

    struct Case { juce::String folderText; juce::File expectedFolder; };
    // A relative folder text, with or without a trailing slash or ~/, resolves under home. An
    // empty text means home itself, and an absolute path is used as given. In every case the x/../
    // in the name is dropped.
    for (auto c : { Case { "Downloads/", home.getChildFile ("Downloads") },
                    Case { "Downloads", home.getChildFile ("Downloads") },
                    Case { "~/Downloads", home.getChildFile ("Downloads") },
                    Case { "", home },
                    Case { folder().getFullPathName(), folder() } })
        EXPECT_EQ (uniqueFilePath ("x/../a.zip", c.folderText), c.expectedFolder.getChildFile ("a.zip").getFullPathName())
            << c.folderText;
}

TEST_F (FileNamingUniquePath, ReservedPathsAreNotHandedOutTwice)
{
    makeEntries ({});

    // The second call skips a.zip because of the reservation alone, since no file was created on
    // disk.
    const auto first = reserve ("a.zip");
    const auto second = reserve ("a.zip");
    EXPECT_EQ (first, folder().getChildFile ("a.zip").getFullPathName());
    EXPECT_EQ (second, folder().getChildFile ("a_1.zip").getFullPathName());

    // A plain look-up honours reservations without making one.
    EXPECT_EQ (uniqueFilePath ("a.zip", folder()), folder().getChildFile ("a_2.zip").getFullPathName());
    EXPECT_EQ (uniqueFilePath ("a.zip", folder()), folder().getChildFile ("a_2.zip").getFullPathName());

    // Once released, the first path is free again because nothing on disk holds it.
    releaseReservedPath (first);
    EXPECT_EQ (uniqueFilePath ("a.zip", folder()), first);

    // Releasing a path that was never reserved must return without affecting the test.
    releaseReservedPath ("/no/such/reservation");
}

TEST_F (FileNamingUniquePath, TwoThreadsNeverGetTheSamePath)
{
    makeEntries ({ "same.iso" });

    // Each thread reserves 200 paths for the same name. All 400 must differ, and because same.iso
    // exists on disk, none may be that path.
    constexpr int perThread = 200;
    std::vector<juce::String> got[2];

    auto worker = [this] (std::vector<juce::String>& out)
    {
        for (int i = 0; i < perThread; ++i)
            out.push_back (uniqueFilePath ("same.iso", folder(), true));
    };

    std::thread t1 (worker, std::ref (got[0]));
    std::thread t2 (worker, std::ref (got[1]));
    t1.join();
    t2.join();

    std::set<juce::String> all;
    for (auto& list : got)
        for (auto& p : list)
        {
            // Recording each path lets TearDown release every reservation the threads made.
            reserved.add (p);
            EXPECT_TRUE (all.insert (p).second) << p << " handed out twice";
        }

    EXPECT_EQ (all.size(), size_t (2 * perThread));
    EXPECT_EQ (all.count (folder().getChildFile ("same.iso").getFullPathName()), 0u);
}
