// qor_drag_source: a small window titled "Drag source" whose whole area,
// when dragged, starts an external text drag of the text given as the only
// argument (as a browser drags selected links). Prints "dragging" when the
// drag starts and "ended" when it is over. Test-only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    void say (const char* line)
    {
        std::printf ("%s\n", line);
        std::fflush (stdout);
    }

    class DragSource  : public juce::Component
    {
    public:
        explicit DragSource (const juce::String& textToDrag) : text (textToDrag)
        {
            setSize (200, 100);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgreen);
        }

        void mouseDown (const juce::MouseEvent&) override
        {
            started = false;
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (started || e.getDistanceFromDragStart() < 5)
                return;

            started = true;
            say ("dragging");
            juce::DragAndDropContainer::performExternalDragDropOfText (text, this, [] { say ("ended"); });
        }

    private:
        juce::String text;
        bool started = false;
    };
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: qor_drag_source TEXT\n");
        return 2;
    }

    XInitThreads();
    XSetErrorHandler (ignoreXError);
    std::signal (SIGPIPE, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }

    DragSource source (juce::String::fromUTF8 (argv[1]));
    source.setName ("Drag source");
    source.setTopLeftPosition (20, 20);
    source.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    source.setVisible (true);
    say ("shown");
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
