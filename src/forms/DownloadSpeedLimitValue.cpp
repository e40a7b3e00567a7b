/*
 * Builds the download speed-limit combo row: the constructor hands the item list from
 * getSpeedItems to ComboFormValue, and each item's id is the limit in bytes per second, with -1
 * meaning no limit.
 */
#include "forms/DownloadSpeedLimitValue.h"
#include "records/LanguageRegistry.h"
#include "records/TextHelpers.h"

DownloadSpeedLimitValue::DownloadSpeedLimitValue (const juce::String& labelText, const juce::String& descriptionText)
    : ComboFormValue (labelText, descriptionText, getSpeedItems())
{
}

juce::Array<ComboFormValue::Item> DownloadSpeedLimitValue::getSpeedItems()
{
    juce::Array<Item> items;
    items.add ({ qor::translate ("Settings_NoLimit"), -1 });

    for (int k = 0; k <= 8; ++k)
    {
        // Shifting 131072 left by k from 0 to 8 gives 131072 up to 33554432 bytes per second, so
        // nine doubling limits follow the no-limit item.
        const int bytesPerSecond = 131072 << k;
        items.add ({ formatSize ((double) bytesPerSecond) + "/s", bytesPerSecond });
    }

    return items;
}
