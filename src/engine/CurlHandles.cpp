#include "engine/CurlHandles.h"

bool applySafeDefaults (CURL* handle)
{
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return true;
}
