#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QorLogger;

/** The lines of the log, read from the logger whenever a row is painted;
    it keeps no copy. It is its own model. Message thread only. */
class LogViewerList  : public juce::ListBox,
                       public juce::ListBoxModel
{
public:
    LogViewerList();

    /** Not owned; null shows no rows. */
    void setLogger (QorLogger*);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

private:
    QorLogger* logger = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogViewerList)
};
