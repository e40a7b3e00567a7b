#pragma once

#include "forms/ComboFormValue.h"

/** The speed-limit choices: -1 for no limit, then 128 KB/s doubling up to
    32 MB/s; the id is the limit in bytes per second. */
class DownloadSpeedLimitValue  : public ComboFormValue
{
public:
    DownloadSpeedLimitValue (const juce::String& labelText, const juce::String& descriptionText);

    static juce::Array<Item> getSpeedItems();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadSpeedLimitValue)
};
