#pragma once

#include "records/TextHelpers.h"

#include <vector>

/** Error codes of DownloadInfo::error. */
enum DownloadError
{
    noError = 0,
    insufficientDiskSpace = 1,
    cantWriteToDestination = 2,
    httpError = 3,
    tooManyRedirects = 4    // the link led through more redirects than are followed (a loop)
};

/** The persistent record of one download: one row of table downloads.
    A plain value: copied between threads, guarded by whoever owns it. */
struct DownloadInfo
{
    juce::String id;            // 32 lowercase hex digits of a random v4 UUID
    juce::String source;        // the URL transferred (the final one after the probe)
    juce::String original;      // the URL as given
    juce::String destination;   // full path of the target file
    juce::String referer;
    juce::String username;
    juce::String password;
    HeaderMap headers;
    int queueId = 1;
    int downloadOrder = 0;      // always 0: the list order lives in the setting download_order
    juce::int64 length = -1;    // -1 while unknown
    juce::int64 chunkSize = 0;
    std::vector<juce::int64> chunks;   // bytes written per chunk; chunk j starts at j * chunkSize
    bool paused = false;
    bool canResume = false;
    bool needsInfo = false;
    int error = noError;
    int httpErrorCode = 0;
    int maxDownloadRate = -1;   // bytes per second; <= 0 means none
    juce::String schedule;      // Scheduler text form; empty means none
    juce::String validator;     // the probe's strong ETag, else its Last-Modified; "" for none

    /** A new record for a link that has not been probed yet. */
    static DownloadInfo createForUrl (const juce::String& url, const juce::String& destination, int queueId);

    /** A fresh id: a random version-4 UUID as 32 lowercase hex digits. */
    static juce::String createId();

    /** More chunks than this (256 TiB in 256 MiB chunks) come only from a
        bogus length; such a record gets a single chunk instead of a table
        that cannot be allocated. */
    static constexpr juce::int64 maxChunks = 1 << 20;

    /** Rebuilds the chunk table with zeros: one entry per chunk when the
        length is known and ranges are accepted, otherwise a single entry. */
    void resetChunks();

    juce::int64 getDownloadedBytes() const noexcept;

    /** The translated text of the error code; empty for none or an unknown code. */
    juce::String getErrorText() const;
};
