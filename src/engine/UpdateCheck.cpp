/*
 * Fetches the update manifest under strict URL rules and reads it into an UpdateInfo. Every URL,
 * the first one and each redirect target, is parsed by libcurl's own parser in parseUrl and judged
 * by isAllowed before requestOnce sends one GET that does not follow redirects. fetchUpdateBody
 * runs those hops against one deadline shared by all of them, and getJson turns the final body
 * into JSON, or into a null value after logging why it failed. parseUpdateInfo picks out the
 * members keyed by getUpdateOsName. fetchUpdateInfo builds the request from setting
 * "update_server" and takes the transport as a parameter, so the parser can run without the
 * network.
 */
#include "engine/UpdateCheck.h"
#include "engine/CurlHandles.h"
#include "records/AppVersion.h"
#include "records/Settings.h"
#include "records/TextHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <limits>

namespace
{
    // Lets curl_url_cleanup release a CURLU handle when its unique_ptr goes out of scope, so
    // parseUrl frees it on each of its returns.
    struct CurlUrlDeleter  { void operator() (CURLU* u) const noexcept { curl_url_cleanup (u); } };
    using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

    /** The parts of a URL as libcurl's own parser sees them, so the check
        and the transfer cannot disagree about the host. */
    struct UrlParts
    {
        bool valid = false;
        juce::String scheme, host, port, defaultedPort;
        bool hasUserInfo = false, hasQuery = false, hasFragment = false;
        juce::String path;
    };

    // Returns an empty string when libcurl reports the part missing or fails; otherwise copies the
    // text as UTF-8 before curl_free releases libcurl's buffer.
    juce::String getPart (CURLU* u, CURLUPart part, unsigned int flags = 0)
    {
        char* value = nullptr;
        if (curl_url_get (u, part, &value, flags) != CURLUE_OK || value == nullptr)
            return {};
        const auto text = utf8Text (value, std::strlen (value));
        curl_free (value);
        return text;
    }

    // A part counts as present only when libcurl returns it with CURLUE_OK; its text is discarded.
    bool hasPart (CURLU* u, CURLUPart part)
    {
        char* value = nullptr;
        const bool present = curl_url_get (u, part, &value, 0) == CURLUE_OK && value != nullptr;
        curl_free (value);
        return present;
    }

