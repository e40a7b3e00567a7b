#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

/** One language text: its names and its key-to-text table. */
struct Language
{
    juce::String name, localName, culture, guid;
    std::unordered_map<juce::String, juce::String> keys;
};
