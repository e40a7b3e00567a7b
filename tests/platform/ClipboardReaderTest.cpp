/*
 * Checks that with DISPLAY unset the desktop clipboard reader still answers, with an empty text
 * rather than no value, and puts DISPLAY back if it had been set.
 */
#include "platform/ClipboardReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST (ClipboardReader, EmptyAtOnceWithoutADisplay)
{
    const char* old = std::getenv ("DISPLAY");
    const std::string saved = old != nullptr ? old : "";
    ::unsetenv ("DISPLAY");

    auto reader = ClipboardReader::createForDesktop();
    const auto text = reader->latestText();
    ASSERT_TRUE (text.has_value());
    EXPECT_TRUE (text->isEmpty());

    if (old != nullptr)
        ::setenv ("DISPLAY", saved.c_str(), 1);
}
