/*
 * Builds a new download record from a link request: the proposed name or one suggested from the
 * URL, a free path in the folder, the cleaned referer and headers, the schedule, and the given
 * login, else the saved one.
 */
#include "engine/LinkRecord.h"

#include "engine/FileNaming.h"
#include "records/TextHelpers.h"

DownloadInfo makeLinkRecord (const LinkRecordRequest& request, const std::optional<LoginInfo>& savedLogin)
{
    auto name = request.proposedName.trim();

    if (name.isEmpty())
        name = suggestFileName (request.url, {});

    auto record = DownloadInfo::createForUrl (request.url, uniqueFilePath (name, request.folder), request.queueId);
    record.referer = cleanHeaderField (request.referer).trim();
    record.schedule = request.schedule;

    for (auto& [headerName, value] : request.headers)
        setHeader (record.headers, headerName, value);

    // The given login wins whenever it is present, even with empty fields; when neither optional
    // holds a value, the record keeps no credentials.
    if (const auto& login = request.givenLogin.has_value() ? request.givenLogin : savedLogin)
    {
        record.username = login->username;
        record.password = login->password;
    }

    return record;
}
