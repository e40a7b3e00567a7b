#pragma once

#include <juce_events/juce_events.h>

/** The base of the program's own messages to a juce::MessageListener. */
class QorMessage  : public juce::Message
{
public:
    enum Type
    {
        addDownload = 0
    };

    explicit QorMessage (int t) : type (t) {}

    const int type;
};
