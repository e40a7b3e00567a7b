#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace qortest
{

/** Success when the program is on PATH; otherwise a failure naming it and
    the Debian package that brings it. scripts/setup.sh installs every tool
    the tests run, so a missing one fails a test, it never skips one. */
::testing::AssertionResult installed (const juce::String& program, const juce::String& package);

} // namespace qortest
