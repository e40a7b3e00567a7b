#pragma once

#include "records/DownloadInfo.h"
#include "records/LoginInfo.h"

#include <optional>

/** What a new download is made of, whichever way its link came in (the
    Add dialog, a browser, a drop). */
struct LinkRecordRequest
{
    juce::String url;
    /** The name a browser proposed; empty: one is suggested from the URL. */
    juce::String proposedName;
    /** As stored or typed: below the home folder unless absolute. */
    juce::String folder;
    int queueId = 0;
    juce::String referer;
    HeaderMap headers;
    /** A schedule's text; empty for none. */
    juce::String schedule;
    /** Credentials the user gave for this add. They win over a saved login,
        also when empty: the user chose them. */
    std::optional<LoginInfo> givenLogin;
};

/** The record a new link becomes: a fresh id, probe pending, a provisional
    destination free in the folder (the engine chooses the final name after
    the probe), referer and headers cleaned so they cannot add request lines,
    and as credentials the given ones, else the saved login (the caller's
    lookup for loginDomain of the URL), else none. Any thread. */
DownloadInfo makeLinkRecord (const LinkRecordRequest&, const std::optional<LoginInfo>& savedLogin);
