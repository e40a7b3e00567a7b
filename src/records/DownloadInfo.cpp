/*
 * Builds and queries the persistent download record: createForUrl fills a fresh record and ends
 * with resetChunks, whose table of per-chunk byte counts getDownloadedBytes sums, and getErrorText
 * turns the stored error code into translated text.
 */
#include "records/DownloadInfo.h"
#include "records/LanguageRegistry.h"

#include <cmath>
#include <numeric>

DownloadInfo DownloadInfo::createForUrl (const juce::String& url, const juce::String& destinationPath, int queue)
{
    DownloadInfo info;
    info.id = createId();
    info.source = url;
    info.original = url;
    info.destination = destinationPath;
    info.queueId = queue;
    info.downloadOrder = 0;
    info.length = -1;
    info.chunkSize = 0;
    info.paused = false;
    info.canResume = false;
    info.needsInfo = true;
    info.error = noError;
    info.httpErrorCode = 0;
    info.maxDownloadRate = -1;
    // With length still -1 this leaves one zero chunk, so a new record reads as 0 bytes downloaded
    // until the probe sets length and canResume.
    info.resetChunks();
    return info;
}

juce::String DownloadInfo::createId()
{
    return juce::Uuid().toString();
}

void DownloadInfo::resetChunks()
{
    chunks.clear();

    // A chunk size of 0 or less would divide by zero: such a record is
    // transferred as one chunk.
    if (length >= 0 && canResume && chunkSize > 0)
    {
        // For example length 1000 and chunkSize 300 give ceil(3.33) = 4 chunks; a length of 0
        // gives 0, which leaves the table empty.
        const double count = std::ceil ((double) length / (double) chunkSize);
        if (count <= (double) maxChunks)
        {
            if (count > 0)
                chunks.assign ((size_t) count, 0);
            return;
        }

    }

    chunks.push_back (0);
}

juce::int64 DownloadInfo::getDownloadedBytes() const noexcept
{
    return std::accumulate (chunks.begin(), chunks.end(), (juce::int64) 0);
}

juce::String DownloadInfo::getErrorText() const
{
    switch (error)
    {
        case insufficientDiskSpace:
            // The braces are escaped because the pattern is a regular expression; {0} becomes the
            // formatted total length.
            return regexReplace (qor::translate ("DownloadError_InsufficientDiskSpace"), "\\{0\\}", formatSize ((double) length));
        case cantWriteToDestination:
            return qor::translate ("DownloadError_CantWriteToDestination");
        case httpError:
            return regexReplace (qor::translate ("DownloadError_HttpError"), "\\{0\\}", juce::String (httpErrorCode));
        case tooManyRedirects:
            return qor::translate ("DownloadError_TooManyRedirects");
        default:
            return {};
    }
}
