/*
 * Draws each log line straight from the logger by row, with no cached text. It reports as many
 * rows as the logger holds, and shows nothing while no logger is set.
 */
#include "dialogs/LogViewerList.h"
#include "forms/QorLogger.h"

LogViewerList::LogViewerList()
{
    // Set here, not in the base's constructor: both bases exist by now.
    setModel (this);
}

void LogViewerList::setLogger (QorLogger* newLogger)
{
    logger = newLogger;
}

int LogViewerList::getNumRows()
{
    return logger != nullptr ? logger->getNumLines() : 0;
}

void LogViewerList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (logger == nullptr)
        return;

    g.setColour (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (14.0f);
    g.drawText (logger->getLine (row), 5, 0, width, height, juce::Justification::centredLeft, true);
}
