#pragma once

#include <juce_core/juce_core.h>

/** The debugger output of this platform: stderr. Writes the text and one
    newline in a single write, so lines from several threads never interleave. */
void writeDebugOutput (const juce::String& text);
