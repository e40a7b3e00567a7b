/*
 * Gives each test a uniquely named temporary folder and, when asked, points HOME into it for the
 * object's lifetime. The previous HOME and XDG_CONFIG_HOME are saved at construction, and the
 * destructor puts them back before it deletes the folder.
 */
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>

namespace qortest
{

namespace
{
    bool readEnv (const char* name, juce::String& value)
    {
        if (const char* v = std::getenv (name))
        {
            value = juce::String::fromUTF8 (v);
            return true;
        }
        return false;
    }

    void restoreEnv (const char* name, bool had, const juce::String& value)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
}

juce::File createUniqueFolder (const juce::File& parent)
{
    auto path = parent.getChildFile ("qor-test-XXXXXX").getFullPathName().toStdString();
    // mkdtemp rewrites the XXXXXX in place inside the buffer, so afterwards the string holds the
    // name of the folder it created.
    if (::mkdtemp (path.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

TempFolder::TempFolder (bool withOwnHome)
    : ownsHome (withOwnHome)
{
    folder = createUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory));

    if (ownsHome)
    {
        hadHome = readEnv ("HOME", oldHome);
        hadConfigHome = readEnv ("XDG_CONFIG_HOME", oldConfigHome);
        // The home folder is created before HOME is pointed at it, so the new HOME exists from the
        // start.
        getHome().createDirectory();
        ::setenv ("HOME", getHome().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }
}

TempFolder::~TempFolder()
{
    if (ownsHome)
    {
        // Puts back the state seen at construction: the variable is set again when it had a value
        // and unset when it was absent.
        restoreEnv ("HOME", hadHome, oldHome);
        restoreEnv ("XDG_CONFIG_HOME", hadConfigHome, oldConfigHome);
    }
    folder.deleteRecursively();
}

} // namespace qortest
