#pragma once

#include <juce_core/juce_core.h>

namespace qortest
{

/** Makes a test run fail on any JUCE assertion. The build keeps jassert on
    in optimised builds (JUCE_LOG_ASSERTIONS), which sends each failure as a
    line through juce::Logger; the test loggers hand their lines here.

    Call watchAssertions() after InitGoogleTest and pass RUN_ALL_TESTS()'s
    result through finishRun(). Failures after that (the leak detector runs
    when static objects go) end the process with status 1. */
void watchAssertions();
int finishRun (int testResult);

/** Called with every line a test logger receives. Any thread. */
void noteLoggedLine (const juce::String& line);

/** While one exists, assertions are counted here instead of failing the run:
    for the test that proves they fire. */
class ExpectedAssertions
{
public:
    ExpectedAssertions();
    ~ExpectedAssertions();

    int count() const;

    JUCE_DECLARE_NON_COPYABLE (ExpectedAssertions)
};

} // namespace qortest
