#pragma once

#include "records/DownloadInfo.h"

#include <functional>

/** What a link probe learned. */
struct DownloadSpecInfo
{
    int httpCode = 0;               // status of the last response; 0 for none
    bool redirectLimitReached = false;  // gave up following redirects (a loop): httpCode is the last 3xx
    juce::String url;               // the URL to transfer from now on
    juce::String requestedUrl;      // the URL probed
    juce::String finalUrl;          // where its redirects led; "" when the link answered itself
    juce::String contentType;       // whole header value, "" when absent
    juce::String fileName;          // cleaned Content-Disposition name, "" for none
    juce::String username, password;
    juce::int64 contentLength = -1; // -1 when the server gives no size
    bool acceptsRanges = false;
    juce::String validator;         // strong ETag, else Last-Modified; "" for none
    juce::String proxy;             // the proxy asked, "" for none
};

/** One link probe on the process-wide probe pool: a GET sent with the
    download's credentials, referer, cookie and proxy, cut off as soon as the
    body begins. The callback runs on the pool thread. */
class DownloadSpecJob  : public juce::ThreadPoolJob
{
public:
    using Callback = std::function<void (const DownloadSpecInfo&)>;

    DownloadSpecJob (juce::String url, juce::String username, juce::String password,
                     juce::String referer, HeaderMap headers, Callback callback);

    JobStatus runJob() override;

    /** The probe itself, on the calling thread. shouldStop is polled about every
        100 ms; a stalled server is given up after data_timeout_seconds. */
    static DownloadSpecInfo probe (const juce::String& url, const juce::String& username, const juce::String& password,
                                   const juce::String& referer, const HeaderMap& headers,
                                   const std::function<bool()>& shouldStop);

    /** Adds a job to the process-wide pool (created on first use, one thread
        per processor). */
    static void submit (std::unique_ptr<DownloadSpecJob>);

    /** Empties and deletes the pool, waiting up to timeoutMs for running jobs. */
    static void shutdownPool (int timeoutMs);

private:
    juce::String url, username, password, referer;
    HeaderMap headers;
    Callback callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadSpecJob)
};
