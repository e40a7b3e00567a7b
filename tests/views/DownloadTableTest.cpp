#include "views/DownloadTable.h"
#include "ViewTestFixture.h"

namespace
{
    using DownloadTableTest = qortest::ViewTestFixture;

    juce::Image paintCell (DownloadTable& table, int row, int column, int width)
    {
        juce::Image image (juce::Image::ARGB, width, 22, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        table.paintCell (g, row, column, width, 22, false);
        return image;
    }

    int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return count;
    }
}

TEST_F (DownloadTableTest, ColumnsAndStoredWidths)
{
    {
        DownloadTable table (*manager);
        auto& header = table.getHeader();
        EXPECT_EQ (header.getNumColumns (true), 8);
        juce::StringArray columns;
        for (int i = 0; i < 8; ++i)
        {
            const int id = header.getColumnIdOfIndex (i, true);
            columns.add (juce::String (id) + " " + header.getColumnName (id) + " " + juce::String (header.getColumnWidth (id)));
        }
        EXPECT_EQ (columns.joinIntoString (", "), juce::String ("1 Filename 350, 7 Status 100, 2 Size 50, 4 Downloaded 100, "
                                                                "8 Progress 65, 3 Speed 70, 5 ETA 50, 9 Resume 65"));
        EXPECT_EQ (getSetting ("table_column_widths"), juce::String());

        // One resize writes all ten tokens.
        header.setColumnWidth (9, 80);
        qortest::runMessagesUntil ([] { return getSetting ("table_column_widths").isNotEmpty(); });
        EXPECT_EQ (getSetting ("table_column_widths"), juce::String ("-1,350,50,70,100,50,-1,100,65,80"));
    }

    // A new table reads the widths back.
    DownloadTable again (*manager);
    EXPECT_EQ (again.getHeader().getColumnWidth (9), 80);

    setSetting ("table_column_widths", "-1,200");
    DownloadTable partial (*manager);
    EXPECT_EQ (partial.getHeader().getColumnWidth (1), 200);
    EXPECT_EQ (partial.getHeader().getColumnWidth (7), 100);
}

TEST_F (DownloadTableTest, PaintsSelectionSeparatorAndIcons)
{
    add ("report.pdf");
    auto done = add ("fresh.bin");
    juce::ignoreUnused (done);
    DownloadTable table (*manager);
    table.refresh();

    // The selected row's background is the selection colour over the table.
    juce::Image row (juce::Image::ARGB, 100, 22, true);
    {
        juce::Graphics g (row);
        g.fillAll (juce::Colours::black);
        table.paintRowBackground (g, 0, 100, 22, true);
    }
    EXPECT_EQ (row.getPixelAt (50, 10), juce::Colours::black.overlaidWith (juce::Colour (0x460078d1)));

    // A separator in the list's background colour at the cell's right edge.
    const auto separator = table.getLookAndFeel().findColour (juce::ListBox::backgroundColourId);
    const auto status = paintCell (table, 0, 7, 100);
    EXPECT_EQ (status.getPixelAt (99, 5), separator.withAlpha (1.0f));
    EXPECT_GT (lightPixels (status, { 2, 0, 90, 22 }), 0);   // "Waiting"

    // The file name column has the icon in its left square.
    const auto name = paintCell (table, 0, 1, 200);
    EXPECT_GT (lightPixels (name, { 22, 0, 170, 22 }), 0);

    // Resume column: nothing while the link still needs a probe; a tick or
    // a cross once known.
    manager->removeAllDownloads();
    manager->runCycle();
    auto probe = DownloadInfo::createForUrl ("http://127.0.0.1:1/x", downloads().getChildFile ("x").getFullPathName(), 1);
    manager->addDownload (probe);
    add ("resumable.bin");
    table.refresh();
    const auto empty = paintCell (table, 0, 9, 65);
    const auto tick = paintCell (table, 1, 9, 65);
    EXPECT_EQ (lightPixels (empty, { 0, 0, 63, 22 }), 0);
    const auto centre = tick.getPixelAt (32, 11);
    EXPECT_GT (centre.getGreen(), centre.getRed()) << centre.toString();   // the green tick disc (or its white tick)

    // A row past the end paints as an empty download without failing.
    paintCell (table, 7, 1, 100);
}

TEST_F (DownloadTableTest, SelectionAndRowCount)
{
    add ("a.bin");
    add ("b.bin");
    DownloadTable table (*manager);
    table.refresh();
    EXPECT_EQ (table.getNumRows(), 2);
    EXPECT_EQ (DownloadTable::getStatusText (table.getRowState (0)), juce::String ("Waiting"));

    table.selectRow (0, true, true);
    table.selectRow (1, true, false);
    EXPECT_EQ (table.getSelectedDownloads().size(), 2u);
    table.backgroundClicked ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &table, &table, {}, {}, {}, 1, false });
    EXPECT_TRUE (table.getSelectedRows().isEmpty());
}
