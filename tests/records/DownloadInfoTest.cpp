/*
 * Tests the download record: createForUrl's defaults, ids that are dashless version-4 UUIDs, how
 * resetChunks sizes the per-chunk table, the 64-bit sum of downloaded bytes, independent copies
 * and the English error texts. It also tests the status keys of the DownloadState codes, and the
 * main queue's record and display name from QueueInfo. WithEnglish loads a small set of English
 * keys into a fresh LanguageRegistry before each text test and deletes the registry afterwards, so
 * no test sees another test's languages.
 */
#include "records/DownloadInfo.h"
#include "records/DownloadState.h"
#include "records/LanguageRegistry.h"
#include "records/QueueInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // English texts of the keys these records translate.
    class WithEnglish  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LanguageRegistry::deleteInstance();
            // The keys cover only the error texts and the main queue name that the text tests
            // below look up.
            LanguageRegistry::getInstance().loadLanguage (R"json({
                "Culture": "en-US", "Name": "English", "LocalName": "English",
                "Guid": "00000000-0000-4000-8000-000000000000",
                "Keys": {
                    "DownloadError_InsufficientDiskSpace": "Insufficient disk space ({0} needed)",
                    "DownloadError_CantWriteToDestination": "Can't write to destination",
                    "DownloadError_HttpError": "HTTP Error ({0})",
                    "DownloadError_TooManyRedirects": "Too many redirects",
                    "Queue_MainQueueName": "Main Download Queue"
                } })json", true);
        }

        void TearDown() override  { LanguageRegistry::deleteInstance(); }
    };

    // A version-4 UUID without dashes: 32 lowercase hex digits, with the version digit 4 at index
    // 12 and the variant digit 8, 9, a or b at index 16, where those digits sit once the four
    // dashes are removed.
    bool isIdText (const juce::String& id)
    {
        return id.length() == 32
            && id.containsOnly ("0123456789abcdef")
            && id[12] == '4'
            && juce::String ("89ab").containsChar (id[16]);
    }
}

TEST (DownloadInfo, CreateForUrlMakesAnUnprobedRecord)
{
    // A new record has no size yet (length -1), no chunk size and needsInfo set, with a single
    // chunk entry of 0 so the downloaded count starts at 0. Source and original both hold the URL.
    const auto info = DownloadInfo::createForUrl ("https://example.com/f.zip", "/tmp/f.zip", 7);

    EXPECT_TRUE (isIdText (info.id)) << info.id;
    EXPECT_EQ (info.source, juce::String ("https://example.com/f.zip"));
    EXPECT_EQ (info.original, juce::String ("https://example.com/f.zip"));
    EXPECT_EQ (info.destination, juce::String ("/tmp/f.zip"));
    EXPECT_EQ (info.queueId, 7);
    EXPECT_TRUE (info.referer.isEmpty());
    EXPECT_TRUE (info.username.isEmpty());
    EXPECT_TRUE (info.password.isEmpty());
    EXPECT_TRUE (info.schedule.isEmpty());
    EXPECT_TRUE (info.headers.empty());
    EXPECT_EQ (info.downloadOrder, 0);
    EXPECT_EQ (info.length, -1);
    EXPECT_EQ (info.chunkSize, 0);
    EXPECT_FALSE (info.paused);
    EXPECT_FALSE (info.canResume);
    EXPECT_TRUE (info.needsInfo);
    EXPECT_EQ (info.error, 0);
    EXPECT_EQ (info.httpErrorCode, 0);
    EXPECT_EQ (info.maxDownloadRate, -1);
    EXPECT_EQ (info.chunks, std::vector<juce::int64> { 0 });
    EXPECT_EQ (info.getDownloadedBytes(), 0);
}

// All 2000 ids must be well formed and all must differ.
TEST (DownloadInfo, IdsAreVersion4UuidsWithoutDashesAndUnique)
{
    std::set<juce::String> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const auto id = DownloadInfo::createId();
        ASSERT_TRUE (isIdText (id)) << id;
        seen.insert (id);
    }
    EXPECT_EQ (seen.size(), 2000u);
}

TEST (DownloadInfo, ResetChunksSizesTheTable)
{
    struct Case { juce::int64 length, chunkSize; bool canResume; size_t entries; };
    // 10485760 bytes in 4194304-byte chunks give 3 entries (2.5 rounded up), but only 1 without
    // resume. Exactly one chunk's worth gives 1 entry and one byte more gives 2. A known length of
    // 0 gives an empty table and an unknown length of -1 gives 1, while a chunk size of 0 or less
    // gives 1, even for length 0. 2^60 bytes over 268435456-byte chunks give 1, and maxChunks * 8
    // bytes in chunks of 8 give exactly maxChunks.
    for (auto c : { Case { 10485760, 4194304, true, 3 },
                    Case { 10485760, 4194304, false, 1 },
                    Case { 4194304, 4194304, true, 1 },
                    Case { 4194305, 4194304, true, 2 },
                    Case { 1, 4194304, true, 1 },
                    Case { -1, 4194304, true, 1 },
                    Case { 0, 4194304, true, 0 },
                    Case { 1000, 0, true, 1 },      // no division by a zero chunk size
                    Case { 1000, -5, true, 1 },
                    Case { 0, 0, true, 1 },
                    Case { (juce::int64) 1 << 60, 268435456, true, 1 },    // bogus length: no huge table
                    Case { DownloadInfo::maxChunks * 8, 8, true, (size_t) DownloadInfo::maxChunks } })
    {
        DownloadInfo info;
        info.length = c.length;
        info.chunkSize = c.chunkSize;
        info.canResume = c.canResume;
        // The table starts filled with nonzero values, to show that resetChunks both resizes it
        // and zeroes every entry.
        info.chunks = { 5, 6, 7, 8, 9 };
        info.resetChunks();

        EXPECT_EQ (info.chunks, std::vector<juce::int64> (c.entries, 0))
            << c.length << " / " << c.chunkSize << " resume " << c.canResume;
    }
}

