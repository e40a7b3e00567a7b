/*
 * Checks where getAppDataFolder and getConfigHome point for each XDG_CONFIG_HOME setting, under a
 * temporary home from TempHomeTest.
 */
#include "platform/AppDataFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using AppDataFolderTest = qortest::TempHomeTest;

// Unset, empty and relative values all fall back to home/.config/qor; only "/srv/config" gives
// "/srv/config/qor". getConfigHome is that folder's parent.
TEST_F (AppDataFolderTest, FollowsAnAbsoluteXdgConfigHomeOnly)
{
    const auto home = temp.getHome();

    struct Case { const char* xdg; juce::File expected; };
    for (auto c : { Case { nullptr,            home.getChildFile (".config/qor") },
                    Case { "",                 home.getChildFile (".config/qor") },
                    Case { "relative/config",  home.getChildFile (".config/qor") },
                    Case { "/srv/config",      juce::File ("/srv/config/qor") } })
    {
        if (c.xdg == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", c.xdg, 1);

        // The streamed text names the failing case, with "(unset)" for the null one.
        EXPECT_EQ (getAppDataFolder(), c.expected) << (c.xdg == nullptr ? "(unset)" : c.xdg);
        EXPECT_EQ (getConfigHome(), c.expected.getParentDirectory());
    }
}
