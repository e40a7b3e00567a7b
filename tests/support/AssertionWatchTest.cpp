/*
 * Checks that jassert fires in this build and is counted while an ExpectedAssertions exists. Also
 * checks that an object leaked by a passing test still makes the process exit with status 1.
 */
#include "support/AssertionWatch.h"

#include <gtest/gtest.h>

namespace
{
    struct Leaky
    {
        int value = 0;
        JUCE_LEAK_DETECTOR (Leaky)
    };
}

TEST (AssertionWatch, JassertFiresInTheTestedBuild)
{
    qortest::ExpectedAssertions expected;
    // nextInt (1) is always 0, so two is 2, but that is known only at run time and the assertion
    // must fail.
    const int two = juce::Random().nextInt (1) + 2;
    jassert (two == 3);
    EXPECT_EQ (expected.count(), 1);
}

// Run only by the test below, in a process of its own.
TEST (AssertionWatch, DISABLED_LeaksAnObject)
{
    auto* leaked = new Leaky();
    EXPECT_EQ (leaked->value, 0);
}

TEST (AssertionWatch, ALeakedObjectFailsTheRun)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    // Runs this same binary as a child, with only the disabled leaking test. Its leak report comes
    // after that test has passed.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=AssertionWatch.DISABLED_LeaksAnObject" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (30000));

    EXPECT_EQ (child.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE (output.contains ("after the tests ended")) << output;
}
