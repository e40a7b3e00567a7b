#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "support/AssertionWatch.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>

namespace
{
    // Bare Xvfb has no window manager; some requests then fail with BadAtom,
    // and Xlib's default handler would end the process.
    int ignoreXError (Display*, XErrorEvent* e)
    {
        std::fprintf (stderr, "X error %d ignored\n", (int) e->error_code);
        return 0;
    }
}

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    qortest::watchAssertions();
    juce::ScopedJuceInitialiser_GUI juce;
    return qortest::finishRun (RUN_ALL_TESTS());
}