TEST (DownloadInfo, DownloadedBytesSumsChunksIn64Bits)
{
    DownloadInfo info;
    EXPECT_EQ (info.getDownloadedBytes(), 0);

    // Two values above 2^31 whose sum, 5000000005, does not fit in 32 bits.
    info.chunks = { 3000000000LL, 2000000000LL, 5 };
    EXPECT_EQ (info.getDownloadedBytes(), 5000000005LL);
}

TEST (DownloadInfo, CopiesAreIndependent)
{
    // The copy gets its own chunks and headers but keeps the same id.
    auto a = DownloadInfo::createForUrl ("http://x/", "/tmp/x", 1);
    setHeader (a.headers, "Cookie", "c=1");

    auto b = a;
    b.chunks[0] = 99;
    b.headers["Cookie"] = "c=2";

    EXPECT_EQ (a.chunks[0], 0);
    EXPECT_EQ (a.headers["Cookie"], juce::String ("c=1"));
    EXPECT_EQ (b.id, a.id);
}

using DownloadInfoText = WithEnglish;

TEST_F (DownloadInfoText, ErrorTextFillsThePlaceholder)
{
    struct Case { int error; int httpErrorCode; juce::int64 length; const char* text; };
    // Code 3 fills in the HTTP code, even when it is 0. Code 1 fills in the needed size from
    // length, so 1536 shows as 1.50 KB and 1048576 as 1 MB. Codes 2 and 4 take no value, and 0, 99
    // and -1 give empty text.
    for (auto c : { Case { 3, 404, -1, "HTTP Error (404)" },
                    Case { 3, 0, -1, "HTTP Error (0)" },
                    Case { 1, 0, 1536, "Insufficient disk space (1.50 KB needed)" },
                    Case { 1, 0, 1048576, "Insufficient disk space (1 MB needed)" },
                    Case { 2, 500, 1536, "Can't write to destination" },
                    Case { 4, 302, -1, "Too many redirects" },
                    Case { 0, 404, 1536, "" },
                    Case { 99, 404, 1536, "" },
                    Case { -1, 0, 0, "" } })
    {
        DownloadInfo info;
        info.error = c.error;
        info.httpErrorCode = c.httpErrorCode;
        info.length = c.length;
        EXPECT_EQ (info.getErrorText(), juce::String (c.text)) << c.error;
    }
}

TEST (DownloadState, StatusKeys)
{
    struct Case { int state; const char* key; };
    // Each known state maps to its Status_ key, while 9 and -1 get an empty key.
    for (auto c : { Case { statePaused, "Status_Paused" },
                    Case { stateWaiting, "Status_Waiting" },
                    Case { stateDownloading, "Status_Downloading" },
                    Case { stateFinished, "Status_Finished" },
                    Case { stateFailed, "Status_Failed" },
                    Case { stateScheduled, "Status_Scheduled" },
                    Case { stateQueuePaused, "Status_QueueIsPaused" },
                    Case { stateQueueScheduled, "Status_QueueScheduled" },
                    Case { stateMoving, "Status_Moving" },
                    Case { 9, "" },
                    Case { -1, "" } })
        EXPECT_EQ (DownloadState::getStatusKey (c.state), juce::String (c.key)) << c.state;

    // The codes are stored and compared as numbers.
    EXPECT_EQ ((int) stateQueueScheduled, 7);
    EXPECT_EQ ((int) statePaused, 0);
}

using QueueInfoText = WithEnglish;

TEST_F (QueueInfoText, MainQueueAndDisplayName)
{
    // The main queue has id 1 and the stored name "<main>", which getDisplayName replaces with the
    // translated text. Any other name, even "<MAIN>" in a different case, is shown as it stands.
    const auto main = QueueInfo::createMainQueue();
    EXPECT_EQ (main.id, 1);
    EXPECT_EQ (main.name, juce::String ("<main>"));
    EXPECT_FALSE (main.paused);
    EXPECT_EQ (main.maxDownloadRate, -1);
    EXPECT_TRUE (main.schedule.isEmpty());
    EXPECT_FALSE (main.overrideDownloadLocation);
    EXPECT_TRUE (main.downloadLocation.isEmpty());

    EXPECT_EQ (main.getDisplayName(), juce::String ("Main Download Queue"));

    QueueInfo other;
    other.name = "Nightly";
    EXPECT_EQ (other.getDisplayName(), juce::String ("Nightly"));

    other.name = "<MAIN>";
    EXPECT_EQ (other.getDisplayName(), juce::String ("<MAIN>"));
}
