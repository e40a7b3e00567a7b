#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "engine/DownloadSpecJob.h"
#include "engine/Manager.h"
#include "records/LanguageRegistry.h"
#include "records/Storage.h"
#include "service/DownloadListener.h"
#include "support/AssertionWatch.h"
#include "views/FileTypeIcons.h"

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
    const int result = RUN_ALL_TESTS();

    // What the program's shutdown releases, in its order: windows built in
    // tests reach the process-wide objects.
    Manager::deleteInstance();
    DownloadListener::deleteInstance();
    Storage::deleteInstance();
    FileTypeIcons::deleteInstance();
    LanguageRegistry::deleteInstance();
    DownloadSpecJob::shutdownPool (10000);
    return qortest::finishRun (result);
}
