#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A list of texts with ids, one row selected at a time; it is its own
    model. Message thread only. */
class SimpleListBox  : public juce::ListBox,
                       public juce::ListBoxModel
{
public:
    struct Item
    {
        juce::String text;
        int id = 0;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void selectedRowsChanged (SimpleListBox&) = 0;
    };

    SimpleListBox();

    /** The item of the first selected row, or null. */
    const Item* getSelectedItem() const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    std::vector<Item> items;
    /** Told of every change of the selection, in order; not owned. */
    juce::Array<Listener*> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleListBox)
};
