#pragma once

#include "app/QorLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the main window for the program's lifetime. */
class QorApplication  : public juce::JUCEApplication
{
public:
    QorApplication() = default;

    const juce::String getApplicationName() override       { return "qor"; }
    const juce::String getApplicationVersion() override    { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    QorLogger logger;
    std::unique_ptr<juce::DocumentWindow> mainWindow;
};
