#pragma once

#include <juce_core/juce_core.h>

/** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. JUCE's own
    application-data folder ignores the variable. */
juce::File getConfigHome();

/** The program's own folder under the config home: <config home>/qor.
    Not created here. */
juce::File getAppDataFolder();
