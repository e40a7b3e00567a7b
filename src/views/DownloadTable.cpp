/*
 * Adapts juce::TableListBox to BaseDownloadList, acting as its own model. It has eight columns,
 * whose widths come from the table_column_widths setting and are written back there. Cells are
 * painted directly from the filtered rows. The filename column draws a cached file-type icon
 * before the name, the resume column a tick or cross, and the other columns
 * DownloadRowText::tableCell text. Clicks, double-clicks, Delete and background clicks go to the
 * shared commands, and the table refreshes when shown because the timer skips hidden views.
 */
#include "views/DownloadTable.h"
#include "views/FileTypeIcons.h"
#include "records/DownloadRowText.h"
#include "records/DownloadTableColumnWidths.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"

#include <QorResources.h>

namespace
{
    using R = DownloadRowText;

    struct ColumnSpec { int id; const char* key; int width; };

    // Default widths, used when the stored string gives none for a column.
    constexpr ColumnSpec columns[] {
        { R::filenameColumn, "DownloadList_Filename", 350 },
        { R::statusColumn, "DownloadList_Status", 100 },
        { R::sizeColumn, "DownloadList_Size", 50 },
        { R::downloadedColumn, "DownloadList_Downloaded", 100 },
        { R::progressColumn, "DownloadList_Progress", 65 },
        { R::speedColumn, "DownloadList_Speed", 70 },
        { R::etaColumn, "DownloadList_ETA", 50 },
        { R::resumeColumn, "DownloadList_Resume", 65 }
    };
}

DownloadTable::DownloadTable (Manager& m, DialogOpeners o)
    : juce::TableListBox ({}, nullptr),
      BaseDownloadList (m, std::move (o)),
      tick (juce::Drawable::createFromImageData (QorResources::tick_svg, (size_t) QorResources::tick_svgSize)),
      cross (juce::Drawable::createFromImageData (QorResources::cross_svg, (size_t) QorResources::cross_svgSize))
{
    DownloadTableColumnWidths stored;
    stored.fromString (getSetting ("table_column_widths"));

    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    for (auto& c : columns)
        getHeader().addColumn (qor::translate (c.key), c.id, stored.getWidth (c.id, c.width), 50, -1, columnFlags);

    setModel (this);
    setMultipleSelectionEnabled (true);
}

DownloadTable::~DownloadTable() = default;

juce::String DownloadTable::getStatusText (const DownloadState& s)
{
    return R::statusText (s);
}

int DownloadTable::getNumRows()
{
    return getNumFilteredRows();
}

void DownloadTable::paintRowBackground (juce::Graphics& g, int, int width, int height, bool isSelected)
{
    if (isSelected)
    {
        g.setColour (juce::Colour (0x460078d1));
        g.fillRect (0, 0, width, height);
    }
}

juce::Drawable& DownloadTable::iconFor (const juce::String& extension)
{
    // One drawable per extension, made on first use and kept for the table's life.
    auto& icon = iconCache[extension];
    if (icon == nullptr)
        icon = FileTypeIcons::getInstance().getIcon (extension);
    return *icon;
}

void DownloadTable::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // Past the end a cell paints a default paused state instead of reading a null pointer.
    static const DownloadState empty = [] { DownloadState s; s.state = statePaused; return s; }();
    const auto* found = findRowState (row);
    const auto& s = found != nullptr ? *found : empty;

    g.setColour (getLookAndFeel().findColour (juce::ListBox::textColourId));
    const int rowH = getRowHeight();

    if (columnId == R::filenameColumn)
    {
        // The icon is a square rowH - 4 on a side at (2, 2), and the name starts at x rowH so it
        // clears the icon. With rowH 22 that is an 18-pixel icon and text from x 22.
        const int h = juce::jmax (rowH - 4, 0);
        iconFor (R::extension (s.info.destination))
            .drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, (float) h, (float) h), juce::RectanglePlacement::centred, 1.0f);
        g.drawText (R::fileName (s.info.destination), rowH, 0, width - rowH - 4, height,
                    juce::Justification::centredLeft, true);
    }
    else if (columnId == R::resumeColumn)
    {
        // No tick or cross while the download still needs its info, and none if the image failed
        // to load.
        if (! s.info.needsInfo)
            if (auto* icon = s.info.canResume ? tick.get() : cross.get())
                icon->drawWithin (g, juce::Rectangle<float> (3.0f, 3.0f, (float) juce::jmax (width - 6, 0),
                                                             (float) juce::jmax (rowH - 6, 0)),
                                  juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.drawText (R::tableCell (s, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    }

    g.setColour (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
    // A 1-pixel line in the background colour at the right edge separates neighbouring cells.
    g.fillRect (width - 1, 0, 1, height);
}

void DownloadTable::cellClicked (int, int, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

void DownloadTable::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    openRow (row);
}

void DownloadTable::deleteKeyPressed (int)
{
    removeSelectedRows();
}

void DownloadTable::backgroundClicked (const juce::MouseEvent&)
{
    clearSelection();
}

void DownloadTable::tableColumnsResized (juce::TableHeaderComponent* resizedHeader)
{
    juce::TableListBox::tableColumnsResized (resizedHeader);

    DownloadTableColumnWidths widths;
    // Only ids the header holds, and only with a positive width, are stored.
    for (int id = 1; id <= 9; ++id)
        if (getHeader().getIndexOfColumnId (id, false) >= 0)
            if (const int w = getHeader().getColumnWidth (id); w > 0)
                widths.setWidth (id, w);

    const auto text = widths.toString();
    // The setting is written only when the text differs, so a resize that ends on the same widths
    // stores nothing.
    if (text != getSetting ("table_column_widths"))
        setSetting ("table_column_widths", text);
}

void DownloadTable::updateContent()
{
    juce::TableListBox::updateContent();
    // Cells are painted rather than built from components, so the whole table is repainted to show
    // the new snapshot.
    repaint();
}

juce::SparseSet<int> DownloadTable::getSelectedRows() const
{
    return juce::TableListBox::getSelectedRows();
}

void DownloadTable::selectRow (int row, bool dontScroll, bool deselectOthersFirst)
{
    juce::TableListBox::selectRow (row, dontScroll, deselectOthersFirst);
}

void DownloadTable::deselectRow (int row)
{
    juce::TableListBox::deselectRow (row);
}

void DownloadTable::showRow (int row)
{
    juce::TableListBox::scrollToEnsureRowIsOnscreen (row);
}

void DownloadTable::visibilityChanged()
{
    juce::TableListBox::visibilityChanged();
    // The timer skips hidden views, so the table catches up as soon as it is shown again.
    if (isShowing())
        refresh();
}
