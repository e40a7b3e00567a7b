/*
 * Turns a DownloadState into the strings the download views show. tableCell picks one cell text by
 * column id, and listItem fills the title, detail, status and bar of a list entry. Both rely on
 * progress, which gives downloaded bytes over length, or -1 when the length is not above 0. They
 * rely on statusText or the state key for the state's words. The state passed in is only read,
 * never changed.
 */
#include "records/DownloadRowText.h"
#include "records/LanguageRegistry.h"

namespace
{
    juce::String percent (double progress)
    {
        return twoDecimals (progress * 100.0) + "%";
    }
}

juce::String DownloadRowText::fileName (const juce::String& path)
{
    // With no "/" in the path the whole path comes back.
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::String DownloadRowText::extension (const juce::String& path)
{
    const int dot = path.lastIndexOfChar ('.');
    // lastIndexOfChar gives -1 when absent, so "file" (-1 against -1) and "/a.b/file" (2 against
    // 4) both give empty.
    return dot > path.lastIndexOfChar ('/') ? path.substring (dot + 1) : juce::String();
}

double DownloadRowText::progress (const DownloadInfo& info)
{
    if (info.length <= 0)
        return -1.0;
    return (double) info.getDownloadedBytes() / (double) info.length;
}

juce::String DownloadRowText::statusText (const DownloadState& s)
{
    if (s.state == stateFailed)
        return s.info.getErrorText();
    return qor::translate (DownloadState::getStatusKey (s.state));
}

juce::String DownloadRowText::tableCell (const DownloadState& s, int columnId)
{
    const auto downloaded = (double) s.info.getDownloadedBytes();

    switch (columnId)
    {
        case filenameColumn:
            return fileName (s.info.destination);

        case sizeColumn:
            // An unknown length falls back to the bytes already written, so a download of unknown
            // size still shows how large it has grown.
            if (s.info.length > 0)  return formatSize ((double) s.info.length);
            if (downloaded > 0)     return formatSize (downloaded);
            return {};

        case speedColumn:
            return s.speed > 0 ? formatSpeed (s.speed) : juce::String();

        case downloadedColumn:
            return formatSize (downloaded);

        case etaColumn:
            return s.speed > 0 ? formatTimeLeft ((double) s.info.length, downloaded, s.speed) : juce::String();

        case statusColumn:
            return statusText (s);

        case progressColumn:
        {
            // Finished shows 100% even when the length was never known and progress would be -1.
            if (s.state == stateFinished)
                return "100%";
            const double p = progress (s.info);
            return p >= 0 ? percent (p) : juce::String();
        }

        default:
            return {};
    }
}

DownloadRowText::ListItem DownloadRowText::listItem (const DownloadState& s)
{
    ListItem item;
    const auto downloaded = (double) s.info.getDownloadedBytes();

    item.progress = progress (s.info);
    item.detail = formatSize (downloaded);
    if (s.info.length > 0)
        item.detail << " / " << formatSize ((double) s.info.length);

    if (item.progress != -1.0)
    {
        item.detail << " (" << percent (item.progress);
        if (s.speed > 0)
            item.detail << ", " << qor::translate ("DownloadList_ETA") << " "
                        << formatTimeLeft ((double) s.info.length, downloaded, s.speed);
        item.detail << ")";
    }

    // Decided before a finished download's progress becomes 1.
    item.barVisible = item.progress >= 0 && item.progress < 1;
    item.title = fileName (s.info.destination);

    switch (s.state)
    {
        case stateDownloading:
            item.status = formatSpeed (s.speed);
            break;
        case stateFinished:
            item.status = qor::translate ("Status_Finished");
            // A finished item drops the total, percent and ETA and shows only the size written.
            item.detail = formatSize (downloaded);
            item.progress = 1.0;
            break;
        case stateFailed:
            item.status = qor::translate ("Status_Failed");
            item.detail = s.info.getErrorText();
            break;
        default:
            item.status = qor::translate (DownloadState::getStatusKey (s.state));
            break;
    }

    return item;
}
