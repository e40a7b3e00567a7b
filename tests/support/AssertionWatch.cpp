#include "support/AssertionWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qortest
{

namespace
{
    std::atomic<int> unexpected { 0 }, expected { 0 }, expecting { 0 };
    std::atomic<bool> runFinished { false };

    bool isAssertion (const juce::String& line)
    {
        return line.startsWith ("JUCE Assertion failure in ");
    }

    /** The logger in place while no test installs its own: prints what it
        is given, as JUCE does with no logger, and watches for assertions.
        A function-local static made before any leak counter, so it is still
        there when those report at exit. */
    class FallbackLogger  : public juce::Logger
    {
    public:
        ~FallbackLogger() override
        {
            if (juce::Logger::getCurrentLogger() == this)
                juce::Logger::setCurrentLogger (nullptr);
        }

        void logMessage (const juce::String& message) override
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            noteLoggedLine (message);
        }
    };

    FallbackLogger& fallbackLogger()
    {
        static FallbackLogger logger;
        return logger;
    }

    /** Names each test in which an assertion fired. */
    class Listener  : public ::testing::EmptyTestEventListener
    {
        void OnTestStart (const ::testing::TestInfo&) override    { atStart = unexpected.load(); }

        void OnTestEnd (const ::testing::TestInfo& info) override
        {
            if (const int n = unexpected.load() - atStart; n > 0)
                std::fprintf (stderr, "[ ASSERTS  ] %s.%s: %d JUCE assertion(s) failed\n",
                              info.test_suite_name(), info.name(), n);
        }

        int atStart = 0;
    };
}

void noteLoggedLine (const juce::String& line)
{
    if (! isAssertion (line))
        return;

    if (expecting.load() > 0)
    {
        ++expected;
        return;
    }

    ++unexpected;

    if (runFinished.load())
    {
        // Too late for a test to fail: a leaked object (or a failure while
        // static objects go) still fails the run.
        std::fprintf (stderr, "%s after the tests ended (a leaked object?)\n", line.toRawUTF8());
        std::fflush (stderr);
        std::_Exit (1);
    }
}

void watchAssertions()
{
    juce::Logger::setCurrentLogger (&fallbackLogger());
    ::testing::UnitTest::GetInstance()->listeners().Append (new Listener());
}

int finishRun (int testResult)
{
    runFinished = true;

    if (const int n = unexpected.load(); n > 0)
    {
        std::fprintf (stderr, "%d JUCE assertion(s) failed during the run (see [ ASSERTS  ] above)\n", n);
        return 1;
    }
    return testResult;
}

ExpectedAssertions::ExpectedAssertions()
{
    ++expecting;
    expected = 0;
}

ExpectedAssertions::~ExpectedAssertions()
{
    --expecting;
}

int ExpectedAssertions::count() const
{
    return expected.load();
}

} // namespace qortest
