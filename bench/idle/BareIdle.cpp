// A JUCE program with nothing of ours in it: one empty window the size of
// qor's and a tray icon, the window left hidden with --hidden. Built from
// the same JUCE library as qor, it is the floor bench/idle.sh measures qor
// against.
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
    class Tray  : public juce::SystemTrayIconComponent
    {
    public:
        Tray()
        {
            juce::Image icon (juce::Image::ARGB, 32, 32, true);
            juce::Graphics (icon).fillAll (juce::Colours::orange);
            setIconImage (icon, icon);
        }
    };

    class Window  : public juce::DocumentWindow
    {
    public:
        explicit Window (bool hidden)
            : DocumentWindow ("bare", juce::Colour (0xff202020), DocumentWindow::minimiseButton | DocumentWindow::closeButton, true)
        {
            setTitleBarHeight (25);
            centreWithSize (400, 625);
            setResizable (true, false);
            if (! hidden)
                setVisible (true);
        }

        void closeButtonPressed() override     { juce::JUCEApplication::quit(); }
    };

    class BareApp  : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override      { return "bare"; }
        const juce::String getApplicationVersion() override   { return "1"; }
        bool moreThanOneInstanceAllowed() override            { return true; }

        void initialise (const juce::String& commandLine) override
        {
            window = std::make_unique<Window> (commandLine.contains ("--hidden"));
            tray = std::make_unique<Tray>();
        }

        void shutdown() override
        {
            tray = nullptr;
            window = nullptr;
        }

    private:
        std::unique_ptr<Window> window;
        std::unique_ptr<Tray> tray;
    };
}

START_JUCE_APPLICATION (BareApp)
