/*
 * Checks that with DISPLAY unset the desktop modifier-key state reports none of Ctrl, Shift or Alt
 * held, and restores DISPLAY if it had been set.
 */
#include "platform/ModifierKeyState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST (InterceptKey, NothingIsHeldWithoutADisplay)
{
    const char* old = std::getenv ("DISPLAY");
    const std::string saved = old != nullptr ? old : "";
    ::unsetenv ("DISPLAY");

    auto state = ModifierKeyState::createForDesktop();
    const auto keys = state->getHeldKeys();
    EXPECT_FALSE (keys.ctrl || keys.shift || keys.alt);

    if (old != nullptr)
        ::setenv ("DISPLAY", saved.c_str(), 1);
}
