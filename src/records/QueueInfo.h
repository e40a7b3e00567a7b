#pragma once

#include <juce_core/juce_core.h>

/** One row of table queues. The main queue has id 1 and the name "<main>". */
struct QueueInfo
{
    static constexpr int mainQueueId = 1;
    static constexpr const char* mainQueueName = "<main>";

    /** Longer names are cut to this many characters where they are typed and
        where they are stored: a name of many thousand characters made every
        list paint and form reload crawl. */
    static constexpr int maxNameLength = 255;

    /** The name cut to maxNameLength characters. */
    static juce::String limitName (const juce::String& name);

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
