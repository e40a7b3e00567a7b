#include "app/QorApplication.h"
#include "records/LanguageRegistry.h"

namespace
{
    const juce::Colour windowColour (0xff202020);

    class MainWindow  : public juce::DocumentWindow
    {
    public:
        MainWindow()
            : DocumentWindow ("qor", windowColour, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setResizable (true, true);
            centreWithSize (400, 600);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }
    };
}

void QorApplication::initialise (const juce::String&)
{
    juce::Logger::setCurrentLogger (&logger);
    juce::Logger::writeToLog ("Starting Zorvo Download Manager!");

    juce::Logger::writeToLog ("Setting up languages");
    LanguageRegistry::getInstance().registerLanguages();

    mainWindow = std::make_unique<MainWindow>();
}

void QorApplication::shutdown()
{
    mainWindow = nullptr;
    LanguageRegistry::deleteInstance();
    juce::Logger::setCurrentLogger (nullptr);
}

void QorApplication::systemRequestedQuit()
{
    quit();
}
