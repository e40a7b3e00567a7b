/*
 * Creates the main queue record and gives queue names in their shown and length-limited forms.
 */
#include "records/QueueInfo.h"
#include "records/LanguageRegistry.h"

QueueInfo QueueInfo::createMainQueue()
{
    QueueInfo q;
    q.id = mainQueueId;
    q.name = mainQueueName;
    q.paused = false;
    q.maxDownloadRate = -1;
    q.overrideDownloadLocation = false;
    return q;
}

juce::String QueueInfo::getDisplayName() const
{
    // Matched by name, not id, so any queue whose stored name is <main> shows the translated name.
    return name == mainQueueName ? qor::translate ("Queue_MainQueueName") : name;
}

juce::String QueueInfo::limitName (const juce::String& name)
{
    return name.length() > maxNameLength ? name.substring (0, maxNameLength) : name;
}
