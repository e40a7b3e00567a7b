/*
 * Declares the list view, which is at once the ListBox, the shared download-list logic and the
 * ListBox's model, and lets other objects hear about selection changes.
 */
#pragma once

#include "views/BaseDownloadList.h"

/** The list view: one DownloadListItem per row, 60 pixels high. Its own model. */
class DownloadList  : public juce::ListBox,
                      public BaseDownloadList,
                      public juce::ListBoxModel
{
public:
    // Told of every selection change, whether made by the user or by the refilter after a refresh.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void downloadListSelectionChanged (DownloadList*) = 0;
    };

    explicit DownloadList (Manager&, DialogOpeners = {});
    ~DownloadList() override;

    /** Not checked for duplicates; listeners are never removed. */
    void addListener (Listener*);

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // BaseDownloadList
    void updateContent() override;
    juce::SparseSet<int> getSelectedRows() const override;
    void selectRow (int row, bool dontScroll, bool deselectOthersFirst) override;
    void deselectRow (int row) override;
    void showRow (int row) override;

    void visibilityChanged() override;

private:
    // Raw pointers that are never removed, so each listener must outlive the list.
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadList)
};
