#include "platform/AppDataFolder.h"

#include <cstdlib>

juce::File getConfigHome()
{
    // A relative value is invalid by the XDG rules and ignored.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File (juce::String::fromUTF8 (xdg));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File getAppDataFolder()
{
    return getConfigHome().getChildFile ("qor");
}
