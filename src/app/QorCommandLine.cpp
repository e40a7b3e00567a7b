/*
 * Reads the arguments after the program name into a single action and supplies the usage text.
 * parse looks only at its argument, so main can answer --help, --version or a bad option before
 * any window or lock exists.
 */
#include "app/QorCommandLine.h"

QorCommandLine::Parsed QorCommandLine::parse (const juce::StringArray& arguments)
{
    Parsed parsed;

    // The installer's own call; the application quits on it at once.
    if (arguments.isEmpty() || arguments[0].startsWith ("/install"))
        return parsed;

    bool help = false, version = false;

    // Every argument is scanned. An unknown option returns usageError at once, even after --help.
    // A lone "-" and words without a dash are not options and are passed over.
    for (auto& a : arguments)
    {
        if (a == "--help")
            help = true;
        else if (a == "--version")
            version = true;
        else if (a.startsWithChar ('-') && a.length() > 1)
            return { Action::usageError, a };
    }

    // --help outranks --version, so "--version --help" gives showHelp. With neither present, the
    // result is run.
    parsed.action = help ? Action::showHelp : version ? Action::showVersion : Action::run;
    return parsed;
}

juce::String QorCommandLine::getUsage()
{
    return "Usage: qor [--help | --version]\n"
           "\n"
           "Zorvo Download Manager: downloads files over several connections into\n"
           "queues with speed limits and schedules. Started without options it opens\n"
           "its window, which needs a graphical (X11) display; when it runs already,\n"
           "the running one shows its window instead.\n"
           "\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n";
}
