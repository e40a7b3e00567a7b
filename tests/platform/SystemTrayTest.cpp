/*
 * Checks that isSystemTrayAvailable returns false when DISPLAY is unset, names a display that
 * nobody serves (":987"), or is empty, then puts the caller's DISPLAY back as it was.
 */
#include "platform/SystemTray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

TEST (SystemTray, NoDisplayMeansNoTray)
{
    // Holds DISPLAY's value, if it had one, so that it can be restored after the loop.
    std::optional<std::string> previous;
    if (const char* d = std::getenv ("DISPLAY"))
        previous = d;

    for (auto display : { (const char*) nullptr, ":987", "" })
    {
        if (display == nullptr)
            ::unsetenv ("DISPLAY");
        else
            ::setenv ("DISPLAY", display, 1);

        EXPECT_FALSE (isSystemTrayAvailable()) << (display == nullptr ? "(unset)" : display);
    }

    if (previous)
        ::setenv ("DISPLAY", previous->c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
}
