#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace qortest
{

/** A new empty folder "qor-test-XXXXXX" in parent, made atomically
    (mkdtemp): test processes running side by side never share one. An
    invalid File when it cannot be made. */
juce::File createUniqueFolder (const juce::File& parent);

/** A fresh folder under the system temp folder, deleted with everything in it
    when the object goes. With withOwnHome, HOME and XDG_CONFIG_HOME point into
    it for the object's lifetime, so nothing a test does reaches the real
    user's files. */
class TempFolder
{
public:
    explicit TempFolder (bool withOwnHome = true);
    ~TempFolder();

    const juce::File& getFolder() const noexcept   { return folder; }
    juce::File getHome() const                      { return folder.getChildFile ("home"); }
    juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
    bool ownsHome;
    juce::String oldHome, oldConfigHome;
    bool hadHome = false, hadConfigHome = false;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** Fixture giving each test its own temp folder and HOME. */
class TempHomeTest : public ::testing::Test
{
protected:
    TempFolder temp;
};

} // namespace qortest
