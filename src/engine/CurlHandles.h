#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>
#include <memory>

/** Owning pointers for libcurl objects. */
struct CurlEasyDeleter   { void operator() (CURL* h) const noexcept        { curl_easy_cleanup (h); } };
struct CurlMultiDeleter  { void operator() (CURLM* h) const noexcept       { curl_multi_cleanup (h); } };
struct CurlSlistDeleter  { void operator() (curl_slist* l) const noexcept  { curl_slist_free_all (l); } };

using CurlEasyPtr  = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;

/** Options every handle of the program gets: HTTP and HTTPS only, also for
    redirects (the system libcurl speaks many more protocols), and no signals
    (handles run on several threads). False when libcurl refused one: the
    handle must not be used. Each refused option is logged once. */
bool applySafeDefaults (CURL* handle);
