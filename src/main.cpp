#include "app/QorApplication.h"
#include "app/QorCommandLine.h"
#include "platform/GraphicalDisplay.h"

#include <csignal>
#include <iostream>

namespace
{
    juce::JUCEApplicationBase* createApplication()
    {
        return new QorApplication();
    }
}

int main (int argc, char* argv[])
{
    // Before any thread exists, so every thread inherits it: a log line
    // written after stderr's reader went away must fail with EPIPE, not end
    // the program without its shutdown.
    std::signal (SIGPIPE, SIG_IGN);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto command = QorCommandLine::parse (arguments);

    switch (command.action)
    {
        case QorCommandLine::Action::showHelp:
            std::cout << QorCommandLine::getUsage();
            return 0;

        case QorCommandLine::Action::showVersion:
            std::cout << "qor " << QorApplication::version << "\n";
            return 0;

        case QorCommandLine::Action::usageError:
            std::cerr << "qor: unknown option " << command.unknownOption << "\n\n" << QorCommandLine::getUsage();
            return 2;

        case QorCommandLine::Action::run:
            break;
    }

    // Nothing may be created before this: without a display JUCE would get
    // as far as the first window and crash there, the threads already running.
    // The installer's "/install" call quits at once and needs none.
    if (! arguments[0].startsWith ("/install"))
    {
        juce::String reason;
        if (! canConnectToDisplay (reason))
        {
            std::cerr << getNoDisplayMessage (reason);
            return 1;
        }
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
