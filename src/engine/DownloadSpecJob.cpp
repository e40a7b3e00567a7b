/*
 * Probes a link before its transfer by sending a GET through a libcurl multi handle and stopping
 * as soon as the first body bytes arrive. The header callback collects the headers of the last
 * response into ProbeState. After the loop, the code reads status, length, type, redirect target,
 * file name, range support and validator into a DownloadSpecInfo. Jobs run on one process-wide
 * pool, which is created on first submit and replaced after shutdownPool.
 */
#include "engine/DownloadSpecJob.h"
#include "engine/CurlHandles.h"
#include "engine/RequestOptions.h"
#include "engine/ResponseHeaders.h"
#include "records/Settings.h"
#include "records/TextHelpers.h"

#include <cstring>

namespace
{
    juce::CriticalSection poolLock;
    std::unique_ptr<juce::ThreadPool> probePool;

    struct ProbeState
    {
        HeaderMap headers;
        bool bodyStarted = false;
    };

    size_t onHeader (char* data, size_t size, size_t count, void* userData)
    {
        // userData is the ProbeState that probe registers as CURLOPT_HEADERDATA.
        auto& state = *static_cast<ProbeState*> (userData);
        const auto n = size * count;
        const auto line = utf8Text (data, n);

        // A status line starts a new response (after a redirect): keep only
        // the headers of the last one.
        if (line.startsWith ("HTTP/"))
            state.headers.clear();
        else
            headerTextToMap (state.headers, line);

        // Returning the full byte count tells libcurl the header was taken; any other value would
        // abort the transfer.
        return n;
    }

    size_t onBody (char*, size_t size, size_t count, void* userData)
    {
        // The body bytes are dropped; the flag alone makes the wait loop end.
        static_cast<ProbeState*> (userData)->bodyStarted = true;
        return size * count;
    }

    juce::String infoString (CURL* h, CURLINFO what)
    {
        // libcurl owns the returned string, so it is copied before the handle goes away.
        char* value = nullptr;
        if (curl_easy_getinfo (h, what, &value) == CURLE_OK && value != nullptr)
            return utf8Text (value, std::strlen (value));
        return {};
    }
}

DownloadSpecJob::DownloadSpecJob (juce::String u, juce::String user, juce::String pass,
                                  juce::String ref, HeaderMap h, Callback cb)
    : juce::ThreadPoolJob ("QOR::DownloadSpecJob"),
      url (std::move (u)), username (std::move (user)), password (std::move (pass)),
      referer (std::move (ref)), headers (std::move (h)), callback (std::move (cb))
{
}

juce::ThreadPoolJob::JobStatus DownloadSpecJob::runJob()
{
    const auto spec = probe (url, username, password, referer, headers, [this] { return shouldExit(); });

    if (callback)
        callback (spec);

    return jobHasFinished;
}

DownloadSpecInfo DownloadSpecJob::probe (const juce::String& url, const juce::String& username, const juce::String& password,
                                         const juce::String& referer, const HeaderMap& headers,
                                         const std::function<bool()>& shouldStop)
{
    DownloadSpecInfo spec;
    spec.url = url;
    spec.requestedUrl = url;
    spec.username = username;
    spec.password = password;

    CurlEasyPtr easy (curl_easy_init());
    CurlMultiPtr multi (curl_multi_init());
    // Without handles, the answer keeps only the URLs and credentials, with httpCode 0.
    if (easy == nullptr || multi == nullptr)
        return spec;

    auto* h = easy.get();
    ProbeState state;

    RequestSettings request;
    request.url = url;
    request.referer = referer;
    request.username = username;
    request.password = password;
    request.headers = headers;
    request.proxy = spec.proxy = getProxyUrl();

    // The header list must outlive the transfer, so it is declared here and lives until probe
    // returns.
    CurlSlistPtr headerList;
    if (! configureRequest (h, request, headerList))
        return spec;

    curl_easy_setopt (h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (h, CURLOPT_WRITEDATA, &state);

    // A server that accepts the connection and then sends nothing would hold
    // a pool thread for ever.
    const long stallSeconds = juce::jmax (1, getSettingInt ("data_timeout_seconds"));
    // A rate below 1 byte/s for stallSeconds ends the transfer; a setting of 0 or less still gives
    // 1 second.
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_TIME, stallSeconds);

    curl_multi_add_handle (multi.get(), h);

    for (int idle = 0;;)
    {
        int active = 0;
        if (curl_multi_wait (multi.get(), nullptr, 0, 100, &active) != CURLM_OK)
            break;

        if (active == 0)
        {
            // When nothing is there to wait on, curl_multi_wait may return at once; the sleep from
            // the second such pass on keeps the loop from spinning.
            if (++idle >= 2)
                juce::Thread::sleep (10);
        }
        else
        {
            idle = 0;
        }

        int running = 0;
        curl_multi_perform (multi.get(), &running);

        // Stopping at the first body byte leaves no CURLMSG_DONE to read, so redirectLimitReached
        // then stays false.
        if (state.bodyStarted || running == 0 || (shouldStop && shouldStop()))
            break;
    }

    // The last status alone cannot tell a redirect loop from a 3xx without
    // a Location: only the transfer's own result says libcurl gave up.
    int queued = 0;
    while (auto* message = curl_multi_info_read (multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == h)
            spec.redirectLimitReached = message->data.result == CURLE_TOO_MANY_REDIRECTS;

    long code = 0;
    // With no response, code stays 0 and length stays -1, which libcurl also reports for an
    // unknown size.
    curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    curl_easy_getinfo (h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

    spec.httpCode = (int) code;
    spec.contentLength = (juce::int64) length;
    spec.contentType = infoString (h, CURLINFO_CONTENT_TYPE);

    const auto redirect = infoString (h, CURLINFO_REDIRECT_URL);
    // libcurl reports a redirect URL only for a redirect it did not follow, so the transfer goes
    // on from that next hop.
    if (redirect.isNotEmpty())
        spec.url = redirect;

    long redirects = 0;
    if (curl_easy_getinfo (h, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects > 0)
        spec.finalUrl = infoString (h, CURLINFO_EFFECTIVE_URL);

    if (auto* disposition = ResponseHeaders::find (state.headers, "Content-Disposition"))
        spec.fileName = ResponseHeaders::fileNameFromContentDisposition (*disposition);

    spec.acceptsRanges = ResponseHeaders::acceptsRanges (state.headers);
    spec.validator = ResponseHeaders::validatorOf (state.headers);

    // The easy handle is detached before the handles are freed; the early returns above come
    // before it was ever added.
    curl_multi_remove_handle (multi.get(), h);
    return spec;
}

void DownloadSpecJob::submit (std::unique_ptr<DownloadSpecJob> job)
{
    const juce::ScopedLock sl (poolLock);
    if (probePool == nullptr)
        probePool = std::make_unique<juce::ThreadPool> (juce::SystemStats::getNumCpus());
    // The pool takes ownership of the job and deletes it when it is done.
    probePool->addJob (job.release(), true);
}

void DownloadSpecJob::shutdownPool (int timeoutMs)
{
    std::unique_ptr<juce::ThreadPool> old;
    {
        const juce::ScopedLock sl (poolLock);
        // The pool is moved out under the lock so that the wait below holds no lock; a later
        // submit builds a fresh pool.
        old = std::move (probePool);
    }

    // Interrupting running jobs makes shouldExit true, and the probe loop notices within about one
    // 100 ms wait.
    if (old != nullptr)
        old->removeAllJobs (true, timeoutMs);
}
