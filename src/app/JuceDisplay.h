#pragma once

/** JUCE's own connection to the X server (a Display*), for platform calls
    that must write to JUCE's windows in order with JUCE's own requests;
    nullptr when there is none. Message thread. */
void* getJuceDisplay();
