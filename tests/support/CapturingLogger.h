#pragma once

#include <juce_core/juce_core.h>

namespace qortest
{

/** Collects every line written through juce::Logger while it is installed.
    Installs itself as the current logger and restores the previous one when it
    goes. Safe to write from several threads. */
class CapturingLogger  : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    juce::StringArray getLines() const;
    bool contains (const juce::String& fragment) const;
    void clear();

    void logMessage (const juce::String& message) override;

private:
    juce::Logger* previous;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (CapturingLogger)
};

} // namespace qortest
