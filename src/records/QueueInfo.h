#pragma once

#include <juce_core/juce_core.h>

/** One row of table queues. The main queue has id 1 and the name "<main>". */
struct QueueInfo
{
    static constexpr int mainQueueId = 1;
    static constexpr const char* mainQueueName = "<main>";

    int id = 0;
    juce::String name;
    bool paused = false;
    int maxDownloadRate = -1;   // bytes per second for the whole queue; <= 0 none
    juce::String schedule;      // Scheduler text form; empty means none
    bool overrideDownloadLocation = false;
    juce::String downloadLocation;

    /** The record made when the database holds no main queue. */
    static QueueInfo createMainQueue();

    /** The name as shown: "<main>" becomes the translated main queue name. */
    juce::String getDisplayName() const;
};
