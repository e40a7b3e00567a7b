#include "app/QorApplication.h"
#include "app/SystemNotification.h"
#include "engine/Manager.h"
#include "engine/UpdateCheck.h"
#include "platform/AppDataFolder.h"
#include "platform/DisplayLoss.h"
#include "platform/GraphicalDisplay.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/SystemTray.h"
#include "records/LanguageRegistry.h"
#include "records/Storage.h"
#include "views/FileTypeIcons.h"
#include "service/DownloadListener.h"

#include <iostream>
#include <utility>

#include <sys/stat.h>

QorApplication::QorApplication() = default;
QorApplication::~QorApplication() = default;

void QorApplication::initialise (const juce::String& commandLine)
{
    if (commandLine.startsWith ("/install"))
    {
        quit();
        return;
    }

    // Losing the display (a logout, the server's crash) ends the program as
    // a quit does for the downloads: each stops and its progress is stored.
    // The handler is in place before the toolkit opens its display. The
    // toolkit puts in handlers of its own there, for a stand-alone program
    // only: its one for a lost display returns, and Xlib then calls exit(1)
    // in the middle of the start. It opens its display as a plug-in would,
    // so ours stays; Desktop then finds the displays as for the program.
    DisplayLoss::install ([] { Manager::shutDownInstance(); });
    {
        const auto create = std::exchange (juce::JUCEApplicationBase::createInstance, nullptr);
        juce::Desktop::canUseSemiTransparentWindows();
        juce::JUCEApplicationBase::createInstance = create;
    }
    juce::Desktop::getInstance();

    // main proved the display with a connection of its own; the server may
    // have ended since (a session closing while the programs it starts at
    // login come up). Refused as main refuses, before anything starts: the
    // first window would crash.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getNoDisplayMessage (describeUnansweringDisplay());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // The folder holds the user's list and key: private from the start.
    ::mkdir (getConfigHome().getFullPathName().toRawUTF8(), 0700);
    ::mkdir (getAppDataFolder().getFullPathName().toRawUTF8(), 0700);

    juce::Logger::setCurrentLogger (&logger);

    singleInstance = std::make_unique<SingleInstance> (getAppDataFolder(), [this] { anotherInstanceStarted ({}); });
    const auto outcome = singleInstance->start();
    if (outcome == SingleInstance::Outcome::anotherRunning)
    {
        // The running instance shows its window; this one has nothing to do.
        singleInstance = nullptr;
        setApplicationReturnValue (0);
        quit();
        return;
    }

    juce::Logger::writeToLog ("Starting Zorvo Download Manager!");

    juce::Logger::writeToLog ("Setting look and feel");
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    juce::Logger::writeToLog ("Setting up languages");
    LanguageRegistry::getInstance().registerLanguages();

    // Without the lock nothing would keep a second copy from running beside
    // this one on the same list. Said only now, so the alert has its look
    // and texts.
    if (outcome == SingleInstance::Outcome::failed)
    {
        fail ("Another copy of the program might be running, and this cannot be ruled out: "
              + singleInstance->getFailure());
        return;
    }

    juce::Logger::writeToLog ("Initialising DB");
    if (! startDatabase())
        return;

    // From here on threads run and hold progress: a quit signal must end the
    // program through its shutdown.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    juce::Logger::writeToLog ("Starting download manager");
    auto& manager = Manager::getInstance();
    if (! manager.loadQueues() || ! manager.loadDownloads())
    {
        fail ("The download list could not be read from " + Storage::getInstance().getDatabaseFile().getFullPathName());
        return;
    }
    manager.setUpdateChecker ([] { return fetchUpdateInfo(); });
    manager.start();

    juce::Logger::writeToLog ("Starting extension service");
    DownloadListener::getInstance().start();

    mainWindow = std::make_unique<QORWindow> (getApplicationName(), isSystemTrayAvailable());
    started = true;
}

bool QorApplication::startDatabase()
{
    auto& storage = Storage::getInstance();

    // A database that cannot be opened or brought in step is left as it is;
    // running on would lose the user's list.
    if (const auto result = storage.initialise(); result.failed())
    {
        fail ("The database " + storage.getDatabaseFile().getFullPathName() + " cannot be used: "
              + result.getErrorMessage());
        return false;
    }

    // Running on without the right key would read every stored secret as ""
    // and write that back on the next save. There is a display by now, so a
    // locked keyring may show its password prompt.
    if (const auto result = storage.refreshCredentialKey (true, true); result.failed())
    {
        fail (result.getErrorMessage());
        return false;
    }

    // Only once the start is sure to go on: a refused start changes nothing.
    storage.restrictAccess();
    return true;
}

void QorApplication::fail (const juce::String& message)
{
    juce::Logger::writeToLog ("Unable to start: " + message);

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon,
                                           qor::translate ("App_Title"), message);

    setApplicationReturnValue (1);
    quit();
}

void QorApplication::shutdown()
{
    quitSignals = nullptr;
    SystemNotification::closeAll();
    mainWindow = nullptr;

    Manager::deleteInstance();
    DownloadListener::deleteInstance();
    Storage::deleteInstance();
    FileTypeIcons::deleteInstance();
    LanguageRegistry::deleteInstance();

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    singleInstance = nullptr;
}

void QorApplication::systemRequestedQuit()
{
    quit();
}

void QorApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->showAndRaise();
}
