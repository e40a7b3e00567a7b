#pragma once

#include "views/BaseDownloadList.h"

#include <map>

/** The grid view: eight fixed columns in the Manager's order, never sorted.
    Column widths are read from the setting table_column_widths when built
    and written back whenever the user resizes a column. Its own model. */
class DownloadTable  : public juce::TableListBox,
                       public juce::TableListBoxModel,
                       public BaseDownloadList
{
public:
    explicit DownloadTable (Manager&, DialogOpeners = {});
    ~DownloadTable() override;

    static juce::String getStatusText (const DownloadState&);

    // juce::TableListBoxModel (and the list box's own model calls)
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override;

    // juce::TableHeaderComponent::Listener
    void tableColumnsResized (juce::TableHeaderComponent*) override;

    // BaseDownloadList
    void updateContent() override;
    juce::SparseSet<int> getSelectedRows() const override;
    void selectRow (int row, bool dontScroll, bool deselectOthersFirst) override;
    void deselectRow (int row) override;
    void showRow (int row) override;

    void visibilityChanged() override;

private:
    juce::Drawable& iconFor (const juce::String& extension);

    std::map<juce::String, std::unique_ptr<juce::Drawable>> iconCache;
    // Parsed once: parsing per painted cell costs more than a whole row.
    std::unique_ptr<juce::Drawable> tick, cross;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadTable)
};
