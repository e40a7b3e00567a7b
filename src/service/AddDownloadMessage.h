#pragma once

#include "service/AddDownloadInfo.h"
#include "service/QorMessage.h"

/** Carries the links of one browser request to one message listener. */
class AddDownloadMessage  : public QorMessage
{
public:
    explicit AddDownloadMessage (const AddDownloadInfo& i)
        : QorMessage (addDownload), info (i)
    {
    }

    const AddDownloadInfo info;
};
