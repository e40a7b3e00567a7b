#pragma once

#include <juce_core/juce_core.h>

/** A saved login for a web domain (the host part of a URL). */
struct LoginInfo
{
    juce::String username;
    juce::String password;
    juce::String domain;
};
