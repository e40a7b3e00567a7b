/*
 * These tests cover the download list view and its row component, using the shared view fixture.
 * On the row they check layout with and without a progress bar, the text shown for known, unknown
 * and zero lengths, and the selection fill. On the list they check the row count and height, one
 * listener call per selection, and the search filter. stateOf builds single-chunk states with a
 * fixed destination. SelectionRecorder counts how often the list reports a selection change.
 */
#include "views/DownloadList.h"
#include "views/DownloadListItem.h"
#include "ViewTestFixture.h"

namespace
{
    using DownloadListTest = qortest::ViewTestFixture;

    // Puts all done bytes in one chunk, so length 1000 with done 250 is a quarter complete; speed
    // defaults to 0.
    DownloadState stateOf (int state, juce::int64 length, juce::int64 done, double speed = 0)
    {
        DownloadState s;
        s.state = state;
        s.speed = speed;
        s.info.destination = "/home/u/movie.zip";
        s.info.length = length;
        s.info.chunks = { done };
        return s;
    }

    struct SelectionRecorder  : DownloadList::Listener
    {
        // Counts calls so the test can check that one selectRow reports exactly once.
        void downloadListSelectionChanged (DownloadList*) override  { ++calls; }
        int calls = 0;
    };
}

TEST_F (DownloadListTest, ItemLayoutWithAndWithoutTheBar)
{
    DownloadListItem item;
    item.setSize (400, 60);

    struct Case { DownloadState s; bool bar; int titleY; };
    // Only a known length while downloading shows the bar, and that lifts the text from y 12 to y
    // 8; an unknown length (-1) or a finished state hides it.
    for (auto& c : { Case { stateOf (stateDownloading, 1000, 250, 100), true, 8 },
                     Case { stateOf (stateDownloading, -1, 250, 100), false, 12 },
                     Case { stateOf (stateFinished, 1000, 1000), false, 12 } })
    {
        item.update (c.s, false);
        EXPECT_EQ (item.isBarShown(), c.bar);
        // Title runs from x 48 to 300 and status from 300 to 390, leaving a 10 pixel right margin
        // in the 400 wide row; detail spans both, 19 pixels below the title's top.
        EXPECT_EQ (item.getTitle().getBounds().toString(), juce::Rectangle<int> (48, c.titleY, 252, 19).toString());
        EXPECT_EQ (item.getStatus().getBounds().toString(), juce::Rectangle<int> (300, c.titleY, 90, 19).toString());
        EXPECT_EQ (item.getDetail().getBounds().toString(), juce::Rectangle<int> (48, c.titleY + 19, 342, 15).toString());
        if (c.bar)
        {
            // The bar sits 3 pixels under the detail line: 8 + 19 + 15 = 42, then 45.
            EXPECT_EQ (item.getBar().getBounds().toString(), juce::String ("48 45 342 10"));
        }
    }
}

// The bar draws the value it is given when its row is updated: a shown bar,
// also in a row past the end that is never updated, polls nothing.
TEST_F (DownloadListTest, ShownBarRunsNoTimer)
{
    DownloadListItem item;
    item.setSize (400, 60);
    // The bar's timer is a private base: only a C-style cast reaches it.
    const auto& timer = (const juce::Timer&) static_cast<const ProgressWithoutAnimation&> (item.getBar());

    // A freshly built item already shows its bar before any update.
    ASSERT_TRUE (item.isBarShown());
    EXPECT_FALSE (timer.isTimerRunning());

    // Going through finished and back to downloading re-shows the bar, yet its timer must stay
    // stopped.
    item.update (stateOf (stateFinished, 1000, 1000), false);
    item.update (stateOf (stateDownloading, 1000, 250, 100), false);
    ASSERT_TRUE (item.isBarShown());
    EXPECT_FALSE (timer.isTimerRunning());
}

// A known length of 0 gave 0/0: "(nan%)" and a bar of nothing.
TEST_F (DownloadListTest, ZeroLengthCountsAsUnknown)
{
    DownloadListItem item;
    item.setSize (400, 60);
    // Length 0 counts as unknown, so the detail shows only the bytes done and no bar is shown.
    item.update (stateOf (stateDownloading, 0, 0, 50), false);
    EXPECT_EQ (item.getDetail().text, juce::String ("0 B"));
    EXPECT_FALSE (item.isBarShown());

    // 2048 bytes reads "2 KB", so sizes step by 1024.
    item.update (stateOf (stateDownloading, 0, 2048, 50), false);
    EXPECT_EQ (item.getDetail().text, juce::String ("2 KB"));
    EXPECT_EQ (item.getStatus().text, juce::String ("50 B/s"));
}

TEST_F (DownloadListTest, ItemPaintsSelectionAndBar)
{
    DownloadListItem item;
    item.setSize (400, 60);
    item.update (stateOf (statePaused, 1000, 500), true);

    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        item.paintEntireComponent (g, true);
    }
    // The selection is a translucent fill: the black under it shows through the 0x46 alpha.
    EXPECT_EQ (image.getPixelAt (200, 4), juce::Colours::black.overlaidWith (juce::Colour (0x460078d1)));
    // 500 of 1000 gives the percentage with two decimals.
    EXPECT_EQ (item.getDetail().text, juce::String ("500 B / 1000 B (50.00%)"));
    EXPECT_EQ (item.getStatus().text, juce::String ("Paused"));
}

TEST_F (DownloadListTest, RowsAreItemsAndSelectionIsReported)
{
    add ("a.pdf");
    add ("b.bin", finished);
    DownloadList list (*manager);
    SelectionRecorder recorder;
    list.addListener (&recorder);
    list.setSize (500, 300);
    list.refresh();

    EXPECT_EQ (list.getNumRows(), 2);
    // Rows are 60 pixels high, the same size the item tests use.
    EXPECT_EQ (list.getRowHeight(), 60);
    auto* item = dynamic_cast<DownloadListItem*> (list.getComponentForRowNumber (1));
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getTitle().text, juce::String ("b.bin"));
    EXPECT_EQ (item->getStatus().text, juce::String ("Finished"));

    list.selectRow (1, true, true);
    EXPECT_EQ (recorder.calls, 1);
    EXPECT_EQ (list.getSelectedDownloads().front().info.destination, downloads().getChildFile ("b.bin").getFullPathName());

    // The filter is case-sensitive: "a." keeps a.pdf, while "A." keeps nothing.
    list.setSearchText ("a.");
    EXPECT_EQ (list.getNumRows(), 1);
    list.setSearchText ("A.");
    EXPECT_EQ (list.getNumRows(), 0);
}