    // When the handle cannot be made, the text is empty or libcurl rejects it, every field keeps
    // its default and valid stays false.
    UrlParts parseUrl (const juce::String& text)
    {
        UrlParts parts;
        CurlUrlPtr u (curl_url());
        if (u == nullptr || text.isEmpty()
             || curl_url_set (u.get(), CURLUPART_URL, text.toRawUTF8(), 0) != CURLUE_OK)
            return parts;

        // Lowercased so that the scheme comparisons in isAllowed and haveSameOrigin ignore case.
        parts.scheme = getPart (u.get(), CURLUPART_SCHEME).toLowerCase();
        parts.host = getPart (u.get(), CURLUPART_HOST);
        parts.port = getPart (u.get(), CURLUPART_PORT);
        parts.defaultedPort = getPart (u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
        parts.path = getPart (u.get(), CURLUPART_PATH);
        // A user name, a password or login options each count as user-info, and any of them makes
        // isAllowed refuse the URL.
        parts.hasUserInfo = hasPart (u.get(), CURLUPART_USER) || hasPart (u.get(), CURLUPART_PASSWORD)
                             || hasPart (u.get(), CURLUPART_OPTIONS);
        parts.hasQuery = hasPart (u.get(), CURLUPART_QUERY);
        parts.hasFragment = hasPart (u.get(), CURLUPART_FRAGMENT);
        parts.valid = parts.scheme.isNotEmpty() && parts.host.isNotEmpty();
        return parts;
    }

    // libcurl gives an IPv6 host in brackets, such as "[::1]", and the brackets are stripped
    // before inet_pton reads it.
    bool isLoopbackLiteral (const juce::String& host)
    {
        if (host.startsWithChar ('[') && host.endsWithChar (']'))
        {
            in6_addr a6 {};
            return inet_pton (AF_INET6, host.substring (1, host.length() - 1).toRawUTF8(), &a6) == 1
                    && IN6_IS_ADDR_LOOPBACK (&a6);
        }

        // Dotted decimal only: a name such as "localhost" is whatever the
        // resolver says it is.
        in_addr a4 {};
        return inet_pton (AF_INET, host.toRawUTF8(), &a4) == 1
                && (ntohl (a4.s_addr) >> 24) == 127;
    }

    // The order is: an invalid URL or one with user-info is refused, https is allowed to any host,
    // plain http is allowed only to a loopback literal, and any other scheme is refused.
    bool isAllowed (const UrlParts& p)
    {
        if (! p.valid || p.hasUserInfo)
            return false;
        if (p.scheme == "https")
            return true;
        return p.scheme == "http" && isLoopbackLiteral (p.host);
    }

    //==============================================================================
    struct Transfer
    {
        std::string body;
        // Set when the next chunk would pass the limit, so that an oversized reply can be told
        // apart from other write errors.
        bool tooLarge = false;
    };

    // The write callback for each chunk of size * count bytes. For example, with 65,000 bytes
    // already stored, a 1,000-byte chunk makes 66,000, which is over 65,536, so the transfer ends
    // and the partial body is never handed out.
    size_t onBody (char* data, size_t size, size_t count, void* userData)
    {
        auto& t = *static_cast<Transfer*> (userData);
        const auto n = size * count;
        if (t.body.size() + n > maxUpdateBodyBytes)
        {
            t.tooLarge = true;
            return 0;   // ends the transfer with CURLE_WRITE_ERROR
        }
        t.body.append (data, n);
        return n;
    }

    // Only these five statuses are followed; 300, 304 and the rest end as badStatus because they
    // are not 200.
    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Deadlines are kept on this counter, so a deadline minus nowMs() is the number of
    // milliseconds left.
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** One request without following redirects. The transfer is driven
        through a multi handle so that the thread's exit flag is looked at
        every 100 ms; curl_easy_perform would look only about once a second. */
    UpdateResponse::Result requestOnce (const juce::String& url, double deadline,
                                        UpdateResponse& response, juce::String& location)
    {
        // This hop gets only what the earlier hops left of the shared deadline. For example, with
        // 10,000 ms in all and a first hop that took 3,200 ms, the redirect gets 6,800 ms as
        // CURLOPT_TIMEOUT_MS. With nothing left it fails as a time-out before any connection is
        // made.
        const auto remaining = (long) (deadline - nowMs());
        if (remaining <= 0)
        {
            response.curlCode = CURLE_OPERATION_TIMEDOUT;
            return UpdateResponse::Result::failed;
        }

        CurlEasyPtr easy (curl_easy_init());
        CurlMultiPtr multi (curl_multi_init());
        if (easy == nullptr || multi == nullptr)
            return UpdateResponse::Result::failed;

        auto* h = easy.get();
        Transfer transfer;
        if (! applySafeDefaults (h))
            return UpdateResponse::Result::failed;   // never a request that may leave HTTP(S)
        curl_easy_setopt (h, CURLOPT_URL, url.toRawUTF8());
        curl_easy_setopt (h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 0L);   // our own loop checks every hop
        curl_easy_setopt (h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt (h, CURLOPT_TIMEOUT_MS, remaining);
        // A declared size over the limit fails with CURLE_FILESIZE_EXCEEDED, which is mapped to
        // tooLarge below; onBody applies the same cap to the bytes actually received.
        curl_easy_setopt (h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxUpdateBodyBytes);
        curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt (h, CURLOPT_WRITEDATA, &transfer);

        if (curl_multi_add_handle (multi.get(), h) != CURLM_OK)
            return UpdateResponse::Result::failed;

        bool aborted = false;
        // Each pass lets libcurl do its work, stops once no transfer is running, checks the
        // thread's exit flag, and then waits up to 100 ms for socket activity. If
        // curl_multi_perform itself errors, the loop also ends, and no completion message follows.
        for (;;)
        {
            int running = 0;
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;
            if (running == 0)
                break;
            if (juce::Thread::currentThreadShouldExit())
            {
                aborted = true;
                break;
            }
            curl_multi_poll (multi.get(), nullptr, 0, 100, nullptr);
        }

        CURLcode code = CURLE_OK;
        bool done = false;
        int queued = 0;
        // Picks out the result code of this easy handle; after an abort or a multi error there is
        // none and done stays false.
        while (auto* msg = curl_multi_info_read (multi.get(), &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            {
                code = msg->data.result;
                done = true;
            }

        // Read even after a failure or an abort; the status is 0 when no reply arrived.
        long status = 0;
        curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &status);
        response.status = (int) status;

        char* next = nullptr;
        // With following turned off, CURLINFO_REDIRECT_URL gives the URL the redirect points to,
        // and fetchUpdateBody checks it before requesting it.
        if (curl_easy_getinfo (h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr)
            location = utf8Text (next, std::strlen (next));   // the server's Location header

        // The easy handle leaves the multi handle before either one is cleaned up.
        curl_multi_remove_handle (multi.get(), h);

        if (aborted)
            return UpdateResponse::Result::aborted;

        // Without a completion message the code is recorded as CURLE_FAILED_INIT, so the log still
        // shows a reason.
        response.curlCode = done ? code : CURLE_FAILED_INIT;
        // Checked before the general failure, because onBody's return of 0 surfaces as
        // CURLE_WRITE_ERROR and would otherwise log as a plain failure.
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return UpdateResponse::Result::tooLarge;
        if (! done || code != CURLE_OK)
            return UpdateResponse::Result::failed;

        // The body is moved into the response only on success.
        response.body = std::move (transfer.body);
        return UpdateResponse::Result::ok;
    }

    // The log wording for each result; failed falls through to "no answer", and getJson adds the
    // curl error text to it.
    const char* describe (UpdateResponse::Result r)
    {
        switch (r)
        {
            case UpdateResponse::Result::ok:                return "ok";
            case UpdateResponse::Result::refusedUrl:        return "a URL that is neither https nor loopback";
            case UpdateResponse::Result::tooManyRedirects:  return "too many redirects";
            case UpdateResponse::Result::badStatus:         return "HTTP status";
            case UpdateResponse::Result::tooLarge:          return "a reply over 64 KiB";
            case UpdateResponse::Result::aborted:           return "cancelled";
            case UpdateResponse::Result::failed:            break;
        }
        return "no answer";
    }
}

//==============================================================================
juce::String getUpdateOsName()
{
    return "linux";
}

bool isAllowedUpdateUrl (const juce::String& url)
{
    return isAllowed (parseUrl (url));
}

juce::String getBareUpdateOrigin (const juce::String& text)
{
    const auto p = parseUrl (text);
    if (! isAllowed (p) || p.hasQuery || p.hasFragment || p.path != "/")
        return {};

    // Rebuilt from its parts, a bare origin reads the same; anything else
    // (a trailing "/", a path, odd spellings libcurl would rewrite) does not.
    const auto rebuilt = p.scheme + "://" + p.host + (p.port.isNotEmpty() ? ":" + p.port : juce::String());
    return rebuilt.equalsIgnoreCase (text) ? text : juce::String();
}

bool haveSameOrigin (const juce::String& a, const juce::String& b)
{
    const auto pa = parseUrl (a), pb = parseUrl (b);
    return pa.valid && pb.valid
            && pa.scheme == pb.scheme
            && pa.host.equalsIgnoreCase (pb.host)
            && pa.defaultedPort == pb.defaultedPort;
}

// One deadline covers the whole chain. Each hop re-checks its URL first, so a redirect to plain
// http on a public host ends as refusedUrl without being requested.
UpdateResponse fetchUpdateBody (const juce::String& firstUrl, int timeoutMs)
{
    UpdateResponse response;
    const auto deadline = nowMs() + timeoutMs;
    auto url = firstUrl;

    for (;;)
    {
        if (! isAllowedUpdateUrl (url))
        {
            response.result = UpdateResponse::Result::refusedUrl;
            return response;
        }

        juce::String location;
        response.result = requestOnce (url, deadline, response, location);
        if (response.result != UpdateResponse::Result::ok)
            return response;

        // A redirect status without a Location is not followed; it falls through to the status
        // check and ends as badStatus.
        if (isRedirect (response.status) && location.isNotEmpty())
        {
            response.body.clear();
            // redirects counts the hops already followed, so with maxUpdateRedirects at 5 the
            // sixth redirect answer is refused and at most six requests are sent.
            if (response.redirects == maxUpdateRedirects)
            {
                response.result = UpdateResponse::Result::tooManyRedirects;
                return response;
            }
            ++response.redirects;
            url = location;
            continue;
        }

        // Only 200 is ok; any other final status drops the body but keeps the status for the log.
        if (response.status != 200)
        {
            response.body.clear();
            response.result = UpdateResponse::Result::badStatus;
        }
        return response;
    }
}

nlohmann::json getJson (const juce::URL& url)
{
    // toString (true) keeps the query parameters in the URL that is fetched.
    const auto response = fetchUpdateBody (url.toString (true));
    if (response.result != UpdateResponse::Result::ok)
    {
        auto line = juce::String ("Update check failed: ") + describe (response.result);
        if (response.result == UpdateResponse::Result::badStatus)
            line << " " << response.status;
        else if (response.result == UpdateResponse::Result::failed)
            line << " (" << curl_easy_strerror (response.curlCode) << ")";
        juce::Logger::writeToLog (line);
        return {};
    }

    // With no callback and exceptions off, invalid JSON gives a discarded value, which is mapped
    // to null so the caller sees the same thing as a failed fetch.
    auto json = nlohmann::json::parse (response.body, nullptr, false);
    return json.is_discarded() ? nlohmann::json() : json;
}

int getJsonInt (const nlohmann::json& json, const char* key)
{
    if (! json.is_object())
        return 0;
    const auto found = json.find (key);
    if (found == json.end() || ! found->is_number_integer())
        return 0;

    if (found->is_number_unsigned())
    {
        const auto v = found->get<std::uint64_t>();
        return v <= (std::uint64_t) std::numeric_limits<int>::max() ? (int) v : 0;
    }
    const auto v = found->get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? (int) v : 0;
}

juce::String getJsonString (const nlohmann::json& json, const char* key, const juce::String& defaultValue)
{
    if (! json.is_object())
        return defaultValue;
    const auto found = json.find (key);
    if (found == json.end() || ! found->is_string())
        return defaultValue;
    return juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str());
}

// A missing or unusable "version" reads as 0, and a missing "urls" leaves the URL empty.
std::unique_ptr<UpdateInfo> parseUpdateInfo (const nlohmann::json& json)
{
    if (! json.is_object() || json.empty())
        return nullptr;

    const auto os = getUpdateOsName().toStdString();
    const auto member = [&json] (const char* key) -> const nlohmann::json*
    {
        const auto found = json.find (key);
        return found != json.end() ? &*found : nullptr;
    };

    auto info = std::make_unique<UpdateInfo>();
    info->changelog = getJsonString (json, "changelog", {});
    info->released = juce::Time::fromISO8601 (getJsonString (json, "released", {})).toMilliseconds();
    info->latestVersion = getJsonInt (json, "version");
    info->currentVersion = qor::applicationVersion;
    // An update is offered only when the manifest's version is strictly greater than this build's.
    info->updateAvailable = info->currentVersion < info->latestVersion;

    if (const auto* urls = member ("urls"))
        info->url = getJsonString (*urls, os.c_str(), {});

    if (const auto* sizes = member ("size"); sizes != nullptr && sizes->is_object())
    {
        const auto found = sizes->find (os);
        if (found != sizes->end() && found->is_number_integer())
        {
            // An unsigned size above the int64 maximum is clamped to it, and a negative signed
            // size becomes -1. A missing or non-integer size leaves UpdateInfo's default.
            const auto v = found->is_number_unsigned() ? (juce::int64) juce::jmin (found->get<std::uint64_t>(), (std::uint64_t) std::numeric_limits<juce::int64>::max())
                                                       : (juce::int64) found->get<std::int64_t>();
            info->size = v >= 0 ? v : -1;
        }
    }

    if (const auto* hashes = member ("sha256"))
    {
        const auto hash = getJsonString (*hashes, os.c_str(), {}).toLowerCase();
        // The hash is lowercased first, so uppercase hex is accepted; anything other than exactly
        // 64 hex digits leaves sha256 unset, and UpdateInstaller::checkManifest later refuses
        // that.
        if (hash.length() == 64 && hash.containsOnly ("0123456789abcdef"))
            info->sha256 = hash;
    }

    return info;
}

juce::String makeUpdateRequestUrl (const juce::String& origin)
{
    juce::Random random;
    random.setSeedRandomly();
    // Each call appends a new random fraction, so the request URL differs every time.
    return origin + "/downloads/update.json?os=" + getUpdateOsName() + "&r=" + juce::String (random.nextDouble());
}

std::unique_ptr<UpdateInfo> fetchUpdateInfo (const UpdateTransport& transport)
{
    // Both checks come before any request, so an empty or non-bare setting returns null with
    // nothing sent.
    const auto setting = getSetting ("update_server");
    if (setting.isEmpty())
    {
        juce::Logger::writeToLog ("No update server is set");
        return nullptr;
    }

    const auto origin = getBareUpdateOrigin (setting);
    if (origin.isEmpty())
    {
        // Not quoted: a mistyped value may carry user-info.
        juce::Logger::writeToLog ("The update server is not a bare https origin such as https://example.org");
        return nullptr;
    }

    return parseUpdateInfo (transport (juce::URL (makeUpdateRequestUrl (origin))));
}

std::unique_ptr<UpdateInfo> fetchUpdateInfo()
{
    // The default transport is getJson, which fetches over the network.
    return fetchUpdateInfo ([] (const juce::URL& url) { return getJson (url); });
}
