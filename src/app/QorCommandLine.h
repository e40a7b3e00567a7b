#pragma once

#include <juce_core/juce_core.h>

/** The options the program answers before anything starts: no display, no
    database, no lock and no running instance are touched for them. Any
    other command line (one that begins with "/install", or arguments that
    are not options) is left to the application. */
struct QorCommandLine
{
    enum class Action
    {
        run,            // start (or hand over to the running instance)
        showHelp,       // usage on stdout, exit 0
        showVersion,    // version on stdout, exit 0
        usageError      // the unknown option and the usage on stderr, exit 2
    };

    struct Parsed
    {
        Action action = Action::run;
        juce::String unknownOption;   // for usageError
    };

    /** The arguments after the program name. An unknown option wins over
        --help, --help over --version. */
    static Parsed parse (const juce::StringArray& arguments);

    static juce::String getUsage();
};
