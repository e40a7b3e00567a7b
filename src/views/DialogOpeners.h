#pragma once

#include "records/DownloadState.h"

#include <functional>

/** How the views open dialogs. Views sit beside the dialogs, not above
    them, so whoever builds a view (the app) supplies these; an empty one
    opens nothing. Called on the message thread; the dialogs belong to the
    supplier, which replaces the dialog of a kind when it is opened again. */
struct DialogOpeners
{
    /** The properties of one download. */
    std::function<void (const DownloadState&)> showProperties;
    /** One schedule for these downloads, starting from scheduleText. */
    std::function<void (const juce::StringArray& ids, const juce::String& scheduleText)> showSchedule;
    /** The queues and their settings. */
    std::function<void()> showQueueSettings;
};
