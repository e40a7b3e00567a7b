// A JUCE program with nothing of ours in it: one empty window the size of
// qor's and a tray icon, the window left hidden with --hidden. Built from
// the same JUCE library as qor, it is the floor bench/idle.sh measures qor
// against. With --ticks it also wakes as often as idle qor must: a JUCE text
// field (the search box; JUCE polls the pointer for it), a thread waiting
// 100 ms at a time (the manager loop) and three 250 ms timers (the main
// component and the two download views), each doing nothing.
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

    struct Loop  : juce::Thread
    {
        Loop() : juce::Thread ("loop")     {}
        void run() override                 { while (! threadShouldExit()) wait (100); }
    };

    struct Tick  : juce::Timer
    {
        void timerCallback() override       {}
    };

    class Ticks  : public juce::Component
    {
    public:
        Ticks()
        {
            addAndMakeVisible (field);
            field.setBounds (5, 60, 390, 32);
            field.setCaretVisible (false);   // as qor's search box, unfocused
            for (auto& t : ticks)
                t.startTimer (250);
            loop.startThread();
        }

        ~Ticks() override                   { loop.stopThread (1000); }

    private:
        juce::TextEditor field;
        Tick ticks[3];
        Loop loop;
    };

    class Window  : public juce::DocumentWindow
    {
    public:
        Window (bool hidden, bool withTicks)
            : DocumentWindow ("bare", juce::Colour (0xff202020), DocumentWindow::minimiseButton | DocumentWindow::closeButton, true)
        {
            setTitleBarHeight (25);
            if (withTicks)
                setContentOwned (new Ticks(), false);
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
            window = std::make_unique<Window> (commandLine.contains ("--hidden"), commandLine.contains ("--ticks"));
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
