#include "app/DownloadUpdate.h"

#include "platform/DesktopOpener.h"
#include "records/LanguageRegistry.h"

DownloadUpdate::DownloadUpdate (const UpdateInfo& i, MessageBox box, UpdateInstaller::Opener o)
    : juce::ThreadWithProgressWindow (qor::translate ("Update_Downloading"), true, true, cancelTimeoutMs,
                                      qor::translate ("Button_Cancel")),
      info (i),
      messageBox (box ? std::move (box) : MessageBox (showMessageBox)),
      opener (o ? std::move (o) : UpdateInstaller::Opener (DesktopOpener::open))
{
}

DownloadUpdate::~DownloadUpdate()
{
    // Before the members run() uses go; run() answers within 100 ms and the
    // installer's download stops within 3 s, so the time-out is never reached.
    stopThread (cancelTimeoutMs);
}

void DownloadUpdate::start()
{
    active = true;
    launchThread (juce::Thread::Priority::normal);
}

void DownloadUpdate::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (icon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton (qor::translate ("Button_OK")),
                                  nullptr);
}

void DownloadUpdate::run()
{
    UpdateInstaller installer (info, opener, [this] { return threadShouldExit(); });
    outcome = installer.run ([this] (double fraction) { setProgress (fraction); });
}

void DownloadUpdate::threadComplete (bool)
{
    active = false;

    switch (outcome.load())
    {
        case UpdateInstaller::Outcome::opened:
            // The installer runs on its own; leave through the normal shutdown
            // so that every download is stopped and saved.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        case UpdateInstaller::Outcome::failed:
            messageBox (juce::MessageBoxIconType::WarningIcon, qor::translate ("Update_Downloading"),
                        qor::translate ("Update_ErrorDownloading"));
            break;

        case UpdateInstaller::Outcome::cancelled:
            break;
    }
}
