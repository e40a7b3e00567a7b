/*
 * Checks that QorCommandLine::parse turns each argument list into one action and names the option
 * it rejects. Every case runs through parse, and its arguments joined by spaces label any failed
 * expectation.
 */
#include "app/QorCommandLine.h"

#include <gtest/gtest.h>

TEST (QorCommandLine, ActionsForArguments)
{
    using Action = QorCommandLine::Action;
    // The unknown field is the text parse must report in unknownOption, and "" when no option is
    // rejected.
    struct Case { juce::StringArray arguments; Action action; const char* unknown; };

    // Per the table, option names match case-sensitively with no short forms, so "-h" and "--HELP"
    // are usage errors. "--version" followed by "--help" ends in showHelp, and any unrecognised
    // option after "--help" turns the whole call into a usage error.
    for (auto& c : { Case { {},                                  Action::run,         "" },
                     Case { { "--help" },                        Action::showHelp,    "" },
                     Case { { "--version" },                     Action::showVersion, "" },
                     Case { { "--version", "--help" },           Action::showHelp,    "" },
                     Case { { "--help", "--bogus" },             Action::usageError,  "--bogus" },
                     Case { { "-h" },                            Action::usageError,  "-h" },
                     Case { { "--HELP" },                        Action::usageError,  "--HELP" },
                     // Not options: left to the application, which ignores them.
                     Case { { "https://example.com/f.zip" },     Action::run,         "" },
                     Case { { "-" },                             Action::run,         "" },
                     // The installer's call quits in the application, whatever follows.
                     Case { { "/install", "--bogus" },           Action::run,         "" },
                     Case { { "/installer" },                    Action::run,         "" },
                     Case { { "x", "/install" },                 Action::run,         "" } })
    {
        const auto parsed = QorCommandLine::parse (c.arguments);
        // For the empty list this label is "", which still leaves a failure traceable to its case.
        const auto what = c.arguments.joinIntoString (" ");
        EXPECT_EQ (parsed.action, c.action) << what;
        EXPECT_EQ (parsed.unknownOption, juce::String (c.unknown)) << what;
    }
}
