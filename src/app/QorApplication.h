#pragma once

#include "app/DarkLookAndFeel.h"
#include "app/QORWindow.h"
#include "forms/QorLogger.h"
#include "records/AppVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SingleInstance;
class QuitSignals;

/** The application object: builds every process-wide object in a fixed
    order before the message loop turns and tears them down in a fixed order
    after it has ended. One instance per user: a second start raises the
    first one's window and quits. */
class QorApplication  : public juce::JUCEApplication
{
public:
    QorApplication();
    ~QorApplication() override;

    static constexpr int version = qor::applicationVersion;

    const juce::String getApplicationName() override       { return "qor"; }
    const juce::String getApplicationVersion() override    { return juce::String (qor::applicationVersion); }

    // Our own per-user lock replaces JUCE's, which on Linux never tells the
    // running instance and is shared by every user.
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override;

    QORWindow* getMainWindow() const noexcept              { return mainWindow.get(); }

private:
    bool startDatabase();
    void fail (const juce::String& message);

    DarkLookAndFeel lookAndFeel;
    QorLogger logger;
    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<QORWindow> mainWindow;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (QorApplication)
};
