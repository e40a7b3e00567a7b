#include "app/QorApplication.h"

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
    mainWindow = std::make_unique<MainWindow>();
}

void QorApplication::shutdown()
{
    mainWindow = nullptr;
}

void QorApplication::systemRequestedQuit()
{
    quit();
}
